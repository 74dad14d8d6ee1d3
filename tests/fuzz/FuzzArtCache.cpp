// The art cache lives in the player's cache folder, where a file can be cut short, overwritten
// or replaced by anything at all. Whatever an entry holds, reading it must not crash or hang,
// and a picture is believed only when the file is exactly the entry the cache itself would
// write for it: anything else is a miss, and the picture is rasterised again.
#include "engine/draw/ArtCache.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kContent = 0x0123456789abcdefull;
constexpr int kAskedW = 4, kAskedH = 4;

fs::path gDir;
std::unique_ptr<rs::ArtCache> gCache, gAgain;

fs::path MakeDir() {
    std::error_code ec;
    fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "ropeshot-fuzz-art-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern;
}

void RemoveDir() {
    std::error_code ec;
    if (!gDir.empty()) fs::remove_all(gDir, ec);
}

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gDir = MakeDir();
    gCache = std::make_unique<rs::ArtCache>(gDir / "cache");
    gAgain = std::make_unique<rs::ArtCache>(gDir / "again");
    fs::create_directories(gDir / "cache");
    std::atexit(RemoveDir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path file = gCache->FileOf(kContent, kAskedW, kAskedH);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const auto pixels = gCache->Load(kContent, kAskedW, kAskedH);
    if (!pixels) return 0;
    // Believed: stored again, the picture must make exactly the bytes that were read.
    if (pixels->width <= 0 || pixels->height <= 0 ||
        pixels->rgba.size() != static_cast<std::size_t>(pixels->width) * pixels->height * 4)
        std::abort();
    gAgain->Store(kContent, kAskedW, kAskedH, pixels->width, pixels->height, pixels->rgba.data(),
                  pixels->width * 4);
    const std::string again = ReadAll(gAgain->FileOf(kContent, kAskedW, kAskedH));
    if (again != std::string(reinterpret_cast<const char*>(data), size)) std::abort();
    return 0;
}
