// UI widgets in simulation mode: layout on screens of several shapes, buttons bound by name,
// modal dialogs, grids in scroll views, Esc, and what DrawUI asks the renderer to draw.
#include "engine/core/Content.h"
#include "engine/core/Registry.h"
#include "engine/core/Trace.h"
#include "engine/core/World.h"
#include "engine/draw/UI.h"
#include "engine/sim/Click.h"
#include "support/UiClick.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rs {

/// Records which of its objects' buttons were clicked.
class UiProbe : public Behaviour {
  public:
    static inline std::vector<std::string> hits;
    void Hit() { hits.push_back(object().name); }
    static void Describe(TypeBuilder<UiProbe>& t) { t.action("Hit", &UiProbe::Hit); }
};
RS_REGISTER_COMPONENT(UiProbe)

namespace {

Json Rect(Json anchor, Json pivot, Json size, Json pos) {
    return {
        {"type", "RectTransform"}, {"anchor", anchor}, {"pivot", pivot}, {"size", size}, {"position", pos}};
}

Json ButtonObj(const std::string& name, Json rect, Json extra = Json::object()) {
    Json b = {{"type", "Button"}, {"onClick", {"UiProbe.Hit"}}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        b[it.key()] = it.value();
    return {{"name", name}, {"components", {rect, {{"type", "Image"}, {"sprite", "art/button_wide"}}, b}}};
}

class UITest : public ::testing::Test {
  protected:
    void SetUp() override { UiProbe::hits.clear(); }

    void Load(Json objects) {
        w.scenes().AddScene("ui_test", {{"objects", objects}});
        w.LoadSceneNow("ui_test");
        w.Step(1);
    }
    std::optional<Vec2> PointOf(const std::string& name) { return w.hooks.uiScreenPointOf(w, name); }
    void PressAt(Vec2 p) {
        InputFrame f;
        f.pointer = p;
        f.pointerHeld = true;
        w.Frame(f);
    }
    void ReleaseAt(Vec2 p) {
        InputFrame f;
        f.pointer = p;
        w.Frame(f);
    }
    void ClickAt(Vec2 p) { rs::ClickAt(w, p); }
    ::testing::AssertionResult Click(const std::string& name) { return testing::Click(w, name); }
    void PressKey(Key k) {
        InputFrame f;
        f.keysPressed = {k};
        w.Frame(f);
    }
    UIRect RectOf(const std::string& name) { return ui::ScreenRectOf(w, *w.FindObject(name)).value(); }

    World w;
};

// A finger's smallest target: a touch just beside a small button presses it when the screen asks
// for targets larger than the button, and the nearest of two such buttons wins; the mouse, and
// a finger with no such minimum, press only what they land on.
TEST_F(UITest, AFingerPressesASmallButtonFromWithinItsTarget) {
    // Each button carries its own probe, so a hit names the button.
    auto probed = [](const std::string& name, Json rect) {
        Json b = ButtonObj(name, rect);
        b["components"].push_back({{"type", "UiProbe"}});
        return b;
    };
    Load({{{"name", "Canvas"},
           {"components", {{{"type", "Canvas"}}}},
           {"children",
            {probed("Small", Rect({0.5, 0.5}, {0.5, 0.5}, {40, 40}, {0, 0})),
             probed("Other", Rect({0.5, 0.5}, {0.5, 0.5}, {40, 40}, {100, 0}))}}}});
    const UIRect small = RectOf("Small");
    const Vec2 below{small.x + 20, small.y + 40 + 10};   // 10 px off its edge
    const Vec2 between{small.x + 40 + 25, small.y + 20}; // 25 px from Small, 35 from Other
    auto tap = [&](Vec2 p) {
        InputFrame began, ended;
        began.touches = {{0, p, TouchPhase::Began}};
        ended.touches = {{0, p, TouchPhase::Ended}};
        w.Frame(began);
        w.Frame(ended);
    };
    struct Case {
        const char* name;
        float target;
        bool finger;
        Vec2 at;
        std::vector<std::string> hits;
    };
    const Case cases[] = {
        {"finger within a 60 px target", 60.0f, true, below, {"Small"}},
        {"finger, no minimum", 0.0f, true, below, {}},
        {"finger outside a 60 px target", 60.0f, true, {small.x + 20, small.y + 40 + 11}, {}},
        {"mouse, whatever the minimum", 60.0f, false, below, {}},
        {"finger between two, the nearer wins", 120.0f, true, between, {"Small"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiProbe::hits.clear();
        w.mutableOptions().touchTargetPixels = c.target;
        if (c.finger)
            tap(c.at);
        else
            ClickAt(c.at);
        w.Step(1);
        EXPECT_EQ(UiProbe::hits, c.hits);
    }
}

TEST_F(UITest, LayoutFollowsAnchorsPivotsAndScreenShape) {
    struct Case {
        int sw, sh;
        Json rect;
        UIRect expected; // screen pixels
    };
    const Case cases[] = {
        // Centre of the reference frame, 1:1.
        {1920, 1080, Rect({0.5, 0.5}, {0.5, 0.5}, {200, 100}, {0, 0}), {860, 490, 200, 100}},
        // Top-right corner, pivot at its own top right, inset by 20.
        {1920, 1080, Rect({1, 1}, {1, 1}, {200, 100}, {-20, -20}), {1700, 960, 200, 100}},
        // A smaller 16:9 screen scales everything by 2/3.
        {1280, 720, Rect({0, 0}, {0, 0}, {300, 150}, {30, 60}), {20, 40, 200, 100}},
        // A wider screen: the frame is the 16:9 view in the middle (x 320 to 2240), so the right
        // edge is the view's, where the level ends too.
        {2560, 1080, Rect({1, 0.5}, {1, 0.5}, {200, 100}, {0, 0}), {2040, 490, 200, 100}},
        // A taller screen: the view stands on the bottom edge, so the top is the view's (1080).
        {1920, 1440, Rect({0.5, 1}, {0.5, 1}, {200, 100}, {0, 0}), {860, 980, 200, 100}},
        // Stretch fills the parent less the margin.
        {1920,
         1080,
         Json{{"type", "RectTransform"}, {"stretch", true}, {"margin", 40}},
         {40, 40, 1840, 1000}},
    };
    for (const Case& c : cases) {
        World world;
        world.mutableOptions().screenWidth = c.sw;
        world.mutableOptions().screenHeight = c.sh;
        world.scenes().AddScene("s", {{"objects",
                                       {{{"name", "Canvas"},
                                         {"components", {{{"type", "Canvas"}}}},
                                         {"children", {{{"name", "Box"}, {"components", {c.rect}}}}}}}}});
        world.LoadSceneNow("s");
        const UIRect r = ui::ScreenRectOf(world, *world.FindObject("Box")).value();
        SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " " + c.rect.dump());
        EXPECT_NEAR(r.x, c.expected.x, 0.01f);
        EXPECT_NEAR(r.y, c.expected.y, 0.01f);
        EXPECT_NEAR(r.z, c.expected.z, 0.01f);
        EXPECT_NEAR(r.w, c.expected.w, 0.01f);
    }
}

TEST_F(UITest, ChildrenArePlacedInsideTheirParent) {
    Load({{{"name", "Canvas"},
           {"components", {{{"type", "Canvas"}}}},
           {"children",
            {{{"name", "Panel"},
              {"components", {Rect({0.5, 0.5}, {0.5, 0.5}, {800, 600}, {100, 0})}},
              {"children",
               {{{"name", "Corner"}, {"components", {Rect({0, 1}, {0, 1}, {100, 50}, {10, -10})}}}}}}}}}});
    const UIRect r = RectOf("Corner");
    EXPECT_FLOAT_EQ(r.x, 660 + 10);
    EXPECT_FLOAT_EQ(r.y, 240 + 600 - 10 - 50);
}

TEST_F(UITest, ButtonActionsFindTheirComponentOnTheObjectAnAncestorOrAnywhere) {
    // One probe on the panel and one created earlier elsewhere: the panel's button reaches its
    // ancestor's, the other button the first one of the scene.
    Load({{{"name", "Elsewhere"}, {"components", {{{"type", "UiProbe"}}}}},
          {{"name", "Canvas"},
           {"components", {{{"type", "Canvas"}}}},
           {"children",
            {{{"name", "Panel"},
              {"components", {{{"type", "UiProbe"}}}},
              {"children", {ButtonObj("Inner", Rect({0.5, 0.5}, {0.5, 0.5}, {200, 100}, {0, 0}))}}},
             ButtonObj("Outer", Rect({0, 0}, {0, 0}, {200, 100}, {0, 0}))}}}});
    ASSERT_TRUE(Click("Inner"));
    ASSERT_TRUE(Click("Outer"));
    EXPECT_EQ(UiProbe::hits, (std::vector<std::string>{"Panel", "Elsewhere"}));
}

TEST_F(UITest, ClicksNeedPressAndReleaseOnAnInteractableButton) {
    Load({{{"name", "Canvas"},
           {"components", {{{"type", "Canvas"}, {"sortingOrder", 0}}, {{"type", "UiProbe"}}}},
           {"children",
            {ButtonObj("Go", Rect({0.5, 0.5}, {0.5, 0.5}, {200, 100}, {0, 0})),
             ButtonObj("Off", Rect({0, 0}, {0, 0}, {200, 100}, {0, 0}), {{"interactable", false}})}}}});
    const Vec2 go = *PointOf("Go");
    // Pressed on the button, released beside it: no click, and the press is drawn while held.
    PressAt(go);
    EXPECT_TRUE(w.FindObject("Go")->GetComponent<Button>()->pressed());
    EXPECT_TRUE(ui::PointerTaken(w));
    ReleaseAt(go + Vec2(400, 0));
    EXPECT_TRUE(UiProbe::hits.empty());
    // Pressed beside it and released on it: no click either.
    PressAt(go + Vec2(400, 0));
    EXPECT_FALSE(ui::PointerTaken(w));
    ReleaseAt(go);
    EXPECT_TRUE(UiProbe::hits.empty());
    ClickAt(go);
    EXPECT_EQ(UiProbe::hits.size(), 1u);
    ASSERT_TRUE(Click("Off"));
    EXPECT_EQ(UiProbe::hits.size(), 1u);
    // Run-time listeners run after the named actions.
    std::vector<std::string> order;
    w.FindObject("Go")->GetComponent<Button>()->AddListener(
        [&] { order.push_back("listener:" + UiProbe::hits.back()); });
    ASSERT_TRUE(Click("Go"));
    EXPECT_EQ(order, (std::vector<std::string>{"listener:Canvas"}));
}

TEST_F(UITest, AShownDialogTakesThePressesOnItAndIsAnnouncedOnlyWhenShown) {
    std::vector<std::string> shown;
    const int sink = trace::AddSink([&](const trace::Json& e) {
        if (e["type"] == "dialog_shown") shown.push_back(e["name"]);
    });
    Load({{{"name", "Hud"},
           {"components", {{{"type", "Canvas"}}, {{"type", "UiProbe"}}}},
           {"children", {ButtonObj("Under", Rect({0.5, 0.5}, {0.5, 0.5}, {400, 200}, {0, 0}))}}},
          {{"name", "Popup"},
           {"active", false},
           {"components",
            {{{"type", "Canvas"}, {"sortingOrder", 10}}, {{"type", "Dialog"}}, {{"type", "UiProbe"}}}},
           {"children",
            {{{"name", "Panel"},
              {"components", {Rect({0.5, 0.5}, {0.5, 0.5}, {600, 400}, {0, 0})}},
              {"children", {ButtonObj("Ok", Rect({0.5, 0}, {0.5, 0}, {200, 80}, {0, 20}))}}}}}}});
    const Vec2 under = *PointOf("Under");
    EXPECT_FALSE(PointOf("Ok"));
    EXPECT_EQ(ui::TopDialog(w), nullptr);

    w.FindObject("Popup")->SetActive(true);
    w.Step(1);
    EXPECT_EQ(shown, (std::vector<std::string>{"Popup"}));
    EXPECT_EQ(ui::TopDialog(w), w.FindObject("Popup"));
    // The button under the dialog can no longer be reached, not even by the simulation.
    EXPECT_FALSE(PointOf("Under"));
    ClickAt(under);
    EXPECT_TRUE(UiProbe::hits.empty());
    // A press beside the dialog reaches the world behind it (the bow still aims)...
    PressAt({5, 5});
    EXPECT_FALSE(ui::PointerTaken(w));
    ReleaseAt({5, 5});
    // ...unless the dialog is modal (the pause), which takes every press.
    w.FindObject("Popup")->GetComponent<Dialog>()->modal = true;
    PressAt({5, 5});
    EXPECT_TRUE(ui::PointerTaken(w));
    ReleaseAt({5, 5});
    w.FindObject("Popup")->GetComponent<Dialog>()->modal = false;
    ASSERT_TRUE(Click("Ok"));
    EXPECT_EQ(UiProbe::hits, (std::vector<std::string>{"Popup"}));
    w.Step(3);
    EXPECT_EQ(shown.size(), 1u);

    // A dialog created and hidden within one step is never announced.
    w.scenes().AddTemplate("templates/test_popup",
                           {{"name", "Later"}, {"components", {{{"type", "Canvas"}}, {{"type", "Dialog"}}}}});
    Object* later =
        w.Instantiate(w.scenes().GetTemplate("templates/test_popup"), std::nullopt, std::nullopt, nullptr);
    later->SetActive(false);
    w.Step(2);
    EXPECT_EQ(shown.size(), 1u);
    trace::RemoveSink(sink);
}

Json GridScene(int count) {
    Json cells = Json::array();
    for (int i = 0; i < count; ++i)
        cells.push_back(ButtonObj("Cell" + std::to_string(i), Json{{"type", "RectTransform"}}));
    return {{{"name", "Canvas"},
             {"components", {{{"type", "Canvas"}}, {{"type", "UiProbe"}}}},
             {"children",
              {{{"name", "View"},
                {"components",
                 {Rect({0.5, 0.5}, {0.5, 0.5}, {1000, 600}, {0, 0}),
                  {{"type", "ScrollView"}, {"content", "@content"}}}},
                {"children",
                 {{{"name", "Content"},
                   {"id", "content"},
                   {"components",
                    {Rect({0.5, 1}, {0.5, 1}, {1000, 0}, {0, 0}),
                     {{"type", "GridLayout"},
                      {"cellSize", {200, 100}},
                      {"spacing", {20, 20}},
                      {"columns", 4},
                      {"padding", {0, 0}}}}},
                   {"children", cells}}}}}}}}};
}

TEST_F(UITest, GridFillsRowsFromTheTopAndTheViewScrollsWithWheelKeysAndDrag) {
    Load(GridScene(30)); // 8 rows of 100 with 20 between: 940 tall in a 600 view
    ScrollView* view = w.FindObject("View")->GetComponent<ScrollView>();
    // Row by row from the top left, the block centred: 4 * 200 + 3 * 20 = 860 wide.
    const UIRect c0 = RectOf("Cell0"), c1 = RectOf("Cell1"), c4 = RectOf("Cell4");
    EXPECT_FLOAT_EQ(c0.x, 460 + 70);
    EXPECT_FLOAT_EQ(c0.y + c0.w, 240 + 600);
    EXPECT_FLOAT_EQ(c1.x - c0.x, 220);
    EXPECT_FLOAT_EQ(c0.y - c4.y, 120);
    EXPECT_FLOAT_EQ(view->maxScroll(), 340);

    struct Step {
        const char* what;
        InputFrame input;
        float scroll;
    };
    auto keys = [](Key k) {
        InputFrame f;
        f.keysPressed = {k};
        return f;
    };
    InputFrame wheelDown;
    wheelDown.wheel = -1;
    wheelDown.pointer = {960, 540};
    const Step steps[] = {{"wheel down", wheelDown, 120},
                          {"key down", keys(Key::Down), 240},
                          {"page down", keys(Key::PageDown), 340},
                          // The content is a grid: the keys and the wheel land on a row's edge.
                          {"key up", keys(Key::Up), 240},
                          {"home", keys(Key::Home), 0},
                          {"end", keys(Key::End), 340},
                          {"page up", keys(Key::PageUp), 0}};
    for (const Step& s : steps) {
        w.Frame(s.input);
        EXPECT_FLOAT_EQ(view->scroll, s.scroll) << s.what;
    }

    // A drag that starts on a button scrolls and does not click it.
    const Vec2 start = *PointOf("Cell5");
    PressAt(start);
    PressAt(start + Vec2(0, 60));
    PressAt(start + Vec2(0, 150));
    ReleaseAt(start + Vec2(0, 150));
    EXPECT_FLOAT_EQ(view->scroll, 150);
    EXPECT_TRUE(UiProbe::hits.empty());

    // A cell out of sight is scrolled into view before the simulation clicks it.
    view->scroll = 0;
    ASSERT_TRUE(Click("Cell29"));
    EXPECT_EQ(UiProbe::hits.size(), 1u);
    EXPECT_FLOAT_EQ(view->scroll, 340);
    const UIRect last = RectOf("Cell29"), viewRect = RectOf("View");
    EXPECT_GE(last.y, viewRect.y - 0.01f);
}

TEST_F(UITest, EscapeClicksTheBackButtonOfWhatIsOnScreen) {
    Load({{{"name", "Screen"},
           {"components", {{{"type", "Canvas"}}, {{"type", "UiProbe"}}}},
           {"children",
            {ButtonObj("ScreenBack", Rect({0, 1}, {0, 1}, {100, 100}, {0, 0}), {{"escape", true}})}}},
          {{"name", "Popup"},
           {"active", false},
           {"components",
            {{{"type", "Canvas"}, {"sortingOrder", 5}}, {{"type", "Dialog"}}, {{"type", "UiProbe"}}}},
           {"children",
            {ButtonObj("PopupOk", Rect({0.5, 0.5}, {0.5, 0.5}, {100, 100}, {0, 0})),
             ButtonObj("PopupCancel", Rect({0.5, 0.5}, {0.5, 0.5}, {100, 100}, {200, 0}),
                       {{"escape", true}})}}}});
    PressKey(Key::Escape);
    w.FindObject("Popup")->SetActive(true);
    PressKey(Key::Escape);
    EXPECT_EQ(UiProbe::hits, (std::vector<std::string>{"Screen", "Popup"}));
}

/// Remembers what the UI asked for, in order.
class RecordingDraw : public DrawContext {
  public:
    struct Call {
        std::string what;
        glm::vec4 rect;
        Color color;
    };
    std::vector<Call> calls;
    bool clips = false;
    glm::ivec2 screenSize() const override { return {1920, 1080}; }
    void Sprite(const std::string& art, glm::vec4 rect, float, bool, Color tint) override {
        calls.push_back({art, rect, tint});
    }
    void FillRect(glm::vec4 rect, Color color) override { calls.push_back({"fill", rect, color}); }
    void Text(const std::string& text, glm::vec4 rect, float, Color color, TextAlign) override {
        calls.push_back({"text:" + text, rect, color});
    }
    bool SetClip(std::optional<glm::vec4>) override { return clips; }
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (auto& c : calls)
            out.push_back(c.what);
        return out;
    }
};

TEST_F(UITest, DrawsInOrderWithADimBehindTheDialogAndAPressedLook) {
    Load({{{"name", "Back"},
           {"components", {{{"type", "Canvas"}}, {{"type", "UiProbe"}}}},
           {"children",
            {{{"name", "Title"},
              {"components",
               {Rect({0.5, 1}, {0.5, 1}, {800, 200}, {0, 0}),
                {{"type", "Image"}, {"sprite", "art/title"}, {"preserveAspect", true}}}}},
             {{"name", "Bar"},
              {"components",
               {Rect({0.5, 0}, {0.5, 0}, {800, 100}, {0, 0}), {{"type", "Slider"}, {"value", 0.25}}}}},
             ButtonObj("Go", Rect({0.5, 0.5}, {0.5, 0.5}, {300, 100}, {0, 0}))}}},
          {{"name", "Popup"},
           {"components", {{{"type", "Canvas"}, {"sortingOrder", 3}}, {{"type", "Dialog"}, {"dim", 0.5}}}},
           {"children", {{{"name", "Caption"}, {"components", {{{"type", "Text"}, {"text", "Hello"}}}}}}}}});
    w.Run(0.5f); // past the dialog's appearance
    RecordingDraw dc;
    DrawUI(w, dc);
    EXPECT_EQ(dc.Names(), (std::vector<std::string>{"art/title", "art/loading_bar_bg", "art/loading_bar_fill",
                                                    "art/button_wide", "fill", "text:Hello"}));
    // The title keeps its 4:1 shape inside its 800x200 box; the fill covers a quarter of the bar.
    EXPECT_FLOAT_EQ(dc.calls[0].rect.z, 800);
    EXPECT_FLOAT_EQ(dc.calls[2].rect.z, 200);
    EXPECT_FLOAT_EQ(dc.calls[4].color.a, 0.5f);
    EXPECT_FLOAT_EQ(dc.calls[4].rect.z, 1920);

    // Held down, the button is drawn smaller and darker (behind a dialog nothing is pressed, so
    // hide the dialog first).
    w.FindObject("Popup")->SetActive(false);
    PressAt(*PointOf("Go"));
    RecordingDraw held;
    DrawUI(w, held);
    const auto& button = held.calls.back();
    EXPECT_EQ(button.what, "art/button_wide");
    EXPECT_LT(button.rect.z, 300);
    EXPECT_LT(button.color.r, 1.0f);
}

TEST_F(UITest, ADialogComesInRisingAtItsOwnSizeWhileTheVeilDarkens) {
    Load(
        {{{"name", "Popup"},
          {"active", false},
          {"components", {{{"type", "Canvas"}}, {{"type", "Dialog"}, {"dim", 0.5}, {"appearSeconds", 0.25}}}},
          {"children",
           {{{"name", "Panel"},
             {"components", {Rect({0.5, 0.5}, {0.5, 0.5}, {600, 400}, {0, 0}), {{"type", "Image"}}}}}}}}});
    w.FindObject("Popup")->SetActive(true);
    struct Seen {
        float veil, width, height, y, alpha;
    };
    auto look = [&] {
        RecordingDraw dc;
        DrawUI(w, dc);
        EXPECT_EQ(dc.Names(), (std::vector<std::string>{"fill", "fill"}));
        const auto& panel = dc.calls[1];
        return Seen{dc.calls[0].color.a, panel.rect.z, panel.rect.w, panel.rect.y, panel.color.a};
    };
    w.Step(1);
    const Seen early = look();
    EXPECT_LT(early.veil, 0.5f);
    w.Step(5);
    const Seen middle = look();
    EXPECT_GT(middle.y, early.y) << "rising";
    EXPECT_GT(middle.veil, early.veil);
    w.Step(10); // past a quarter of a second
    const Seen done = look();
    EXPECT_FLOAT_EQ(done.veil, 0.5f);
    EXPECT_GT(done.y, middle.y);
    // At its own size and opacity all the way: its pictures are made once and copied as they are.
    for (const Seen& s : {early, middle, done}) {
        EXPECT_FLOAT_EQ(s.width, 600.0f);
        EXPECT_FLOAT_EQ(s.height, 400.0f);
        EXPECT_FLOAT_EQ(s.alpha, 1.0f);
    }
}

TEST_F(UITest, ScrolledContentIsClippedOrLeftOutWhereItSticksOut) {
    Load(GridScene(30));
    w.FindObject("View")->GetComponent<ScrollView>()->scroll = 50; // the top row half out of sight
    auto countCells = [&](bool clips) {
        RecordingDraw dc;
        dc.clips = clips;
        DrawUI(w, dc);
        return static_cast<int>(dc.calls.size());
    };
    // Rows overlapping the 600 tall view: y from 50 to 650 meets rows 0..5 (row k spans 120k..120k+100),
    // and the scrollbar's track and thumb (its rim and its face) are drawn over them.
    EXPECT_EQ(countCells(true), 6 * 4 + 3);
    // Without clipping only the whole rows inside are drawn: rows 1..4.
    EXPECT_EQ(countCells(false), 4 * 4 + 3);
}

} // namespace
} // namespace rs

namespace rs {
namespace {

TEST_F(UITest, TheKeyboardRingMovesByTabAndArrowsPressesWithEnterAndGivesWayToTheMouse) {
    // A and B side by side, C under A; each button says its own name when clicked.
    auto button = [](const std::string& name, Vec2 at) {
        Json b = ButtonObj(name, Rect({0.5, 0.5}, {0.5, 0.5}, {400, 100}, {at.x, at.y}));
        b["components"].push_back({{"type", "UiProbe"}});
        return b;
    };
    Load({{{"name", "Canvas"},
           {"components", {{{"type", "Canvas"}}}},
           {"children", {button("A", {-300, 100}), button("B", {300, 100}), button("C", {-300, -150})}}}});
    auto ring = [&]() -> std::string {
        const Object* o = ui::FocusedButton(w);
        return o ? o->name : "";
    };
    EXPECT_EQ(ring(), "");
    struct Step {
        Key key;
        const char* ring;
    };
    const Step steps[] = {{Key::Right, "A"}, // the first key shows the ring where it is
                          {Key::Right, "B"}, {Key::Down, "C"}, {Key::Up, "A"}, {Key::Left, "A"},
                          {Key::Tab, "B"},   {Key::Tab, "C"},  {Key::Tab, "A"}};
    for (const Step& s : steps) {
        PressKey(s.key);
        EXPECT_EQ(ring(), s.ring);
    }
    EXPECT_TRUE(UiProbe::hits.empty()) << "moving the ring presses nothing";

    // The ring is drawn round A, and A a little larger.
    RecordingDraw dc;
    DrawUI(w, dc);
    ASSERT_GE(dc.calls.size(), 11u);
    EXPECT_EQ(dc.Names(),
              (std::vector<std::string>{"fill", "fill", "fill", "fill", "fill", "fill", "fill", "fill",
                                        "art/button_wide", "art/button_wide", "art/button_wide"}));
    EXPECT_GT(dc.calls[8].rect.z, 400.0f);
    EXPECT_FLOAT_EQ(dc.calls[9].rect.z, 400.0f);
    // Whatever lies behind it (sky, hills, a dialog's panel, a dark backdrop), one of the ring's
    // colours stands out from it at least 3:1, by the relative luminance of sRGB colours.
    auto luminance = [](float r, float g, float b) {
        auto lin = [](float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); };
        return 0.2126f * lin(r) + 0.7152f * lin(g) + 0.0722f * lin(b);
    };
    std::vector<float> ringLight;
    for (int i = 0; i < 8; ++i)
        ringLight.push_back(luminance(dc.calls[i].color.r, dc.calls[i].color.g, dc.calls[i].color.b));
    for (float behind = 0.0f; behind <= 1.0f; behind += 0.01f) {
        float best = 0.0f;
        for (float l : ringLight)
            best = std::max(best, (std::max(l, behind) + 0.05f) / (std::min(l, behind) + 0.05f));
        EXPECT_GE(best, 3.0f) << "against a background of relative luminance " << behind;
    }

    PressKey(Key::Enter);
    EXPECT_EQ(UiProbe::hits, (std::vector<std::string>{"A"}));
    PressKey(Key::Space);
    EXPECT_EQ(UiProbe::hits, (std::vector<std::string>{"A", "A"}));

    // The mouse moves over B: the ring goes, B is lifted under the pointer instead.
    InputFrame over;
    over.pointer = *PointOf("B");
    w.Frame(over);
    EXPECT_EQ(ring(), "");
    RecordingDraw hover;
    DrawUI(w, hover);
    EXPECT_EQ(hover.Names(),
              (std::vector<std::string>{"art/button_wide", "art/button_wide", "art/button_wide"}));
    EXPECT_FLOAT_EQ(hover.calls[0].rect.z, 400.0f);
    EXPECT_GT(hover.calls[1].rect.z, 400.0f);

    // Where the arrows aim in the world, only Tab shows the ring; then the arrows move it.
    ui::SetArrowsAimInWorld(w, true);
    w.Frame(over);
    PressKey(Key::Left);
    EXPECT_EQ(ring(), "");
    PressKey(Key::Tab);
    PressKey(Key::Down);
    EXPECT_EQ(ring(), "C");
}

} // namespace
} // namespace rs
