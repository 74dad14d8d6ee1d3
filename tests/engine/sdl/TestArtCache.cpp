// Rasterised art kept between runs: a second renderer on the same cache draws the same picture
// without rasterising, and a changed picture, a damaged file or a full cache never shows the
// wrong pixels.
#include "engine/core/Content.h"
#include "engine/core/World.h"
#include "engine/draw/ArtCache.h"
#include "engine/sdl/Renderer.h"
#include "engine/services/PreferenceStore.h"
#include "support/Scenes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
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

TEST_F(ArtCacheTest, AChangedOrDamagedPictureIsRasterisedAgain) {
    struct Case {
        const char* name;
        std::function<void()> change;
        std::uint8_t expectRed, expectGreen;
    };
    const Case cases[] = {
        {"the SVG changed", [&] { WriteSquare("#00ff00"); }, 0, 255},
        {"a cache file cut short",
         [&] {
             for (const auto& e : fs::directory_iterator(cacheDir()))
                 fs::resize_file(e.path(), fs::file_size(e.path()) / 2);
         },
         255, 0},
        {"a cache file overwritten",
         [&] {
             for (const auto& e : fs::directory_iterator(cacheDir()))
                 std::ofstream(e.path(), std::ios::binary) << "not a picture";
         },
         255, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(cacheDir());
        WriteSquare("#ff0000");
        Draw();
        c.change();
        const Drawn after = Draw();
        EXPECT_GT(after.rasterisations, 0);
        EXPECT_EQ(after.image.AtYUp(160, 90).r, c.expectRed);
        EXPECT_EQ(after.image.AtYUp(160, 90).g, c.expectGreen);
    }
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

} // namespace
} // namespace rs
