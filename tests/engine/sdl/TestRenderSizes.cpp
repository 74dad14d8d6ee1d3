// The game's screens at the window sizes players have, from 800x600 to 3840x2160 and 21:9: the
// ground's tiles meet without a seam, and the backdrop (sky, hills, the ground's earth) reaches
// every edge of the window, also beside the 16:9 view of a wide window.
#include "engine/core/World.h"
#include "engine/draw/Camera.h"
#include "engine/sdl/Renderer.h"
#include "engine/services/PreferenceStore.h"
#include "engine/sim/Run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace rs {
namespace {

int Diff(Image::Pixel a, Image::Pixel b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

struct Mean {
    long r = 0, g = 0, b = 0, n = 0;
    void Add(Image::Pixel p) {
        r += p.r;
        g += p.g;
        b += p.b;
        ++n;
    }
    Image::Pixel Get() const {
        const long k = std::max(1L, n);
        return {static_cast<std::uint8_t>(r / k), static_cast<std::uint8_t>(g / k),
                static_cast<std::uint8_t>(b / k), 255};
    }
};

struct Size {
    int w, h;
};

class WindowSizes : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override { prefs::OpenInMemory(); }
    void TearDown() override { prefs::Close(); }
};

TEST_P(WindowSizes, GroundHasNoSeamAndTheBackdropReachesEveryEdge) {
    World world;
    SimOptions sim;
    sim.scene = GetParam();
    sim.seconds = 0.5;
    sim.positionInterval = 0;
    RunSimulation(world, sim, InputTimeline{});

    for (const Size s :
         {Size{800, 600}, {1280, 720}, {1366, 768}, {1920, 1080}, {2560, 1080}, {3840, 2160}}) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        auto r = Renderer::CreateOffscreen(s.w, s.h);
        ASSERT_TRUE(r);
        r->DrawFrame(world);
        const Image img = r->ReadPixels();

        // The view as the renderer placed it (the world's camera maps into the output).
        WorldOptions& opt = world.mutableOptions();
        const int savedW = opt.screenWidth, savedH = opt.screenHeight;
        opt.screenWidth = s.w;
        opt.screenHeight = s.h;
        const glm::vec4 view = Camera::ViewRect();
        opt.screenWidth = savedW;
        opt.screenHeight = savedH;

        // Every edge of the window shows the scene: no pixel of the black the bars are cleared to.
        int black = 0;
        for (int x = 0; x < s.w; ++x)
            for (int y : {0, s.h - 1})
                black += img.AtYUp(x, y).r + img.AtYUp(x, y).g + img.AtYUp(x, y).b < 6 ? 1 : 0;
        for (int y = 0; y < s.h; ++y)
            for (int x : {0, s.w - 1})
                black += img.AtYUp(x, y).r + img.AtYUp(x, y).g + img.AtYUp(x, y).b < 6 ? 1 : 0;
        EXPECT_EQ(black, 0) << "black pixels along the window's edges";

        // The lowest rows of the view are the ground's earth in every scene.
        const int band = std::max(8, static_cast<int>(view.w * 0.05f));
        // The earth as the view shows it, left of anything the UI puts over the middle.
        Mean earth;
        for (int y = 1; y < band; ++y)
            for (int x = static_cast<int>(view.x) + 4; x < static_cast<int>(view.x + view.z * 0.12f); ++x)
                earth.Add(img.AtYUp(x, y));
        for (int x : {0, s.w - 1}) {
            Mean edge;
            for (int y = 1; y < band; ++y)
                edge.Add(img.AtYUp(x, y));
            EXPECT_LT(Diff(edge.Get(), earth.Get()), 60)
                << "the earth stops short of the window's column " << x;
        }

        // A seam: a column unlike both its neighbours, which are like each other, all down the band.
        for (int x = 0; x < s.w; ++x) {
            int odd = 0;
            for (int y = 1; y < band; ++y) {
                const Image::Pixel p = img.AtYUp(x, y);
                if (x == 0 || x == s.w - 1) {
                    // The window's outermost columns: unlike the one inside them.
                    odd += Diff(p, img.AtYUp(x == 0 ? 1 : s.w - 2, y)) > 30 ? 1 : 0;
                    continue;
                }
                const Image::Pixel l = img.AtYUp(x - 1, y), rr = img.AtYUp(x + 1, y);
                odd += Diff(l, rr) < 15 && Diff(p, l) > 30 && Diff(p, rr) > 30 ? 1 : 0;
            }
            EXPECT_LT(odd, band / 2) << "a seam down column " << x;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Game, WindowSizes, ::testing::Values("MainMenu", "LevelMap", "Level2", "Level200"));

} // namespace
} // namespace rs
