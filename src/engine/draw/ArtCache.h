#pragma once
// Rasterised pictures kept between runs, so that a start or a new screen reads pixels instead
// of rasterising SVGs again. A picture is found by a hash of what made it (the SVG's bytes and
// the rasteriser's version) and the size it was asked for; a changed SVG or a new rasteriser
// simply misses. Files are written whole under a temporary name and renamed, so a crash leaves
// no half picture. The cache folder belongs to the user and anything may turn up in it, so an
// entry is believed only when it is a plain file of exactly the size its header gives, naming
// the picture and size asked for, with pixels that match the checksum stored with them; any
// other name there (a pipe, a folder, a link, a damaged or foreign file) is a miss, found out
// without waiting on it, and the picture is rasterised again and stored in its place.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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
    /// Keeps its files in `dir` (created when the first picture is stored). An empty `dir`
    /// keeps the pictures in memory only, for this run (a page, which has no disk of its own
    /// worth filling with pixels); the same size limit holds.
    explicit ArtCache(std::filesystem::path dir, std::uint64_t maxBytes = kDefaultMaxBytes);

    /// 64-bit FNV-1a of `bytes`, continuing from `seed` (so several parts can be hashed as one).
    static std::uint64_t Hash(std::string_view bytes, std::uint64_t seed = kHashSeed);
    /// The checksum stored with a picture's pixels: fast enough to check every picture read at a
    /// start (a few lanes of multiply-and-rotate over 8-byte words), and any changed byte changes it.
    static std::uint64_t Checksum(const std::uint8_t* bytes, std::size_t size);

    /// The picture stored for this content hash and asked-for size (0 for a side the rasteriser
    /// chose from the other), if there is one that reads back whole and checks.
    std::optional<ArtPixels> Load(std::uint64_t content, int askedW, int askedH) const;
    /// Stores a picture; `pitch` is the bytes from one row to the next in `rgba`. Failures
    /// (a full disk, a read-only home) only cost the next run a rasterisation.
    void Store(std::uint64_t content, int askedW, int askedH, int width, int height, const std::uint8_t* rgba,
               int pitch);

    /// The file of one picture (for tests).
    std::filesystem::path FileOf(std::uint64_t content, int askedW, int askedH) const;
    const std::filesystem::path& dir() const { return dir_; }
    bool inMemory() const { return dir_.empty(); }

    static constexpr std::uint64_t kHashSeed = 14695981039346656037ull;
    /// When the cache grows past this, the pictures used longest ago go first.
    static constexpr std::uint64_t kDefaultMaxBytes = 256ull << 20;

  private:
    struct Held {
        std::vector<std::uint8_t> bytes; // as a file would hold them
        std::uint64_t used = 0;
    };
    void Trim() const;
    void TrimMemory();

    std::filesystem::path dir_;
    std::uint64_t maxBytes_;
    mutable bool trimmed_ = false;
    // The memory-only cache: entries by file name, and a use counter for trimming.
    mutable std::unordered_map<std::string, Held> held_;
    mutable std::uint64_t useClock_ = 0;
    std::uint64_t heldBytes_ = 0;
};

} // namespace rs
