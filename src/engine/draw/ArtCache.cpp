#include "engine/draw/ArtCache.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rs {

namespace {
// The second layout: the first held no checksum and no name of its picture, and reads as a miss.
constexpr char kMagic[4] = {'R', 'S', 'A', '2'};
constexpr int kMaxSide = 8192;

struct Header {
    char magic[4];
    std::int32_t width;
    std::int32_t height;
    std::int32_t askedW;
    std::int32_t askedH;
    std::uint32_t reserved;
    std::uint64_t content;
    std::uint64_t checksum;
};
static_assert(sizeof(Header) == 40);

std::size_t PixelBytes(const Header& h) {
    return static_cast<std::size_t>(h.width) * static_cast<std::size_t>(h.height) * 4;
}

/// Whether a header belongs to the picture asked for and promises a picture the game could make.
bool HeaderFits(const Header& h, std::uint64_t content, int askedW, int askedH) {
    return std::memcmp(h.magic, kMagic, 4) == 0 && h.width > 0 && h.height > 0 && h.width <= kMaxSide &&
           h.height <= kMaxSide && h.reserved == 0 && h.content == content && h.askedW == askedW &&
           h.askedH == askedH;
}

/// Reads exactly `size` bytes at `offset`; false on a short read or an error.
bool ReadAll(int fd, void* out, std::size_t size, off_t offset) {
    auto* p = static_cast<std::uint8_t*>(out);
    while (size > 0) {
        const ssize_t n = ::pread(fd, p, size, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

std::vector<std::uint8_t> Encode(std::uint64_t content, int askedW, int askedH, int width, int height,
                                 const std::uint8_t* rgba, int pitch) {
    Header h{};
    std::memcpy(h.magic, kMagic, 4);
    h.width = width;
    h.height = height;
    h.askedW = askedW;
    h.askedH = askedH;
    h.content = content;
    std::vector<std::uint8_t> out(sizeof h + PixelBytes(h));
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(out.data() + sizeof h + static_cast<std::size_t>(y) * row,
                    rgba + static_cast<std::ptrdiff_t>(y) * pitch, row);
    h.checksum = ArtCache::Checksum(out.data() + sizeof h, out.size() - sizeof h);
    std::memcpy(out.data(), &h, sizeof h);
    return out;
}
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

std::uint64_t ArtCache::Checksum(const std::uint8_t* bytes, std::size_t size) {
    constexpr std::uint64_t k1 = 0x9E3779B97F4A7C15ull, k2 = 0xBF58476D1CE4E5B9ull;
    // Four independent lanes keep the multiplier busy; a byte-at-a-time hash costs several
    // milliseconds on a full-screen backdrop.
    std::uint64_t lane[4] = {k1, k2, k1 ^ k2, size};
    std::size_t i = 0;
    for (; i + 32 <= size; i += 32)
        for (int l = 0; l < 4; ++l) {
            std::uint64_t w;
            std::memcpy(&w, bytes + i + static_cast<std::size_t>(l) * 8, 8);
            lane[l] = std::rotl(lane[l] ^ (w * k1), 31) * k2;
        }
    std::uint64_t h = size * k1;
    for (; i < size; ++i)
        h = (h ^ bytes[i]) * 1099511628211ull;
    for (std::uint64_t l : lane) {
        h ^= l;
        h = std::rotl(h, 27) * k2;
    }
    return h ^ (h >> 29);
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
    ArtPixels out;
    if (inMemory()) {
        auto it = held_.find(file.string());
        if (it == held_.end()) return std::nullopt;
        Header h{};
        std::memcpy(&h, it->second.bytes.data(), sizeof h);
        out.width = h.width;
        out.height = h.height;
        out.rgba.assign(it->second.bytes.begin() + sizeof h, it->second.bytes.end());
        it->second.used = ++useClock_;
        return out;
    }
    // Not following a link and not waiting for a writer: a pipe left in the folder would
    // otherwise hold the start for ever. What is not a plain file is never read.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    Header h{};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ReadAll(fd, &h, sizeof h, 0) &&
              HeaderFits(h, content, askedW, askedH) &&
              static_cast<std::uint64_t>(st.st_size) == sizeof h + PixelBytes(h);
    if (ok) {
        out.width = h.width;
        out.height = h.height;
        out.rgba.resize(PixelBytes(h));
        ok = ReadAll(fd, out.rgba.data(), out.rgba.size(), sizeof h) &&
             Checksum(out.rgba.data(), out.rgba.size()) == h.checksum;
    }
    // Recently used pictures are the ones kept when the cache is trimmed.
    if (ok) ::futimens(fd, nullptr);
    ::close(fd);
    if (!ok) return std::nullopt;
    return out;
}

void ArtCache::Store(std::uint64_t content, int askedW, int askedH, int width, int height,
                     const std::uint8_t* rgba, int pitch) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || pitch < width * 4) return;
    const std::filesystem::path file = FileOf(content, askedW, askedH);
    std::vector<std::uint8_t> bytes = Encode(content, askedW, askedH, width, height, rgba, pitch);
    if (inMemory()) {
        Held& held = held_[file.string()];
        heldBytes_ -= held.bytes.size();
        held.bytes = std::move(bytes);
        held.used = ++useClock_;
        heldBytes_ += held.bytes.size();
        TrimMemory();
        return;
    }
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    if (ec) return;
    Trim();
    std::filesystem::path temp = file;
    // A name of this process's own: two games starting at once may store the same picture.
    temp += ".part" + std::to_string(::getpid());
    const int fd =
        ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) return;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    for (std::size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    ok = ::close(fd) == 0 && ok;
    // The rename replaces whatever had the name (a damaged file, a pipe, a link), but not a folder.
    if (ok) std::filesystem::rename(temp, file, ec);
    if (!ok || ec) std::filesystem::remove(temp, ec);
}

void ArtCache::TrimMemory() {
    if (heldBytes_ <= maxBytes_) return;
    std::vector<std::pair<std::uint64_t, std::string>> byUse;
    for (const auto& [name, held] : held_)
        byUse.emplace_back(held.used, name);
    std::sort(byUse.begin(), byUse.end());
    for (const auto& [used, name] : byUse) {
        if (heldBytes_ <= maxBytes_ / 4 * 3) break;
        auto it = held_.find(name);
        heldBytes_ -= it->second.bytes.size();
        held_.erase(it);
    }
}

void ArtCache::Trim() const {
    // Once a run, when the first new picture is stored: new pictures are what makes it grow.
    if (trimmed_) return;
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
        // Only plain files count, and a link is never followed: its target is not ours to remove.
        if (!e.is_regular_file(one) || e.is_symlink(one)) continue;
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
        if (total <= maxBytes_ / 4 * 3) break;
        std::error_code one;
        if (std::filesystem::remove(e.path, one)) total -= e.size;
    }
}

} // namespace rs
