#pragma once
// Temporary folders for tests: each made afresh under $TMPDIR with a name of its own, so that
// tests running at once never share one, and removed with everything in it.

#include <filesystem>
#include <string>
#include <string_view>

namespace rs::testing {

/// A fresh directory under the system temporary folder, removed with everything in it.
class TempDir {
  public:
    /// `prefix` starts the folder's name (what a leftover one was for).
    explicit TempDir(std::string_view prefix = "ropeshot-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

/// Uses a temporary data directory for the lifetime of the object.
class ScopedDataDir {
  public:
    ScopedDataDir();
    ~ScopedDataDir();
    ScopedDataDir(const ScopedDataDir&) = delete;
    ScopedDataDir& operator=(const ScopedDataDir&) = delete;
    const std::filesystem::path& path() const { return dir_.path(); }
    std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }

  private:
    TempDir dir_;
};

/// The whole of a file, or empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& file);
/// Writes `text` as the whole of `file`.
void WriteFile(const std::filesystem::path& file, std::string_view text);

} // namespace rs::testing
