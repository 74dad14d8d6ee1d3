// The game's own screens drawn as a player sees them (the same frames as docs/screenshots/):
// each is run in simulation with its input, drawn at 1280x720 with the software renderer, and
// checked for what must be on screen: the picture is not blank, and each named figure or button
// is drawn where the scene puts it (hiding it changes the pixels right there).
#include "platform/Camera.h"
#include "platform/Content.h"
#include "platform/Object.h"
#include "platform/PreferenceStore.h"
#include "platform/Renderer.h"
#include "platform/Simulation.h"
#include "platform/World.h"

#include <gtest/gtest.h>

#include <set>

namespace rs {
namespace {

constexpr int kW = 1280, kH = 720;

struct ScreenCase {
    const char* name;
    const char* scene;
    /// Input timeline (JSON text); empty for none.
    const char* input;
    float at;
    /// World objects (by name) that must be drawn around their own screen position.
    std::vector<const char*> figures;
    /// UI objects (by name) that must be drawn around their click point.
    std::vector<const char*> widgets;
    /// Dialog objects that must be shown.
    std::vector<const char*> dialogs;
};

struct Box {
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    bool Contains(Vec2 p, int margin) const {
        return p.x >= minX - margin && p.x <= maxX + margin && p.y >= minY - margin && p.y <= maxY + margin;
    }
};

/// Pixels (y up) that differ between two frames.
Box Changed(const Image& a, const Image& b) {
    Box box;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const Image::Pixel p = a.AtYUp(x, y), q = b.AtYUp(x, y);
            if (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) < 24) continue;
            box.minX = std::min(box.minX, x);
            box.maxX = std::max(box.maxX, x);
            box.minY = std::min(box.minY, y);
            box.maxY = std::max(box.maxY, y);
        }
    return box;
}

/// What changes on screen when `o` is hidden.
Box Footprint(World& w, Renderer& r, Object& o) {
    r.DrawFrame(w);
    const Image with = r.ReadPixels();
    o.SetActive(false);
    r.DrawFrame(w);
    const Image without = r.ReadPixels();
    o.SetActive(true);
    return Changed(with, without);
}

/// A point on the World's own screen (simulation: 1920x1080) on the 1280x720 picture.
Vec2 ToPicture(const World& w, Vec2 p) {
    return {p.x * kW / static_cast<float>(w.options().screenWidth), p.y * kH / static_cast<float>(w.options().screenHeight)};
}

class ScreenShots : public ::testing::TestWithParam<ScreenCase> {
protected:
    void TearDown() override { prefs::Close(); }
};

TEST_P(ScreenShots, ShowWhatThePlayerShouldSee) {
    const ScreenCase& c = GetParam();
    World w;
    ASSERT_TRUE(w.scenes().Resolve(c.scene)) << "no scene " << c.scene;
    SimOptions sim;
    sim.scene = c.scene;
    sim.seconds = c.at;
    sim.positionInterval = 0;
    const InputTimeline input = *c.input ? InputTimeline::Parse(Json::parse(c.input), c.name) : InputTimeline{};
    RunSimulation(w, sim, input);

    auto r = Renderer::CreateOffscreen(kW, kH);
    r->DrawFrame(w);
    const Image img = r->ReadPixels();
    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i < img.rgba.size(); i += 4 * 7)
        colours.insert((img.rgba[i] & 0xF0) << 16 | (img.rgba[i + 1] & 0xF0) << 8 | (img.rgba[i + 2] & 0xF0));
    EXPECT_GT(colours.size(), 30u) << "a nearly blank frame";

    for (const char* d : c.dialogs) {
        Object* o = w.FindObject(d);
        ASSERT_NE(o, nullptr) << d;
        EXPECT_TRUE(o->activeInHierarchy()) << d << " is not shown";
    }
    for (const char* name : c.figures) {
        SCOPED_TRACE(name);
        Object* o = w.FindObject(name);
        ASSERT_NE(o, nullptr);
        ASSERT_TRUE(o->activeInHierarchy());
        // Where the camera puts the object on this picture.
        WorldOptions& opt = w.mutableOptions();
        const int sw = opt.screenWidth, sh = opt.screenHeight;
        opt.screenWidth = kW;
        opt.screenHeight = kH;
        const Vec2 expected = Vec2(Camera::WorldToScreen(o->position()));
        opt.screenWidth = sw;
        opt.screenHeight = sh;
        const Box b = Footprint(w, *r, *o);
        ASSERT_GE(b.maxX, 0) << "hiding it changes nothing";
        EXPECT_TRUE(b.Contains(expected, 12)) << "drawn at x " << b.minX << ".." << b.maxX << ", y " << b.minY << ".."
                                              << b.maxY << ", expected around " << expected.x << "," << expected.y;
    }
    for (const char* name : c.widgets) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(w.hooks.uiScreenPointOf);
        const auto point = w.hooks.uiScreenPointOf(w, name);
        ASSERT_TRUE(point.has_value()) << "not shown or not clickable";
        Object* o = w.FindObject(name);
        ASSERT_NE(o, nullptr);
        const Box b = Footprint(w, *r, *o);
        EXPECT_TRUE(b.Contains(ToPicture(w, *point), 4));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Game, ScreenShots,
    ::testing::Values(ScreenCase{"MainMenu", "MainMenu", "", 1.0f, {"Boy", "Bow"}, {"Play", "LevelMapButton", "Settings", "Quit"}, {}},
                      ScreenCase{"LevelMap", "LevelMap", "", 1.0f, {}, {"Back"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace rs
