// Rasterised art kept between runs: a second renderer on the same cache draws the same picture
// without rasterising, and a changed picture, a damaged file, something that is not a file at
// all or a full cache never shows the wrong pixels nor holds the drawing up.
#include "engine/core/Content.h"
#include "engine/core/World.h"
#include "engine/draw/ArtCache.h"
#include "engine/sdl/Renderer.h"
#include "engine/services/PreferenceStore.h"
#include "support/Scenes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rs {
namespace {

namespace fs = std::filesystem;

std::string SquareSvg(const char* colour) {
    return std::string(
               R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">)") +
           R"(<rect x="0" y="0" width="64" height="64" fill=")" + colour + R"("/></svg>)";
}

/// A content folder of its own with one picture, art/square, and a scene that shows it large.
class ArtCacheTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(root_ / "content" / "art");
        WriteSquare("#ff0000");
        setenv("ROPESHOT_CONTENT", (root_ / "content").c_str(), 1);
        prefs::OpenInMemory();
    }
    void TearDown() override {
        prefs::Close();
        unsetenv("ROPESHOT_CONTENT");
    }
    void WriteSquare(const char* colour) {
        std::ofstream(root_ / "content" / "art" / "square.svg") << SquareSvg(colour);
    }
    fs::path cacheDir() const { return root_ / "cache"; }

    struct Drawn {
        Image image;
        std::int64_t rasterisations = 0;
    };
    /// A fresh world and renderer, as a new run of the game has, drawing the square.
    Drawn Draw() {
        World world;
        world.scenes().AddScene(
            "Square", testing::Scene(Json::array(
                          {testing::CameraObject(5, {{"backgroundColor", {0, 0, 1}}}), Json::parse(R"(
            {"name": "Square", "position": [0, 0, 0],
             "components": [{"type": "SpriteRenderer", "sprite": "art/square", "size": [4, 4]}]})")})));
        world.LoadSceneNow("Square");
        world.Step(1);
        auto renderer = Renderer::CreateOffscreen(320, 180);
        renderer->UseArtCache(cacheDir());
        renderer->DrawFrame(world);
        return {renderer->ReadPixels(), renderer->stats().rasterisations};
    }

    testing::TempDir scratch_{"ropeshot-artcache"};
    fs::path root_ = scratch_.path();
};

TEST_F(ArtCacheTest, ASecondRunReadsThePicturesInsteadOfRasterisingThem) {
    const Drawn first = Draw();
    EXPECT_GT(first.rasterisations, 0);
    EXPECT_EQ(first.image.AtYUp(160, 90).r, 255);
    ASSERT_FALSE(fs::is_empty(cacheDir()));

    const Drawn second = Draw();
    EXPECT_EQ(second.rasterisations, 0);
    EXPECT_EQ(second.image.rgba, first.image.rgba);
}

/// The picture files of the cache (not what a test put beside them).
std::vector<fs::path> Entries(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".rgba") out.push_back(e.path());
    return out;
}

/// Overwrites `count` bytes of `file` from `offset` with bytes of a fixed pseudo-random run.
void Scramble(const fs::path& file, std::uintmax_t offset, std::uintmax_t count) {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(offset));
    std::uint32_t x = 2463534242u;
    for (std::uintmax_t i = 0; i < count; ++i) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        f.put(static_cast<char>(x & 0xff));
    }
}

TEST_F(ArtCacheTest, AChangedOrDamagedPictureIsRasterisedAgain) {
    // Whatever is found under a picture's name, the player sees the picture the SVG makes, at
    // once, and the next run reads a sound copy again. The green square's entry is what a link
    // or a stale copy would show instead.
    struct Case {
        const char* name;
        std::function<void(const fs::path& entry)> change;
        std::uint8_t expectRed, expectGreen;
        bool healed = true; // the next run reads the picture from the cache again
    };
    const fs::path green = root_ / "green.rgba";
    const Case cases[] = {
        {"the SVG changed", [&](const fs::path&) { WriteSquare("#00ff00"); }, 0, 255},
        {"cut short", [](const fs::path& e) { fs::resize_file(e, fs::file_size(e) / 2); }, 255, 0},
        {"longer than its picture", [](const fs::path& e) { std::ofstream(e, std::ios::app) << "tail"; }, 255,
         0},
        {"overwritten by text",
         [](const fs::path& e) { std::ofstream(e, std::ios::binary) << "not a picture"; }, 255, 0},
        {"random pixels, the size and header kept",
         [](const fs::path& e) {
             Scramble(e, fs::file_size(e) / 4, fs::file_size(e) - fs::file_size(e) / 4);
         },
         255, 0},
        {"one pixel byte changed", [](const fs::path& e) { Scramble(e, fs::file_size(e) / 2, 1); }, 255, 0},
        {"another picture's entry copied over it",
         [&](const fs::path& e) { fs::copy_file(green, e, fs::copy_options::overwrite_existing); }, 255, 0},
        {"a link to another picture's entry",
         [&](const fs::path& e) {
             fs::remove(e);
             fs::create_symlink(green, e);
         },
         255, 0},
        {"a named pipe",
         [](const fs::path& e) {
             fs::remove(e);
             ASSERT_EQ(::mkfifo(e.c_str(), 0644), 0);
         },
         255, 0},
        {"a folder",
         [](const fs::path& e) {
             fs::remove(e);
             fs::create_directory(e);
             std::ofstream(e / "inside") << "x";
         },
         255, 0, false},
    };
    // A green square's entry under the name of the red one's, for the cases that need another picture.
    fs::remove_all(cacheDir());
    WriteSquare("#00ff00");
    Draw();
    ASSERT_EQ(Entries(cacheDir()).size(), 1u);
    fs::copy_file(Entries(cacheDir())[0], green);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(cacheDir());
        WriteSquare("#ff0000");
        Draw();
        const auto entries = Entries(cacheDir());
        ASSERT_EQ(entries.size(), 1u);
        c.change(entries[0]);

        // A pipe nobody writes to must not hold the drawing: if it does, a writer comes along
        // after a while to let it go, and the wait fails the case.
        std::atomic<bool> drawn{false};
        std::thread unblock([&, entry = entries[0]] {
            for (int i = 0; i < 100 && !drawn; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (drawn) return;
            const int fd = ::open(entry.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        });
        const auto started = std::chrono::steady_clock::now();
        const Drawn after = Draw();
        const auto took = std::chrono::steady_clock::now() - started;
        drawn = true;
        unblock.join();
        EXPECT_LT(took, std::chrono::seconds(3)) << "the drawing waited on the cache";

        EXPECT_GT(after.rasterisations, 0);
        EXPECT_EQ(after.image.AtYUp(160, 90).r, c.expectRed);
        EXPECT_EQ(after.image.AtYUp(160, 90).g, c.expectGreen);
        EXPECT_EQ(after.image.AtYUp(160, 90).b, 0);
        if (c.healed) {
            const Drawn next = Draw();
            EXPECT_EQ(next.rasterisations, 0) << "the damaged entry was replaced by a sound one";
            EXPECT_EQ(next.image.rgba, after.image.rgba);
        }
    }
}

TEST(ArtCacheMemoryTest, KeepsPicturesInMemoryWithinItsLimitAndWritesNothing) {
    // Without a folder (a page) the cache lives for the run only, under the same limit.
    ArtCache cache({}, 1 << 20);
    ASSERT_TRUE(cache.inMemory());
    const std::vector<std::uint8_t> pixels(64 * 64 * 4, 9); // 16 kB a picture
    for (int i = 0; i < 80; ++i)
        cache.Store(static_cast<std::uint64_t>(i), 64, 64, 64, 64, pixels.data(), 64 * 4);
    EXPECT_FALSE(cache.Load(0, 64, 64)) << "the oldest pictures went when the limit was passed";
    auto back = cache.Load(79, 64, 64);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 64);
    EXPECT_EQ(back->rgba, pixels);
    EXPECT_FALSE(cache.Load(79, 32, 64)) << "another size is another picture";
    EXPECT_FALSE(fs::exists(cache.FileOf(79, 64, 64)));
}

TEST_F(ArtCacheTest, AFullCacheDropsThePicturesUsedLongestAgo) {
    const std::vector<std::uint8_t> pixels(64 * 64 * 4, 7); // 16 kB a picture
    {
        ArtCache cache(cacheDir(), 1 << 20);
        for (int i = 0; i < 80; ++i) // 1.3 MB, over the limit of 1 MB
            cache.Store(static_cast<std::uint64_t>(i), 64, 64, 64, 64, pixels.data(), 64 * 4);
        // The oldest ones are used again, so they are now the newest.
        const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
        for (int i = 0; i < 80; ++i)
            fs::last_write_time(cache.FileOf(static_cast<std::uint64_t>(i), 64, 64),
                                old + std::chrono::seconds(i));
        ASSERT_TRUE(cache.Load(0, 64, 64));
    }
    ArtCache next(cacheDir(), 1 << 20);
    next.Store(1000, 64, 64, 64, 64, pixels.data(), 64 * 4); // the next run's first new picture trims
    std::uintmax_t total = 0;
    for (const auto& e : fs::directory_iterator(cacheDir()))
        total += e.file_size();
    EXPECT_LE(total, 1u << 20);
    EXPECT_TRUE(next.Load(0, 64, 64));    // used last
    EXPECT_TRUE(next.Load(1000, 64, 64)); // just made
    EXPECT_FALSE(next.Load(1, 64, 64));   // used longest ago
    auto back = next.Load(79, 64, 64);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->rgba, pixels);
}

/// A backdrop of fine stripes filling a 1600x900 output (a raster over a million pixels), which
/// a raster of half its size draws visibly softer.
std::string StripesSvg() {
    std::string svg =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="225" viewBox="0 0 400 225">)"
        R"(<rect x="0" y="0" width="400" height="225" fill="#203040"/>)";
    for (int x = 0; x < 400; x += 2)
        svg += R"(<rect x=")" + std::to_string(x) + R"(" y="0" width="1" height="225" fill="#f0e0a0"/>)";
    return svg + "</svg>";
}

TEST_F(ArtCacheTest, AQuickFirstFrameIsFollowedByTheFullPictureAndNeverCachesTheSoftOne) {
    std::ofstream(root_ / "content" / "art" / "stripes.svg") << StripesSvg();
    World world;
    world.scenes().AddScene("Stripes", testing::Scene(Json::array({testing::CameraObject(5), Json::parse(R"(
            {"name": "Sky", "components": [{"type": "SpriteRenderer", "sprite": "art/stripes",
              "size": [17.78, 10], "backdrop": true}]})")})));
    world.LoadSceneNow("Stripes");
    world.Step(1);
    // What a renderer without the quick frame draws, kept in memory only.
    auto plain = Renderer::CreateOffscreen(1600, 900);
    plain->UseArtCache({});
    plain->DrawFrame(world);
    const Image full = plain->ReadPixels();

    struct Case {
        const char* name;
        bool cached; // the art cache already holds the picture (a repeat visit)
        bool softFirst;
    };
    for (const Case& c : {Case{"first visit", false, true}, Case{"repeat visit", true, false}}) {
        SCOPED_TRACE(c.name);
        if (!c.cached) fs::remove_all(cacheDir());
        auto quick = Renderer::CreateOffscreen(1600, 900);
        quick->quickFirstFrame = true;
        quick->UseArtCache(cacheDir());
        ASSERT_TRUE(quick->DrawFrameIfChanged(world));
        const Image first = quick->ReadPixels();
        EXPECT_EQ(first.rgba != full.rgba, c.softFirst);
        if (c.softFirst) {
            // Softer, but the same picture: the middle of a stripe keeps its colour.
            EXPECT_NEAR(first.AtYUp(2, 450).r, full.AtYUp(2, 450).r, 40);
        }
        // The next frame shows the same scene, and is drawn all the same, at full size.
        EXPECT_TRUE(quick->DrawFrameIfChanged(world));
        EXPECT_EQ(quick->ReadPixels().rgba, full.rgba);
        EXPECT_FALSE(quick->DrawFrameIfChanged(world)) << "from then on an unchanged frame is skipped";
    }
    // Only the full picture went into the cache: a later run's plain frame reads it unchanged.
    auto later = Renderer::CreateOffscreen(1600, 900);
    later->UseArtCache(cacheDir());
    later->DrawFrame(world);
    EXPECT_EQ(later->stats().rasterisations, 0);
    EXPECT_EQ(later->ReadPixels().rgba, full.rgba);
}

} // namespace
} // namespace rs
