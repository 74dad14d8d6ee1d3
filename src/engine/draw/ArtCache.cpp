/*
 * Stores each picture as a fixed header followed by tightly packed RGBA rows, in a file named by
 * content hash and asked-for size. Load accepts only a file whose length matches its header
 * exactly and reports anything else as a miss. It also refreshes the file's modification time,
 * which Trim reads as the time of last use when the first Store of a run brings an oversized
 * folder down. Disk errors are not passed to the caller.
 */
#include "engine/draw/ArtCache.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>

#include <unistd.h>

namespace rs {

namespace {
// Load ignores files that begin otherwise, so a change of layout needs a new value here.
constexpr char kMagic[4] = {'R', 'S', 'A', '1'};
constexpr int kMaxSide = 8192;

// Written and read as raw memory, so field order, sizes and byte order are part of the file
// format.
struct Header {
    char magic[4];
    std::int32_t width;
    std::int32_t height;
};
} // namespace

ArtCache::ArtCache(std::filesystem::path dir, std::uint64_t maxBytes)
    : dir_(std::move(dir)), maxBytes_(maxBytes) {}

// Hash(b, Hash(a)) equals the hash of a followed by b. The bytes are taken as unsigned so that
// values from 128 up are not sign-extended.
std::uint64_t ArtCache::Hash(std::string_view bytes, std::uint64_t seed) {
    std::uint64_t h = seed;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

std::filesystem::path ArtCache::FileOf(std::uint64_t content, int askedW, int askedH) const {
    // Only numbers go into the name: nothing read from content or input reaches the path.
    char name[64];
    // For example 00000000000000ab-64x0.rgba. The longest name has 45 characters, so the buffer
    // suffices.
    std::snprintf(name, sizeof name, "%016llx-%dx%d.rgba", static_cast<unsigned long long>(content), askedW,
                  askedH);
    return dir_ / name;
}

std::optional<ArtPixels> ArtCache::Load(std::uint64_t content, int askedW, int askedH) const {
    const std::filesystem::path file = FileOf(content, askedW, askedH);
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return std::nullopt;
    ArtPixels out;
    Header h{};
    // The sides are checked before the resize, so a damaged header can ask for 256 MiB at most.
    bool ok = std::fread(&h, sizeof h, 1, f) == 1 && std::memcmp(h.magic, kMagic, 4) == 0 && h.width > 0 &&
              h.height > 0 && h.width <= kMaxSide && h.height <= kMaxSide;
    if (ok) {
        out.width = h.width;
        out.height = h.height;
        out.rgba.resize(static_cast<std::size_t>(h.width) * static_cast<std::size_t>(h.height) * 4);
        // A byte left over after the pixels also makes the file a miss.
        ok = std::fread(out.rgba.data(), 1, out.rgba.size(), f) == out.rgba.size() && std::fgetc(f) == EOF;
    }
    std::fclose(f);
    if (!ok) return std::nullopt;
    // Recently used pictures are the ones kept when the cache is trimmed.
    std::error_code ec;
    std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now(), ec);
    return out;
}

void ArtCache::Store(std::uint64_t content, int askedW, int askedH, int width, int height,
                     const std::uint8_t* rgba, int pitch) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || pitch < width * 4) return;
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    if (ec) return;
    // Runs before the new file is opened, so the picture being stored cannot be trimmed away.
    Trim();
    const std::filesystem::path file = FileOf(content, askedW, askedH);
    std::filesystem::path temp = file;
    // A name of this process's own: two games starting at once may store the same picture.
    temp += ".part" + std::to_string(::getpid());
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return;
    Header h{};
    std::memcpy(h.magic, kMagic, 4);
    h.width = width;
    h.height = height;
    bool ok = std::fwrite(&h, sizeof h, 1, f) == 1;
    // Drops the padding: at width 100 and pitch 512, 400 bytes of each row are written.
    for (int y = 0; ok && y < height; ++y)
        ok = std::fwrite(rgba + static_cast<std::ptrdiff_t>(y) * pitch, 1,
                         static_cast<std::size_t>(width) * 4, f) == static_cast<std::size_t>(width) * 4;
    // fclose stands first so that it runs even after a failed write; it can also report buffered
    // data that did not reach the disk.
    ok = std::fclose(f) == 0 && ok;
    if (ok) std::filesystem::rename(temp, file, ec);
    if (!ok || ec) std::filesystem::remove(temp, ec);
}

void ArtCache::Trim() const {
    // Once a run, when the first new picture is stored: new pictures are what makes it grow.
    if (trimmed_) return;
    // Set before the scan, so a failed scan is not repeated.
    trimmed_ = true;
    struct Entry {
        std::filesystem::path path;
        std::filesystem::file_time_type used;
        std::uintmax_t size;
    };
    std::vector<Entry> entries;
    std::uint64_t total = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir_, ec)) {
        std::error_code one;
        if (!e.is_regular_file(one)) continue;
        const auto size = e.file_size(one);
        const auto used = e.last_write_time(one);
        if (one) continue;
        entries.push_back({e.path(), used, size});
        total += size;
    }
    if (total <= maxBytes_) return;
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.used < b.used; });
    // Down to three quarters, so that the next few stores do not trim again.
    for (const Entry& e : entries) {
        // With the default limit, deleting stops at 192 MiB.
        if (total <= maxBytes_ / 4 * 3) break;
        std::error_code one;
        if (std::filesystem::remove(e.path, one)) total -= e.size;
    }
}

} // namespace rs
