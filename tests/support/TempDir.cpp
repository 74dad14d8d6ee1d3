/*
 * Makes and removes temporary folders, points the engine's data directory at one, and reads or
 * writes whole files.
 */
#include "support/TempDir.h"

#include "engine/services/Paths.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace rs::testing {

TempDir::TempDir(std::string_view prefix) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    // mkdtemp creates the folder and replaces the X's in `pattern` itself, so the path is taken
    // only afterwards.
    if (!mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form does not throw on a failed removal, which would end the process from a
    // destructor.
    std::filesystem::remove_all(path_, ec);
}

ScopedDataDir::ScopedDataDir() {
    paths::SetDataDir(dir_.path());
}

ScopedDataDir::~ScopedDataDir() {
    paths::ClearDataDir();
}

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

void WriteFile(const std::filesystem::path& file, std::string_view text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(text.data(), std::streamsize(text.size()));
}

} // namespace rs::testing
