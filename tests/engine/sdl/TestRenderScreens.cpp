// The game's own screens drawn as a player sees them (the same frames as docs/screenshots/):
// each is run in simulation with its input, drawn at 1280x720 with the software renderer, and
// checked for what must be on screen: the picture is not blank, and each named figure or button
// is drawn where the scene puts it (hiding it changes the pixels right there).
#include "engine/core/Content.h"
#include "engine/core/Object.h"
#include "engine/core/World.h"
#include "engine/draw/Camera.h"
#include "engine/draw/Sprite.h"
#include "engine/sdl/Renderer.h"
#include "engine/services/PreferenceStore.h"
#include "engine/sim/Run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace rs {
namespace {

constexpr int kW = 1280, kH = 720;

struct ScreenCase {
    const char* name;
    const char* scene;
    /// Input timeline (JSON text); empty for none; "solution" plays the level file's own.
    const char* input;
    float at;
    /// World objects (by name) that must be drawn around their own screen position.
    std::vector<const char*> figures;
    /// UI objects (by name) that must be drawn around their click point.
    std::vector<const char*> widgets;
    /// Dialog objects (or parts of them) that must be shown.
    std::vector<const char*> dialogs;
    /// A picture that must be on screen at least this many times (the aiming dots).
    const char* repeated = nullptr;
    int atLeast = 0;
};

/// The "solution" timeline of a level's own file.
Json LevelSolution(World& w, const std::string& level) {
    std::ifstream in(w.scenes().contentDir() / "levels" / (level + ".json"));
    const Json file = Json::parse(in);
    return file.at("solution");
}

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

/// The shown object of that name; "Dialog/Button" names a child of a shown object (dialogs
/// and the level's own bar hold buttons of the same names).
Object* Shown(World& w, const std::string& name) {
    if (const auto slash = name.find('/'); slash != std::string::npos) {
        Object* parent = Shown(w, name.substr(0, slash));
        Object* o = parent ? parent->Find(name.substr(slash + 1)) : nullptr;
        return o && o->activeInHierarchy() ? o : nullptr;
    }
    for (Object* o : w.AllObjects())
        if (o->name == name && o->activeInHierarchy()) return o;
    return nullptr;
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
    return {p.x * kW / static_cast<float>(w.options().screenWidth),
            p.y * kH / static_cast<float>(w.options().screenHeight)};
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
    const std::string text = c.input;
    const InputTimeline input = text == "solution" ? InputTimeline::Parse(LevelSolution(w, c.scene), c.scene)
                                : text.empty()     ? InputTimeline{}
                                                   : InputTimeline::Parse(Json::parse(text), c.name);
    RunSimulation(w, sim, input);

    auto r = Renderer::CreateOffscreen(kW, kH);
    r->DrawFrame(w);
    const Image img = r->ReadPixels();
    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i < img.rgba.size(); i += 4 * 7)
        colours.insert((img.rgba[i] & 0xF0) << 16 | (img.rgba[i + 1] & 0xF0) << 8 | (img.rgba[i + 2] & 0xF0));
    EXPECT_GT(colours.size(), 30u) << "a nearly blank frame";

    for (const char* d : c.dialogs)
        EXPECT_NE(Shown(w, d), nullptr) << d << " is not shown";
    if (c.repeated) {
        int shown = 0;
        for (SpriteRenderer* sr : w.FindComponents<SpriteRenderer>())
            if (sr->sprite == c.repeated && sr->visible && sr->alpha > 0.0f &&
                sr->object().activeInHierarchy())
                ++shown;
        EXPECT_GE(shown, c.atLeast) << c.repeated;
    }
    for (const char* name : c.figures) {
        SCOPED_TRACE(name);
        Object* o = Shown(w, name);
        ASSERT_NE(o, nullptr) << "not shown";
        // Where the camera puts the object's picture (figures hang their pictures off their
        // origin: the boy holds the rope above his head) on this picture.
        Vec3 at = o->position();
        if (auto* sr = o->GetComponent<SpriteRenderer>())
            at = Vec3(o->localToWorld() * glm::vec4(sr->offset, 0.0f, 1.0f));
        WorldOptions& opt = w.mutableOptions();
        const int sw = opt.screenWidth, sh = opt.screenHeight;
        opt.screenWidth = kW;
        opt.screenHeight = kH;
        const Vec2 expected = Vec2(Camera::WorldToScreen(at));
        opt.screenWidth = sw;
        opt.screenHeight = sh;
        const Box b = Footprint(w, *r, *o);
        ASSERT_GE(b.maxX, 0) << "hiding it changes nothing";
        EXPECT_TRUE(b.Contains(expected, 12))
            << "drawn at x " << b.minX << ".." << b.maxX << ", y " << b.minY << ".." << b.maxY
            << ", expected around " << expected.x << "," << expected.y;
    }
    for (const char* name : c.widgets) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(w.hooks.uiScreenPointOf);
        const std::string full = name;
        const auto point = w.hooks.uiScreenPointOf(w, full.substr(full.find('/') + 1));
        ASSERT_TRUE(point.has_value()) << "not shown or not clickable";
        Object* o = Shown(w, name);
        ASSERT_NE(o, nullptr);
        const Box b = Footprint(w, *r, *o);
        const Vec2 at = ToPicture(w, *point);
        EXPECT_TRUE(b.Contains(at, 4)) << "drawn at x " << b.minX << ".." << b.maxX << ", y " << b.minY
                                       << ".." << b.maxY << ", clicked at " << at.x << "," << at.y;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Game, ScreenShots,
    ::testing::Values(ScreenCase{"MainMenu",
                                 "MainMenu",
                                 "",
                                 1.0f,
                                 {"Boy", "Bow"},
                                 {"Play", "LevelMapButton", "Settings", "Quit"},
                                 {}},
                      ScreenCase{"LevelMap", "LevelMap", "", 1.0f, {}, {"Back"}, {}},
                      ScreenCase{"Level1Start", "Level1", "", 0.5f, {"Boy", "Bow"}, {}, {}},
                      // Pressed on the bow at 1 s and pulled away until 3 s: the dots show the flight.
                      ScreenCase{"Level1Aiming",
                                 "Level1",
                                 R"({"events": [{"t": 3.0, "shot": [-8.6, -4.3], "hold": 2.0}]})",
                                 2.6f,
                                 {"Boy", "Bow"},
                                 {},
                                 {},
                                 "art/dot",
                                 8},
                      // The level's own solution passes at about 5.4 s with the best score.
                      ScreenCase{"Level1Passed",
                                 "Level1",
                                 "solution",
                                 6.9f,
                                 {"Bow"},
                                 {"LevelPassedDialog/Next"},
                                 {"LevelPassedDialog", "cherry_left_select", "cherry_center_select",
                                  "cherry_right_select"}},
                      // An arrow at the boy.
                      ScreenCase{"Level1Failed",
                                 "Level1",
                                 R"({"events": [{"t": 1.0, "shot": [-9.21, -3.49]}]})",
                                 5.0f,
                                 {"Bow"},
                                 {"LevelFailedDialog/Replay"},
                                 {"LevelFailedDialog", "LevelFailedDialog/Boy"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace rs
