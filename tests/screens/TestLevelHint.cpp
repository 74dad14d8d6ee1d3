// Help inside a level: the hint line of the level file shows at the start and goes at the first
// shot or after four seconds; the hint button starts the level again with its solution's first
// shot drawn from the bow and a countdown to the release, and the level event that ends a hinted
// attempt (Next, Replay) says it was hinted.
#include "ScreenTestSupport.h"

#include "engine/core/Object.h"
#include "engine/draw/Sprite.h"
#include "engine/draw/UI.h"
#include "engine/sim/Run.h"
#include "engine/sim/Timeline.h"
#include "screens/LevelHint.h"

namespace rs {
namespace {

using namespace rs::testing;

constexpr const char* kHint = "Cut the rope and let him walk";
/// Level 1's solution: released at 1 s towards this point.
const Json kSolution = {{"events", {{{"t", 1.0}, {"shot", {-8.3714, -4.8047}}}}}};

class LevelHintTest : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        AddLevel(1, kHint);
        AddLevel(2, kHint);
        // The hinted level outlives scene loads on purpose; another level ends it, so each test
        // starts from a level that was never hinted.
        LoadNow("Level2");
    }
    /// Level 1's layout as the given level, with a hint line, a line about it and the solution.
    void AddLevel(int n, const std::string& hint, const std::string& about = "", Json extra = Json::array(),
                  const Json& solution = kSolution) {
        Json meta = Json::object();
        if (!hint.empty()) meta["hint"] = hint;
        if (!about.empty()) meta["about"] = about;
        w.scenes().AddScene(
            "Level" + std::to_string(n),
            {{"include", {"templates/level/base", "templates/level/ui"}},
             {"meta", meta},
             {"solution", solution},
             {"objects",
              {{{"template", "templates/level/bow"}, {"name", "BowRig"}, {"position", {-7.0, -3.0}}},
               {{"template", "templates/terrain/ground"}, {"name", "Ground"}},
               {{"template", "templates/boy"}, {"id", "boy"}, {"name", "Boy"}, {"position", {-1.1, 1.854}}},
               {{"template", "templates/rope"},
                {"name", "Rope"},
                {"id", "Rope"},
                {"position", {-1.1, 3.4}},
                {"components",
                 {{{"type", "Rope"}, {"boy", "@boy"}, {"links", 6}, {"RopeDistance", 1.6923}}}}},
               {{"template", "templates/goal"}, {"name", "Goal"}, {"position", {6.8, -3.2}}}}}});
        if (!extra.empty()) {
            Json objects = {
                {{"template", "templates/level/bow"}, {"name", "BowRig"}, {"position", {-7.0, -3.0}}},
                {{"template", "templates/terrain/ground"}, {"name", "Ground"}},
                {{"template", "templates/boy"}, {"id", "boy"}, {"name", "Boy"}, {"position", {-1.1, 1.854}}},
                {{"template", "templates/rope"},
                 {"name", "Rope"},
                 {"id", "Rope"},
                 {"position", {-1.1, 3.4}},
                 {"components",
                  {{{"type", "Rope"}, {"boy", "@boy"}, {"links", 6}, {"RopeDistance", 1.6923}}}}},
                {{"template", "templates/goal"}, {"name", "Goal"}, {"position", {6.8, -3.2}}}};
            for (const Json& o : extra)
                objects.push_back(o);
            w.scenes().AddScene("Level" + std::to_string(n),
                                {{"include", {"templates/level/base", "templates/level/ui"}},
                                 {"meta", Json::object()},
                                 {"solution", solution},
                                 {"objects", objects}});
        }
    }
    /// Plays `timeline` on from the scene shown now (its times count from here).
    SimResult Play(const Json& timeline, double seconds) {
        SimOptions o;
        o.prefs = SimOptions::Prefs::Keep;
        o.seconds = seconds;
        o.positionInterval = 0.0;
        return RunSimulation(w, o, InputTimeline::Parse(timeline, "test"));
    }
    std::string LineText(const std::string& plate) {
        Object* o = Find(plate);
        if (!o || !o->activeInHierarchy()) return "";
        std::vector<Text*> texts;
        o->GetComponentsInChildren(texts);
        return texts.empty() ? "" : texts.front()->text;
    }
    int Count(const std::string& name) {
        int n = 0;
        for (Object* o : w.AllObjects())
            n += o->name == name && !o->destroyPending() ? 1 : 0;
        return n;
    }
    /// Waits for the outcome's dialog and leaves it by `button`; returns the level event that
    /// sent, "<none>" when there was none.
    LoggedEvent Leave(const std::string& button) {
        for (int i = 0; i < 240 && !Clickable(button); ++i)
            w.Step(1);
        events.clear();
        Click(button);
        for (auto& e : events)
            if (e.name == "level_up" || e.name == "ReLoading_Level") return e;
        return {"<none>", {}};
    }
};

TEST_F(LevelHintTest, TheHintLineShowsAtTheStartUntilTheFirstShotOrFourSeconds) {
    AddLevel(3, "");
    struct Case {
        const char* what;
        int level;
        Json input;
        double at;
        std::string line;
    };
    const Json none = {{"events", Json::array()}};
    const std::vector<Case> cases = {
        {"just after the start", 1, none, 0.1, kHint},
        {"still there at 3.9 s", 1, none, 3.9, kHint},
        {"gone after four seconds", 1, none, 4.1, ""},
        {"gone once the first arrow is away", 1, kSolution, 1.1, ""},
        {"a level without a hint shows none", 3, none, 0.1, ""},
    };
    for (const Case& c : cases) {
        LoadNow("Level" + std::to_string(c.level));
        Play(c.input, c.at);
        EXPECT_EQ(LineText("HintLine"), c.line) << c.what;
        EXPECT_EQ(LineText("GuideLine"), "") << c.what;
    }
}

TEST_F(LevelHintTest, TheHintButtonReplaysTheLevelWithTheFirstShotDrawnAndTimed) {
    LoadNow("Level1");
    Play({{"events", Json::array()}}, 2.0);
    scenesLoaded.clear();
    Click("Hint");
    EXPECT_EQ(scenesLoaded, (std::vector<std::string>{"Level1"})) << "the level starts again";
    w.Step(2);

    // The flight of the solution's shot, faint, from the bow to where it meets the rope, and a
    // mark where the drag ends.
    Object* bow = w.FindWithTag("Bow");
    ASSERT_NE(bow, nullptr);
    std::vector<Object*> dots;
    for (Object* o : w.AllObjects())
        if (o->name == "GuideDot") dots.push_back(o);
    ASSERT_GE(dots.size(), 4u) << "a flight of dots and the mark";
    ASSERT_LT(dots.size(), 25u) << "the flight ends at the rope, short of its 24 dots";
    EXPECT_NEAR(glm::distance(Vec2(dots.front()->position()), Vec2(bow->position())), 1.0f, 0.5f)
        << "the first dot is one step of the flight from the bow";
    EXPECT_LT(dots.front()->GetComponent<SpriteRenderer>()->alpha, 0.5f) << "the flight is drawn faint";
    const Vec2 lastDot(dots[dots.size() - 2]->position());
    float nearestLink = 1e9f;
    for (Object* o : w.AllObjects())
        if (o->tag == "Link")
            nearestLink = std::min(nearestLink, glm::distance(Vec2(o->position()), lastDot));
    EXPECT_LT(nearestLink, 0.6f) << "the flight drawn ends at the rope";
    EXPECT_NEAR(dots.back()->position().x, -8.3714f, 1e-3f) << "the mark stands where the drag ends";
    EXPECT_NEAR(dots.back()->position().y, -4.8047f, 1e-3f);
    EXPECT_EQ(LineText("HintLine"), "") << "the guide's line takes the hint line's place";
    // Nothing in this level moves: the moment does not matter, so there is no countdown and it
    // is never too late; the guide waits for the shot.
    EXPECT_EQ(LineText("GuideLine"), "Drag to the yellow mark and let go");
    Play({{"events", Json::array()}}, 4.0);
    EXPECT_EQ(LineText("GuideLine"), "Drag to the yellow mark and let go");
    EXPECT_GT(Count("GuideDot"), 0);

    // Shot as the guide says, the level passes and the guide goes with the arrow. Next reports
    // the level-up as it always does, with one parameter more: the pass was hinted.
    const SimResult r = Play({{"events", {{{"t", 0.25}, {"shot", {-8.3714, -4.8047}}}}}}, 8.0);
    EXPECT_EQ(r.result, "pass");
    EXPECT_EQ(Count("GuideDot"), 0);
    const LoggedEvent up = Leave("Next");
    ASSERT_EQ(up.name, "level_up");
    ASSERT_EQ(up.params.size(), 2u);
    EXPECT_EQ(up.params[0].name, "level_name");
    EXPECT_EQ(TextParam(up, "level_name"), "Level2");
    EXPECT_EQ(up.params[1].name, "Hinted");
    EXPECT_EQ(IntParam(up, "Hinted"), 1);
}

TEST_F(LevelHintTest, WhereThingsMoveTheGuideCountsDownAndShowsTheTapsBeforeTheShot) {
    // A board goes to and fro: the moment of the release matters.
    Json board = {{"template", "templates/board"}, {"name", "Board"}, {"position", {3, 0}}};
    board["components"] = Json::array({{{"type", "MovingBoard"},
                                        {"Position1", "@A"},
                                        {"Position2", "@B"},
                                        {"StartPosition", "@B"},
                                        {"MovingSpeed", 1}}});
    const Json moving = Json::array({{{"name", "A"}, {"id", "A"}, {"position", {2, 0}}},
                                     {{"name", "B"}, {"id", "B"}, {"position", {5, 0}}},
                                     board});
    AddLevel(4, "", "", moving);
    // The solution taps a spot at 0.3 s before its shot.
    const Json tapFirst = {{"events",
                            {{{"t", 0.3}, {"pointer", "down"}, {"pos", {1500, 800}}},
                             {{"t", 0.35}, {"pointer", "up"}, {"pos", {1500, 800}}},
                             {{"t", 1.0}, {"shot", {-8.3714, -4.8047}}}}}};
    AddLevel(5, "", "", Json::array({{{"name", "Still"}, {"position", {0, 0}}}}), tapFirst);

    LoadNow("Level4");
    Click("Hint");
    w.Step(2);
    EXPECT_NE(LineText("GuideLine").find("let go in 1.0 s"), std::string::npos) << LineText("GuideLine");
    Play({{"events", Json::array()}}, 1.0 - 2.0 / 60.0);
    EXPECT_EQ(LineText("GuideLine"), "Let go now!");
    Play({{"events", Json::array()}}, 0.5);
    EXPECT_EQ(LineText("GuideLine"), "Too late: replay and let go on the count");
    Play({{"events", Json::array()}}, 1.5);
    EXPECT_EQ(Count("GuideDot"), 0) << "the guide goes a while after the moment";

    LoadNow("Level5");
    Click("Hint");
    w.Step(2);
    EXPECT_EQ(LineText("GuideLine"), "First tap the white mark, then drag to the yellow one");
    const int withMark = Count("GuideDot");
    Play({{"events",
           {{{"t", 0.0}, {"pointer", "down"}, {"pos", {1500, 800}}},
            {{"t", 0.05}, {"pointer", "up"}, {"pos", {1500, 800}}}}}},
         0.2);
    EXPECT_EQ(Count("GuideDot"), withMark - 1) << "the tap takes its mark away";
    EXPECT_EQ(LineText("GuideLine"), "Drag to the yellow mark and let go");
}

TEST_F(LevelHintTest, ThePassedDialogTellsWhatTheLevelWasAbout) {
    AddLevel(3, "", "cut the rope; he walks on to the goal");
    struct Case {
        int level;
        std::string line; // "" for no line shown
    };
    for (const Case& c : std::vector<Case>{{3, "Cut the rope; he walks on to the goal"}, {1, ""}}) {
        LoadNow("Level" + std::to_string(c.level));
        ASSERT_EQ(Play(kSolution, 8.0).result, "pass");
        ASSERT_TRUE(Clickable("Next")) << "the passed dialog is up";
        EXPECT_EQ(LineText("About"), c.line) << "Level" << c.level;
    }
}

TEST_F(LevelHintTest, OnlyAttemptsAfterTheHintButtonAreReportedAsHinted) {
    struct Case {
        const char* what;
        std::vector<std::string> road; // "hint", "replay", "Level<N>" (enter it), "pass" or "fail"
        const char* event;             // the event the outcome's dialog sends: Next after a pass,
                                       // Replay after a fall
        bool hinted;
    };
    const std::vector<Case> cases = {
        {"a pass without the hint", {"Level1", "pass"}, "level_up", false},
        {"a pass after the hint", {"Level1", "hint", "pass"}, "level_up", true},
        {"a replay after the hint stays hinted", {"Level1", "hint", "replay", "pass"}, "level_up", true},
        {"a fall after the hint", {"Level1", "hint", "fail"}, "ReLoading_Level", true},
        {"a fall without it", {"Level1", "fail"}, "ReLoading_Level", false},
        {"another level is not hinted", {"Level1", "hint", "Level2", "pass"}, "level_up", false},
    };
    for (const Case& c : cases) {
        LoadNow("Level2");
        bool passed = false;
        for (const std::string& step : c.road) {
            if (step == "hint") {
                Click("Hint");
                w.Step(1);
            } else if (step == "replay") {
                Click("Replay");
                w.Step(1);
            } else if (step == "pass") {
                passed = Play(kSolution, 8.0).result == "pass";
            } else if (step == "fail") {
                // The arrow into the boy himself: he dies.
                Play({{"events", {{{"t", 1.0}, {"shot", {-8.6, -4.45}}}}}}, 5.0);
            } else {
                LoadNow(step);
            }
        }
        const LoggedEvent e = Leave(passed ? "Next" : "Replay");
        EXPECT_EQ(e.name, c.event) << c.what;
        EXPECT_EQ(IntParam(e, "Hinted"), c.hinted ? 1 : -1) << c.what;
        // The parameters the events always had come first, as they were.
        ASSERT_FALSE(e.params.empty()) << c.what;
        EXPECT_EQ(e.params[0].name, e.name == "level_up" ? "level_name" : "CurrentLevel") << c.what;
        EXPECT_EQ(e.params.size(), (e.name == "level_up" ? 1u : 2u) + (c.hinted ? 1u : 0u)) << c.what;
    }
}

} // namespace
} // namespace rs
