// The map's scrollbar and the settings' volume sliders as a player meets them from the main
// menu: what they show and which way they go when dragged.
#include "ScreenTestSupport.h"

#include "engine/draw/UILayout.h"
#include "engine/sdl/Renderer.h"
#include "rules/SettingKeys.h"

#include <cmath>

namespace rs {
namespace {

using namespace rs::testing;

/// The UI's drawing calls of one frame, kept to look at.
class Recorder : public DrawContext {
  public:
    struct Call {
        char kind; // 's' sprite, 'f' fill, 't' text
        std::string what;
        glm::vec4 rect;
        Color color;
    };
    glm::ivec2 screenSize() const override { return {1920, 1080}; }
    void Sprite(const std::string& art, glm::vec4 rect, float, bool, Color tint) override {
        calls.push_back({'s', art, rect, tint});
    }
    void FillRect(glm::vec4 rect, Color color) override { calls.push_back({'f', "", rect, color}); }
    void Text(const std::string& text, glm::vec4 rect, float, Color color, TextAlign) override {
        calls.push_back({'t', text, rect, color});
    }
    bool SetClip(std::optional<glm::vec4>) override { return true; }
    std::vector<Call> calls;
};

/// Relative luminance of an sRGB colour, as contrast ratios are worked out.
float Luminance(Image::Pixel p) {
    auto lin = [](std::uint8_t c) {
        const float v = static_cast<float>(c) / 255.0f;
        return v <= 0.03928f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
    };
    return 0.2126f * lin(p.r) + 0.7152f * lin(p.g) + 0.0722f * lin(p.b);
}
float Contrast(Image::Pixel a, Image::Pixel b) {
    const float la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

class ControlsLook : public ScreenTest {
  protected:
    /// From the main menu through the map's loading screen to the map.
    void OpenTheMap() {
        LoadNow("MainMenu");
        Click("LevelMapButton");
        for (int i = 0; i < 600 && w.activeSceneName() != "LevelMap"; ++i)
            w.Step(1);
        ASSERT_EQ(w.activeSceneName(), "LevelMap");
        w.Step(2);
    }
    void Hold(Vec2 at) {
        InputFrame f;
        f.pointer = at;
        f.pointerHeld = true;
        w.Frame(f);
    }
    void Let(Vec2 at) {
        InputFrame f;
        f.pointer = at;
        w.Frame(f);
    }
    /// The map's scrollbar in screen pixels (the simulation's 1920x1080 screen is the
    /// reference frame).
    uilayout::Scrollbar Bar() {
        ScrollView* map = Find("Map")->GetComponent<ScrollView>();
        uilayout::Node n;
        n.obj = Find("Map");
        n.rect = *ui::ScreenRectOf(w, *Find("Map"));
        auto bar = uilayout::ScrollbarOf(n, *map);
        EXPECT_TRUE(bar.has_value());
        return bar.value_or(uilayout::Scrollbar{});
    }
};

TEST_F(ControlsLook, TheMapsThumbStandsOutAndFollowsThePointerDownAndUp) {
    OpenTheMap();
    ScrollView* map = Find("Map")->GetComponent<ScrollView>();
    ASSERT_TRUE(ui::ScreenRectOf(w, *Find("Map"))); // laid out: the map knows how far it scrolls
    ASSERT_GT(map->maxScroll(), 0.0f);
    ASSERT_EQ(map->scroll, 0.0f);

    // Drawn: the thumb against what lies beside the bar, at least 3:1.
    {
        auto r = Renderer::CreateOffscreen(1920, 1080);
        r->DrawFrame(w);
        const Image img = r->ReadPixels();
        const uilayout::Scrollbar bar = Bar();
        const int x = static_cast<int>(bar.thumb.x + bar.thumb.z * 0.5f);
        const int y = static_cast<int>(bar.thumb.y + bar.thumb.w * 0.5f);
        const Image::Pixel thumb = img.AtYUp(x, y);
        for (int dx : {-30, -60})
            for (int dy : {0, static_cast<int>(bar.thumb.w * 0.4f)})
                EXPECT_GE(Contrast(thumb, img.AtYUp(static_cast<int>(bar.thumb.x) + dx, y + dy)), 3.0f)
                    << "beside the thumb at " << dx << "," << dy;
    }

    // Taken by its middle and pulled down a third of the track: the map goes a third further down.
    uilayout::Scrollbar bar = Bar();
    const Vec2 grip{bar.thumb.x + bar.thumb.z * 0.5f, bar.thumb.y + bar.thumb.w * 0.5f};
    const float travel = bar.track.w - bar.thumb.w;
    Hold(grip);
    Hold(grip - Vec2(0, travel / 3.0f));
    EXPECT_NEAR(map->scroll, map->maxScroll() / 3.0f, map->maxScroll() * 0.02f)
        << "dragged down, the map scrolls down";
    bar = Bar();
    EXPECT_NEAR(bar.thumb.y + bar.thumb.w * 0.5f, grip.y - travel / 3.0f, 1.0f)
        << "the thumb stays under the pointer";
    Hold(grip - Vec2(0, travel * 2.0f));
    EXPECT_FLOAT_EQ(map->scroll, map->maxScroll()) << "to the end and no further";
    Hold(grip);
    EXPECT_FLOAT_EQ(map->scroll, 0.0f) << "and back up";
    Let(grip);
    EXPECT_EQ(w.activeSceneName(), "LevelMap") << "a drag on the bar opens no level";

    // A press on the track below the thumb brings it there.
    bar = Bar();
    const Vec2 low{bar.track.x + bar.track.z * 0.5f, bar.track.y + bar.thumb.w * 0.5f};
    Hold(low);
    Let(low);
    EXPECT_FLOAT_EQ(map->scroll, map->maxScroll());
}

TEST_F(ControlsLook, AVolumeSliderShowsItsKnobAndValueAndEscapeMidDragKeepsWhatTheDragSet) {
    prefs::SetInt(SettingKeys::MusicVolume, 80);
    LoadNow("MainMenu");
    Click("Settings");
    w.Step(1);
    ASSERT_TRUE(Shown("SettingsDialog"));
    w.Run(0.5f); // the dialog has come in

    auto knobAndValue = [&](const std::string& slider, int percent) {
        SCOPED_TRACE(slider + " at " + std::to_string(percent));
        const UIRect r = *ui::ScreenRectOf(w, *Find(slider));
        Recorder rec;
        DrawUI(w, rec);
        const float knobX = r.x + r.z * static_cast<float>(percent) / 100.0f;
        bool knob = false, value = false;
        for (const Recorder::Call& c : rec.calls) {
            const float cx = c.rect.x + c.rect.z * 0.5f, cy = c.rect.y + c.rect.w * 0.5f;
            const bool onTheBar = std::abs(cy - (r.y + r.w * 0.5f)) < r.w;
            if (c.kind == 'f' && c.color.a == 1.0f && onTheBar && std::abs(cx - knobX) < 2.0f &&
                c.rect.w > r.w)
                knob = true;
            if (c.kind == 't' && c.what == std::to_string(percent) + "%" && onTheBar && cx > r.x &&
                cx < r.x + r.z)
                value = true;
        }
        EXPECT_TRUE(knob) << "a knob stands where the value is";
        EXPECT_TRUE(value) << "the value is written on the bar";
    };
    knobAndValue("music_volume", 80);
    knobAndValue("effects_volume", 100);

    // Dragged to a third, and Escape before letting go: the dialog closes with the value kept.
    const UIRect r = *ui::ScreenRectOf(w, *Find("music_volume"));
    const Vec2 third{r.x + r.z / 3.0f, r.y + r.w * 0.5f};
    Hold(Vec2{r.x + r.z * 0.8f, third.y});
    Hold(third);
    knobAndValue("music_volume", 33);
    InputFrame escape;
    escape.pointer = third;
    escape.pointerHeld = true;
    escape.keysPressed = {Key::Escape};
    w.Frame(escape);
    Let(third);
    w.Step(2);
    EXPECT_FALSE(Shown("SettingsDialog"));
    EXPECT_EQ(Saved()[SettingKeys::MusicVolume], 33);

    // Opened again, it shows what was kept.
    LoadNow("MainMenu");
    Click("Settings");
    w.Run(0.5f);
    knobAndValue("music_volume", 33);
}

} // namespace
} // namespace rs
