#pragma once
// Rasterised pictures kept on disk between runs, so that a start or a new screen reads pixels
// instead of rasterising SVGs again. A picture is found by a hash of what made it (the SVG's
// bytes and the rasteriser's version) and the size it was asked for; a changed SVG or a new
// rasteriser simply misses. Files are written whole under a temporary name and renamed, so a
// crash leaves no half picture, and a file that does not read back as one is ignored.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace rs {

/// An RGBA picture, 4 bytes a pixel, rows top to bottom without padding.
struct ArtPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

class ArtCache {
  public:
    /// Keeps its files in `dir` (created when the first picture is stored).
    explicit ArtCache(std::filesystem::path dir, std::uint64_t maxBytes = kDefaultMaxBytes);

    /// 64-bit FNV-1a of `bytes`, continuing from `seed` (so several parts can be hashed as one).
    static std::uint64_t Hash(std::string_view bytes, std::uint64_t seed = kHashSeed);

    /// The picture stored for this content hash and asked-for size (0 for a side the rasteriser
    /// chose from the other), if there is one that reads back whole.
    std::optional<ArtPixels> Load(std::uint64_t content, int askedW, int askedH) const;
    /// Stores a picture; `pitch` is the bytes from one row to the next in `rgba`. Failures
    /// (a full disk, a read-only home) only cost the next run a rasterisation.
    void Store(std::uint64_t content, int askedW, int askedH, int width, int height, const std::uint8_t* rgba,
               int pitch);

    /// The file of one picture (for tests).
    std::filesystem::path FileOf(std::uint64_t content, int askedW, int askedH) const;
    const std::filesystem::path& dir() const { return dir_; }

    static constexpr std::uint64_t kHashSeed = 14695981039346656037ull;
    /// When the cache grows past this, the pictures used longest ago go first.
    static constexpr std::uint64_t kDefaultMaxBytes = 256ull << 20;

  private:
    void Trim() const;

    std::filesystem::path dir_;
    std::uint64_t maxBytes_;
    mutable bool trimmed_ = false;
};

} // namespace rs
