// The two loading screens: progress text and bar at given load progress, the waits between
// updates, the target scene, and the walking figure.
#include "ScreenTestSupport.h"

#include "screens/LoadingScreen.h"

namespace rs {

/// Remembers the text or bar value on its object as the screen goes away, i.e. the last thing
/// the player saw before the target replaced it.
class LastLook : public Component {
  public:
    static inline std::string text;
    static inline float bar = -1.0f;
    void OnDestroy() override {
        if (auto* t = object().GetComponent<Text>()) text = t->text;
        if (auto* s = object().GetComponent<Slider>()) bar = s->value;
    }
};

namespace {

using namespace rs::testing;

struct ScreenCase {
    const char* scene;
    const char* target;
    float wait;
};

class LoadingScreenTest : public ScreenTest, public ::testing::WithParamInterface<ScreenCase> {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // The test decides what the background load reports.
        w.mutableOptions().backgroundLoadProgress = [this](double) { return progress; };
    }
    std::string ProgressText() { return Find("Percent")->GetComponent<Text>()->text; }
    float Bar() { return Find("Bar")->GetComponent<Slider>()->value; }
    /// Steps until the text reads `text`; the game time when it first did.
    float TimeWhenTextIs(const std::string& text, int maxFrames = 200) {
        for (int i = 0; i < maxFrames; ++i) {
            if (ProgressText() == text) return w.time();
            w.Step(1);
        }
        ADD_FAILURE() << "the text never read " << text << " (it reads " << ProgressText() << ")";
        return -1.0f;
    }
    /// Starts watching after the loading routine has started.
    void Watch() {
        LastLook::text.clear();
        LastLook::bar = -1.0f;
        Find("Percent")->AddComponent<LastLook>();
        Find("Bar")->AddComponent<LastLook>();
    }
    float progress = 0.0f;
};

TEST_P(LoadingScreenTest, TheTextFollowsTheProgressWithTheScreensWait) {
    const ScreenCase& c = GetParam();
    LoadNow(c.scene);
    const float frame = w.options().fixedFrameTime;

    // At 0 there is no wait: a new progress shows up in the next frame.
    EXPECT_EQ(ProgressText(), "Loading 0%");
    w.Step(2);
    EXPECT_EQ(ProgressText(), "Loading 0%");
    progress = 0.45f;
    const float at45 = TimeWhenTextIs("Loading 50%", 3);
    EXPECT_FLOAT_EQ(Bar(), 0.45f);

    // 50% waits; so does 0.8 (89%, just under the 0.9 mark).
    progress = 0.8f;
    const float at80 = TimeWhenTextIs("Loading 89%");
    EXPECT_NEAR(at80 - at45, c.wait + frame, 1e-4);
    progress = 0.81f;
    const float at81 = TimeWhenTextIs("Loading 90%");
    EXPECT_NEAR(at81 - at80, c.wait + frame, 1e-4);

    // From 0.81 on it no longer waits: every frame shows the latest progress (which the
    // platform takes up at the end of a frame, so the routine sees it in the next one).
    progress = 0.85f;
    w.Step(2);
    EXPECT_EQ(ProgressText(), "Loading 95%");
    EXPECT_EQ(w.activeSceneName(), c.scene);

    // At exactly 0.9 the bar is full, the text reads 100% and the target replaces the screen,
    // once the frame that says so has been drawn.
    progress = 0.9f;
    scenesLoaded.clear();
    Watch();
    w.Step(2);
    EXPECT_EQ(w.activeSceneName(), c.scene);
    EXPECT_EQ(ProgressText(), "Loading 100%");
    EXPECT_FLOAT_EQ(Bar(), 1.0f);
    w.Step(1);
    EXPECT_EQ(LastLook::text, "Loading 100%");
    EXPECT_FLOAT_EQ(LastLook::bar, 1.0f);
    EXPECT_EQ(scenesLoaded, (std::vector<std::string>{c.target}));
    EXPECT_EQ(w.activeSceneName(), c.target);
}

TEST_P(LoadingScreenTest, ARealLoadIsDoneAtOnceAndItsHundredPercentIsDrawn) {
    const ScreenCase& c = GetParam();
    // The real load, not the test's stand-in: reading the target is all the work there is.
    w.mutableOptions().backgroundLoadProgress = nullptr;
    struct Drawn {
        std::string scene, text;
        float bar = -1.0f;
    };
    std::vector<Drawn> drawn;
    w.hooks.draw = [&](World& world) {
        Drawn d{world.activeSceneName(), "", -1.0f};
        if (Object* o = world.FindObject("Percent"))
            if (auto* t = o->GetComponent<Text>()) d.text = t->text;
        if (Object* o = world.FindObject("Bar"))
            if (auto* s = o->GetComponent<Slider>()) d.bar = s->value;
        drawn.push_back(d);
    };
    w.LoadSceneNow(c.scene);
    w.Step(3);
    // Frame 1 waits a frame, frame 2 starts the load, finds it complete, shows 100% and allows
    // the target, which replaces the screen at the end of frame 3: no wait, no ramp, and the
    // player sees the full bar.
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0].scene, c.scene);
    EXPECT_EQ(drawn[1].scene, c.scene);
    EXPECT_EQ(drawn[1].text, "Loading 100%");
    EXPECT_FLOAT_EQ(drawn[1].bar, 1.0f);
    EXPECT_EQ(drawn[2].scene, c.target);
}

TEST_P(LoadingScreenTest, ALoadThatIsQuickShowsOneHundredAndGoesOn) {
    const ScreenCase& c = GetParam();
    progress = 0.9f;
    LoadNow(c.scene);
    Watch();
    ASSERT_EQ(w.activeSceneName(), c.scene);
    // The first pass finds the load complete, shows 100% and allows the target, which replaces
    // the screen once that frame has been drawn.
    w.Step(2);
    EXPECT_EQ(LastLook::text, "Loading 100%");
    EXPECT_FLOAT_EQ(LastLook::bar, 1.0f);
    EXPECT_EQ(w.activeSceneName(), c.target);
}

TEST_P(LoadingScreenTest, TheFigureWalksToItsMarkAndNeverBack) {
    const ScreenCase& c = GetParam();
    progress = 0.1f; // the load never finishes
    LoadNow(c.scene);
    Object* walker = Find("Walker");
    const float mark = Find("WalkMark")->position().x;
    const float start = walker->position().x;
    w.Run(1.0f);
    EXPECT_NEAR(walker->position().x - start, 2.0f, 0.05f); // playerSpeed 2 units a second
    w.Run(10.0f);
    const float stopped = walker->position().x;
    EXPECT_GT(stopped, mark);
    EXPECT_LT(stopped, mark + 2.0f / 60.0f + 1e-4f);
    w.Run(1.0f);
    EXPECT_FLOAT_EQ(walker->position().x, stopped);

    // A figure that starts right of its mark never moves.
    LoadNow(c.scene);
    Find("WalkMark")->SetPosition({-8.0f, 0.0f, 0.0f});
    const float before = Find("Walker")->position().x;
    w.Run(2.0f);
    EXPECT_FLOAT_EQ(Find("Walker")->position().x, before);
}

INSTANTIATE_TEST_SUITE_P(Screens, LoadingScreenTest,
                         ::testing::Values(ScreenCase{"Startup", "MainMenu", 0.2f},
                                           ScreenCase{"LoadingScreenLevelMap", "LevelMap", 1.0f}),
                         [](const auto& info) { return std::string(info.param.scene); });

} // namespace
} // namespace rs
