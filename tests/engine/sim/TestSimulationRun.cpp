// Running scenes in simulation mode: the trace, saved values, how a run ends, the level check
// and the solver's search, on tiny scenes whose behaviours stand in for the game.
#include "engine/services/Paths.h"
#include "support/TempDir.h"

#include "engine/core/Content.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Trace.h"
#include "engine/core/World.h"
#include "engine/draw/Camera.h"
#include "engine/input/Input.h"
#include "engine/services/Analytics.h"
#include "engine/services/PreferenceStore.h"
#include "engine/sim/Check.h"
#include "engine/sim/Run.h"
#include "engine/sim/Solve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace rs {
namespace {

/// Does one scripted thing at a set time each: writes a saved value, logs, reports analytics,
/// decides the outcome, asks to quit.
class SimStage : public Behaviour {
  public:
    // Times in seconds, each off while negative. They change during the run: `Due` resets a time
    // to -1 when its step has fired.
    float writeAt = -1, logAt = -1, analyticsAt = -1, outcomeAt = -1, quitAt = -1;
    std::string outcome = "passed";
    int score = 300;
    static void Describe(TypeBuilder<SimStage>& t) {
        t.field("writeAt", &SimStage::writeAt)
            .field("logAt", &SimStage::logAt)
            .field("analyticsAt", &SimStage::analyticsAt)
            .field("outcomeAt", &SimStage::outcomeAt)
            .field("quitAt", &SimStage::quitAt)
            .field("outcome", &SimStage::outcome)
            .field("score", &SimStage::score);
    }
    // Tests every time on every frame, so several steps may fire in one frame; the order of the
    // lines is then the order in the trace.
    void Update() override {
        const float t = Time::time();
        if (Due(writeAt, t)) prefs::SetInt("Score_Level3", 200);
        if (Due(logAt, t)) Log::Info("stage: hello");
        if (Due(analyticsAt, t))
            Analytics::LogEvent("ReLoading_Level",
                                {{"CurrentLevel", std::string("Level3")}, {"GetLifeCount", std::int64_t{6}}});
        // Only the result and score can be set from the scene; the level is fixed at 3. The run
        // turns "passed" and "failed" into its own "pass" and "fail".
        if (Due(outcomeAt, t)) trace::Emit("outcome", {{"result", outcome}, {"score", score}, {"level", 3}});
        if (Due(quitAt, t)) Scenes::Quit();
    }

  private:
    // Returns true once per time, since it clears the field it was handed. The small slack lets a
    // step fire on its intended frame even when the float clock sits a hair below the set time.
    static bool Due(float& at, float t) {
        if (at < 0 || t + 1e-6f < at) return false;
        at = -1;
        return true;
    }
};
RS_REGISTER_COMPONENT(SimStage)

/// A stand-in level. Every release is an arrow ("shot"); the pull (pointer minus the bow on
/// screen) decides what it does: up cuts a rope, left wins once `cutsNeeded` ropes are cut,
/// right kills the boy. A pass saves progress as the game does. `passIdle` passes with no input.
class TinyLevel : public Behaviour {
  public:
    // With 1, a left pull wins only after an earlier upward pull, so the shortest solution takes
    // two arrows and scores 200.
    int cutsNeeded = 0;
    bool passIdle = false;
    // When false, a pass is still reported but nothing is stored, which lets the level check be
    // tested on missing values.
    bool saveProgress = true;
    // Added to the stored "currentLevel" to make it wrong on purpose: level 7 with offset 1 stores
    // 8.
    int currentLevelOffset = 0;
    // A left pull released before this time does nothing, but it still uses up an arrow.
    float earliestWin = 0.0f;
    static void Describe(TypeBuilder<TinyLevel>& t) {
        t.field("cutsNeeded", &TinyLevel::cutsNeeded)
            .field("passIdle", &TinyLevel::passIdle)
            .field("saveProgress", &TinyLevel::saveProgress)
            .field("currentLevelOffset", &TinyLevel::currentLevelOffset)
            .field("earliestWin", &TinyLevel::earliestWin);
    }
    void Update() override {
        // `done_` keeps the idle pass from being reported again on each later frame.
        if (passIdle && !done_ && Time::time() >= 1.0f) Finish(true);
        // Once the level is decided, releases are ignored, so they neither count as arrows nor
        // change the outcome.
        if (!Input::PointerReleasedThisFrame() || done_) return;
        ++shots_;
        // Sent for every release, whatever the arrow then does. The count starts from 5, so the
        // first arrow reports 4 left.
        trace::Emit("shot", {{"left", 5 - shots_}});
        // Looked up by tag on each release, so a scene with this level needs an object tagged
        // "Bow"; `TinyLevelScene` supplies it.
        const Vec3 bow = Camera::WorldToScreen(world().FindWithTag("Bow")->position());
        const Vec2 pull = Input::pointerPosition() - Vec2(bow);
        // Runs from -180 to 180 degrees, with 0 to the right and 90 up. Left sits on the seam,
        // where a slight tilt flips the sign, so the test for left takes the absolute value first:
        // -175 becomes 175, 5 away from 180, and counts as left. Each direction accepts less than
        // 10 degrees either side; a pull that fits none, such as straight down, only costs an
        // arrow.
        const float angle = std::atan2(pull.y, pull.x) * kRad2Deg;
        if (std::abs(angle - 90.0f) < 10.0f) {
            ++cuts_;
            trace::Emit("rope_cut", {{"rope", "Rope" + std::to_string(cuts_)}});
        } else if (std::abs(std::abs(angle) - 180.0f) < 10.0f && cuts_ >= cutsNeeded &&
                   Time::time() >= earliestWin) {
            Finish(true);
        } else if (std::abs(angle) < 10.0f) {
            Finish(false);
        }
    }

  private:
    // Saves before it reports, so the values are in the store by the time anything reacts to the
    // outcome event.
    void Finish(bool pass) {
        done_ = true;
        // Drops the five letters of "Level" and reads the rest: "Level7" gives 7. The scene must
        // be named this way, because `std::stoi` throws when no number follows.
        const int n = std::stoi(Scenes::ActiveName().substr(5));
        // One arrow earns 300, two 200, three or more 100. An idle pass has used none and also
        // gets 300.
        const int score = shots_ <= 1 ? 300 : shots_ == 2 ? 200 : 100;
        if (pass && saveProgress) {
            // For level 7 with one arrow this stores Score_Level7 = 300, Score_Level_Temp7 = 300,
            // Level8 = 1 and currentLevel = 7, the same four values that `Expect` asks for.
            prefs::SetInt("Score_Level" + std::to_string(n), score);
            prefs::SetInt("Score_Level_Temp" + std::to_string(n), score);
            prefs::SetInt("Level" + std::to_string(n + 1), 1);
            prefs::SetInt("currentLevel", n + currentLevelOffset);
        }
        trace::Emit("outcome",
                    {{"result", pass ? "passed" : "failed"}, {"score", pass ? score : 0}, {"level", n}});
    }
    int shots_ = 0;
    int cuts_ = 0;
    bool done_ = false;
};
RS_REGISTER_COMPONENT(TinyLevel)

Json CameraObject() {
    // The solver tests below reckon with 108 px to a world unit, which depends on this camera
    // size. Changing it shifts the release points they expect.
    return {{"name", "Main Camera"},
            {"tag", "MainCamera"},
            {"components", {{{"type", "Camera"}, {"orthographicSize", 5}}}}};
}

Json StageScene(const Json& stageFields, bool withPlayer) {
    // Copied so that the type can be added without touching the caller's fields; an empty `{}`
    // becomes an object on that first assignment.
    Json stage = stageFields;
    stage["type"] = "SimStage";
    Json objs = Json::array({CameraObject(), {{"name", "Stage"}, {"components", {stage}}}});
    if (withPlayer) objs.push_back({{"name", "Boy"}, {"tag", "Player"}, {"position", {1.5, -2.25}}});
    return {{"objects", objs}};
}

Json TinyLevelScene(const Json& fields) {
    Json level = fields;
    level["type"] = "TinyLevel";
    // The bow's place at (-6, -2) is where the solver tests start from when they work out release
    // points.
    return {{"objects", Json::array({CameraObject(),
                                     {{"name", "Bow"}, {"tag", "Bow"}, {"position", {-6, -2}}},
                                     {{"name", "Level"}, {"components", {level}}}})}};
}

std::vector<std::string> Types(const SimResult& r) {
    std::vector<std::string> out;
    for (auto& e : r.events)
        out.push_back(e["type"]);
    return out;
}

TEST(SimulationRun, TraceHoldsGameAndEngineEventsAndEndsWithTheEndLine) {
    testing::ScopedDataDir data; // analytics files land here, not in the player's folder
    World w;
    // The script is spaced around the half-second position reports: write, log and analytics
    // before the one at 0.5 s, the outcome at 0.6 s between it and the one at 1.0 s.
    w.scenes().AddScene(
        "Stage",
        StageScene({{"writeAt", 0.2}, {"logAt", 0.3}, {"analyticsAt", 0.4}, {"outcomeAt", 0.6}}, true));
    std::ostringstream traceText;
    SimOptions o;
    o.scene = "Stage";
    o.seconds = 1.2;
    o.traceOut = &traceText;
    SimResult r = RunSimulation(w, o);

    EXPECT_EQ(Types(r), (std::vector<std::string>{"scene_loaded", "pref_write", "log", "analytics",
                                                  "boy_position", "outcome", "boy_position", "end"}));
    EXPECT_EQ(r.events[0]["scene"], "Stage");
    EXPECT_EQ(r.events[1]["key"], "Score_Level3");
    EXPECT_EQ(r.events[1]["value"], 200);
    EXPECT_EQ(r.events[2]["level"], "info");
    EXPECT_EQ(r.events[2]["line"], "stage: hello");
    EXPECT_EQ(r.events[3]["event"], "ReLoading_Level");
    EXPECT_EQ(r.events[3]["params"]["CurrentLevel"], "Level3");
    EXPECT_EQ(r.events[3]["params"]["GetLifeCount"], 6);
    EXPECT_EQ(r.events[4]["x"], 1.5);
    EXPECT_EQ(r.events[4]["y"], -2.25);
    EXPECT_NEAR(r.events[4]["t"].get<double>(), 0.5, 1e-3);
    EXPECT_NEAR(r.events[6]["t"].get<double>(), 1.0, 1e-3);
    const Json& end = r.events.back();
    // 72 frames are 1.2 s at 60 frames a second.
    EXPECT_EQ(end["frames"], 72);
    EXPECT_NEAR(end["t"].get<double>(), 1.2, 1e-3);
    EXPECT_EQ(end["result"], "pass");
    EXPECT_EQ(end["score"], 300);
    EXPECT_EQ(end["shots"], 0);
    EXPECT_EQ(r.result, "pass");
    EXPECT_EQ(r.prefWrites, (std::vector<PrefWrite>{{"Score_Level3", 200}}));
    Analytics::Flush();

    // The trace text is the same events, one JSON object per line.
    std::istringstream lines(traceText.str());
    std::size_t n = 0;
    for (std::string line; std::getline(lines, line); ++n) {
        // An assertion, not an expectation, because the next line would index past the end of the
        // events.
        ASSERT_LT(n, r.events.size());
        EXPECT_EQ(Json::parse(line), r.events[n]);
    }
    EXPECT_EQ(n, r.events.size());
}

TEST(SimulationRun, NoBoyPositionsWithoutAPlayerAndTheRunEndsWhenTheGameQuits) {
    World w;
    // Frame 45 is 0.75 s, so quitting cuts the run short of its 5 s. Nothing emits an outcome,
    // hence the result "none".
    w.scenes().AddScene("Stage", StageScene({{"quitAt", 0.75}}, false));
    SimOptions o;
    o.scene = "Stage";
    o.seconds = 5;
    SimResult r = RunSimulation(w, o);
    EXPECT_EQ(Types(r), (std::vector<std::string>{"scene_loaded", "quit", "end"}));
    EXPECT_TRUE(r.quit);
    EXPECT_EQ(r.frames, 45);
    EXPECT_EQ(r.result, "none");
}

TEST(SimulationRun, StopsSoonAfterTheOutcomeWhenAsked) {
    World w;
    w.scenes().AddScene("Stage",
                        StageScene({{"outcomeAt", 1.0}, {"outcome", "failed"}, {"score", 0}}, false));
    SimOptions o;
    o.scene = "Stage";
    o.seconds = 30;
    // The outcome comes at 1.0 s and the run goes on for another 0.5 s, ending at 1.5 s instead of
    // 30 s.
    o.stopAfterOutcome = 0.5;
    SimResult r = RunSimulation(w, o);
    EXPECT_EQ(r.result, "fail");
    EXPECT_NEAR(r.time, 1.5, 1e-3);
}

TEST(SimulationRun, ObserversAreGoneAfterTheRunEvenWhenItFails) {
    World w;
    w.scenes().AddScene("Stage", StageScene({}, false));
    SimOptions o;
    o.scene = "Stage";
    EXPECT_THROW(
        RunSimulation(w, o, InputTimeline::Parse(Json::parse(R"({"events":[{"t":0.1,"shot":[1,1]}]})"), "x")),
        SimError);
    // Observers are global, so one left behind by the exception would still be called after its
    // run is gone. The same check follows a run whose scene cannot be loaded.
    EXPECT_FALSE(trace::Enabled());
    o.scene = "NoSuchScene";
    EXPECT_THROW(RunSimulation(w, o), ContentError);
    EXPECT_FALSE(trace::Enabled());
}

TEST(SimulationRun, DataDirKeepsSavedValuesInARealStoreAcrossRuns) {
    testing::TempDir dir;
    {
        World w;
        w.scenes().AddScene("Stage", StageScene({{"writeAt", 0.1}}, false));
        SimOptions o;
        o.scene = "Stage";
        o.seconds = 0.5;
        // Replaces the default memory-only store by a file in `dataDir`, which is what lets the
        // value outlive the world in this scope.
        o.prefs = SimOptions::Prefs::DataDir;
        o.dataDir = dir.path();
        RunSimulation(w, o);
    }
    prefs::OpenInMemory(); // let go of the file before reading it afresh
    paths::ClearDataDir();
    EXPECT_TRUE(std::filesystem::exists(dir / "progress.sqlite"));
    PreferenceStore reopened(dir / "progress.sqlite");
    EXPECT_EQ(reopened.GetInt("Score_Level3", 0), 200);

    // The default is a fresh memory-only store for each run.
    World w;
    w.scenes().AddScene("Stage", StageScene({}, false));
    SimOptions o;
    o.scene = "Stage";
    o.seconds = 0.1;
    // Written to the store that the next run replaces, so that reading 0 afterwards proves the run
    // started from an empty one.
    prefs::SetInt("Score_Level3", 100);
    RunSimulation(w, o);
    EXPECT_EQ(prefs::GetInt("Score_Level3", 0), 0);
}

/// A button action to click.
class ClickCounter : public Behaviour {
  public:
    // Static, so a test can read it without finding the component, and it survives the world. A
    // test that counts has to reset it first.
    static inline int clicks = 0;
    void Count() { ++clicks; }
    // Makes the method callable by name; the buttons refer to it as "ClickCounter.Count".
    static void Describe(TypeBuilder<ClickCounter>& t) { t.action("Count", &ClickCounter::Count); }
};
RS_REGISTER_COMPONENT(ClickCounter)

TEST(SimulationRun, ClickPressesAShownButtonThroughTheRealUi) {
    // The two buttons are 200 wide with 600 between their positions, so they do not overlap and a
    // click on one cannot land on the other.
    auto button = [](const std::string& name, Vec2 at, bool active) {
        return Json{{"name", name},
                    {"active", active},
                    {"components",
                     {{{"type", "RectTransform"},
                       {"anchor", {0.5, 0.5}},
                       {"size", {200, 80}},
                       {"position", {at.x, at.y}}},
                      {{"type", "Image"}},
                      {{"type", "Button"}, {"onClick", {"ClickCounter.Count"}}}}}};
    };
    // The counter sits on an object of its own outside the canvas, so the button has to find its
    // action through the name in "onClick".
    auto scene = [&] {
        return Json{
            {"objects", Json::array({CameraObject(),
                                     {{"name", "Counter"}, {"components", {{{"type", "ClickCounter"}}}}},
                                     {{"name", "Canvas"},
                                      {"components", {{{"type", "Canvas"}}}},
                                      {"children",
                                       {button("PlayButton", {-300, 100}, true),
                                        button("HiddenButton", {300, 100}, false)}}}})}};
    };
    ClickCounter::clicks = 0;
    World w;
    w.scenes().AddScene("Menu", scene());
    SimOptions o;
    o.scene = "Menu";
    o.seconds = 2;
    // Two clicks at the same moment must count as two presses.
    SimResult r = RunSimulation(
        w, o,
        InputTimeline::Parse(
            Json::parse(R"({"events":[{"t":0.5,"click":"PlayButton"},{"t":0.5,"click":"PlayButton"}]})"),
            "clicks"));
    EXPECT_EQ(ClickCounter::clicks, 2);
    ASSERT_EQ(r.EventsOfType("ui_click").size(), 2u);
    EXPECT_EQ(r.EventsOfType("ui_click")[0]["name"], "PlayButton");

    World w2;
    w2.scenes().AddScene("Menu", scene());
    EXPECT_THROW(
        RunSimulation(
            w2, o,
            InputTimeline::Parse(Json::parse(R"({"events":[{"t":0.5,"click":"HiddenButton"}]})"), "clicks")),
        SimError);
    // Still 2: the click on the inactive button ended in an error without reaching the counter.
    EXPECT_EQ(ClickCounter::clicks, 2);
}

// ---- level check ----

WorldFactory TinyLevels(const std::map<std::string, Json>& scenes) {
    // Captures the scenes by value, since the map passed in is often a temporary that is gone when
    // the factory is called. Every call builds a new world, so runs share no objects.
    return [scenes] {
        auto w = std::make_unique<World>();
        for (auto& [name, j] : scenes)
            w->scenes().AddScene(name, j);
        return w;
    };
}

// Describes a clean pass of `TinyLevel`. `best` is both the score wanted and the value to be
// saved, and the saved keys follow from the level number.
LevelExpectation Expect(int n, int best, int shots) {
    LevelExpectation e;
    e.scene = "Level" + std::to_string(n);
    e.score = best;
    e.maxShots = shots;
    e.prefs = {{"Score_Level" + std::to_string(n), best},
               {"Score_Level_Temp" + std::to_string(n), best},
               {"Level" + std::to_string(n + 1), 1},
               {"currentLevel", n}};
    // Longer than the 1 s after which a `passIdle` level passes, so the idle run catches it.
    e.idleSeconds = 3;
    return e;
}

// Takes just the JSON array of events and wraps it. The name "solution" reappears in error lines,
// as in "Level7: solution: events[0]: ...".
InputTimeline Shots(const std::string& events) {
    return InputTimeline::Parse(Json::parse("{\"events\":" + events + "}"), "solution");
}

TEST(SimulationCheck, ASoundLevelHasNoFailures) {
    auto make = TinyLevels({{"Level7", TinyLevelScene({})}});
    // One pull of 150 px to the left wins with the first arrow for 300 points, so every
    // expectation holds and the list is empty.
    EXPECT_EQ(CheckLevel(Expect(7, 300, 1), Shots(R"([{"t":0.5,"shot":[-150,0]}])"), make),
              std::vector<std::string>{});
}

TEST(SimulationCheck, EachWayALevelCanBeWrongGivesItsOwnLine) {
    struct Case {
        const char* name;
        Json level;
        // Empty stands for a level that comes without a solution, which differs from a solution
        // with no events.
        std::optional<std::string> solution;
        std::vector<std::string> failures;
    };
    // One cause may give several lines. In "too many arrows" the cut at 0.5 s and the win at 1 s
    // use two arrows, so the score is 200: that breaks the score, the arrow limit and both stored
    // scores, while Level8 and currentLevel stay right. Missing values are listed in byte order of
    // their keys, not in the order `Expect` gives them. The solution that never ends is given up
    // at 20.5 s, 20 s after its only shot.
    const std::vector<Case> cases = {
        {"passes idle",
         TinyLevelScene({{"passIdle", true}}),
         R"([{"t":0.5,"shot":[-150,0]}])",
         {"Level7: passes with no input (after 1 s)"}},
        {"no solution", TinyLevelScene({}), std::nullopt, {"Level7: no \"solution\" in the level file"}},
        {"solution fails",
         TinyLevelScene({}),
         R"([{"t":0.5,"shot":[150,0]}])",
         {"Level7: the solution does not pass (result \"fail\" after 1 s, 1 arrows)"}},
        {"solution never ends",
         TinyLevelScene({{"cutsNeeded", 1}}),
         R"([{"t":0.5,"shot":[-150,0]}])",
         {"Level7: the solution does not pass (result \"none\" after 20.5 s, 1 arrows)"}},
        {"too many arrows",
         TinyLevelScene({{"cutsNeeded", 1}}),
         R"([{"t":0.5,"shot":[0,150]},{"t":1,"shot":[-150,0]}])",
         {"Level7: the solution scores 200, the best score is 300",
          "Level7: the solution uses 2 arrows; the best score needs at most 1",
          "Level7: \"Score_Level7\" is 200, expected 300",
          "Level7: \"Score_Level_Temp7\" is 200, expected 300"}},
        {"progress not saved",
         TinyLevelScene({{"saveProgress", false}}),
         R"([{"t":0.5,"shot":[-150,0]}])",
         {"Level7: \"Level8\" was not saved (expected 1)",
          "Level7: \"Score_Level7\" was not saved (expected 300)",
          "Level7: \"Score_Level_Temp7\" was not saved (expected 300)",
          "Level7: \"currentLevel\" was not saved (expected 7)"}},
        {"wrong value",
         TinyLevelScene({{"currentLevelOffset", 1}}),
         R"([{"t":0.5,"shot":[-150,0]}])",
         {"Level7: \"currentLevel\" is 8, expected 7"}},
        {"unusable input",
         TinyLevelScene({}),
         R"([{"t":0.5,"click":"Nothing"}])",
         {"Level7: solution: events[0]: click \"Nothing\": this run has no UI to click (no UI hook)"}},
    };
    for (const Case& c : cases) {
        // Puts the case name into any failure message, since all cases share the same check.
        SCOPED_TRACE(c.name);
        std::optional<InputTimeline> sol;
        if (c.solution) sol = Shots(*c.solution);
        // Compares the complete list, so each fault must produce its own lines and no others.
        EXPECT_EQ(CheckLevel(Expect(7, 300, 1), sol, TinyLevels({{"Level7", c.level}})), c.failures);
    }
}

TEST(SimulationCheck, AMissingSceneIsReportedNotThrown) {
    // The idle run comes first and already fails to find the scene, so there is a single line and
    // none about the solution.
    auto failures = CheckLevel(Expect(999, 300, 1), Shots("[]"), TinyLevels({}));
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], "Level999: idle run: unknown scene \"Level999\"");
}

// ---- solver ----

TEST(SimulationSolve, AimedPullsHitTheTarget) {
    const Vec2 g(0, -9.81f);
    const float k = 6.0f; // launch speed per unit of pull
    struct Case {
        Vec2 from, to;
    };
    // Targets up and to the right, behind the start, straight overhead and below, so that both
    // signs of each direction and a zero horizontal distance are covered.
    const Case cases[] = {{{-6, -2}, {2, 3}}, {{-6, -2}, {-9, -1}}, {{0, 0}, {0, 2}}, {{0, 0}, {5, -3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.to.x) + "," + std::to_string(c.to.y));
        // The lengths give launch speeds of 6, 9, 12 and 18. Not each of them reaches each target:
        // straight up, speed 6 rises 36 / 19.62 = 1.83 units, short of the target at 2. So the
        // test asks only that some pull is offered and that each one offered hits.
        const auto pulls = AimPulls(c.from, c.to, g, k, {1.0f, 1.5f, 2.0f, 3.0f});
        ASSERT_FALSE(pulls.empty());
        for (Vec2 p : pulls) {
            // The arrow flies opposite to the pull: a pull of (-2, 0) launches at (12, 0).
            const Vec2 v = -p * k;
            // Closest approach of the flight to the target, sampled finely.
            float best = 1e9f;
            // The steps are fine enough for the limit below. Near a target the speed is under 20,
            // so samples lie less than 0.01 units apart, and a true hit stays well within 0.02.
            for (float t = 0; t < 5; t += 0.0005f) {
                const Vec2 at = c.from + v * t + 0.5f * g * t * t;
                best = std::min(best, glm::length(at - c.to));
            }
            EXPECT_LT(best, 0.02f) << p.x << "," << p.y;
        }
    }
    // Too weak to reach: nothing to offer.
    EXPECT_TRUE(AimPulls({0, 0}, {100, 0}, g, k, {1.0f}).empty());
}

// One length at four angles makes four pulls, each of which can be released at two times. In
// `TinyLevel` 180 wins, 90 cuts a rope, 0 loses and 270 does nothing.
SolveSpec TinySpec(int maxShots) {
    SolveSpec s;
    s.scene = "Level5";
    s.maxShots = maxShots;
    s.releaseTimes = {0.5, 1.0};
    s.gridAngles = {0, 90, 180, 270};
    s.gridLengths = {150};
    s.settleSeconds = 1.0;
    return s;
}

TEST(SimulationSolve, FindsAOneShotSolutionAtTheRightTime) {
    // Winning is possible only from 0.9 s, so the left pull at 0.5 s is wasted and just the one at
    // 1.0 s can be the answer.
    auto make = TinyLevels({{"Level5", TinyLevelScene({{"earliestWin", 0.9}})}});
    SolveOutcome out = Solve(TinySpec(1), make);
    ASSERT_TRUE(out.found);
    // Asserted before `shots[0]` is read.
    ASSERT_EQ(out.shots.size(), 1u);
    EXPECT_DOUBLE_EQ(out.shots[0].t, 1.0);
    // Released 150 px (1.389 units) to the left of the bow at (-6, -2).
    EXPECT_NEAR(out.shots[0].point.x, -6.0 - 150.0 / 108.0, 1e-3);
    EXPECT_NEAR(out.shots[0].point.y, -2.0, 1e-3);
    EXPECT_EQ(out.result.score, 300);
    // The found shots, written as a timeline, pass the level check.
    EXPECT_EQ(CheckLevel(Expect(5, 300, 1), TimelineOf(out.shots), make), std::vector<std::string>{});
}

TEST(SimulationSolve, BuildsOnTheMostPromisingFirstShot) {
    auto make = TinyLevels({{"Level5", TinyLevelScene({{"cutsNeeded", 1}})}});
    // With a rope to cut first, no single arrow can win. This shows that the second arrow is
    // needed and that the search reports failure rather than a partial plan.
    SolveOutcome one = Solve(TinySpec(1), make);
    EXPECT_FALSE(one.found);
    // The upward pull does not win by itself, so the search has to keep it as a first shot and try
    // further shots after it.
    SolveOutcome two = Solve(TinySpec(2), make);
    ASSERT_TRUE(two.found);
    ASSERT_EQ(two.shots.size(), 2u);
    EXPECT_NEAR(two.shots[0].point.y, -2.0 + 150.0 / 108.0, 1e-3); // the cut first...
    EXPECT_NEAR(two.shots[1].point.x, -6.0 - 150.0 / 108.0, 1e-3); // ...then the winning shot
    // The order matters to the level: a left pull before the cut would do nothing.
    EXPECT_GT(two.shots[1].t, two.shots[0].t);
    EXPECT_EQ(two.result.result, "pass");
}

TEST(SimulationSolve, WorkersShareOutTheFirstShotWithoutOverlap) {
    auto make = TinyLevels({{"Level5", TinyLevelScene({})}});
    // Kept apart per worker, so the two shares can be compared afterwards.
    std::vector<std::vector<ShotPlan>> seen[2];
    int total = 0;
    for (int i = 0; i < 2; ++i) {
        SolveSpec s = TinySpec(1);
        s.worker = i;
        s.workers = 2;
        // `i` is captured by value and the rest by reference; all of it lives until `Solve`
        // returns.
        s.onCandidate = [&, i](const std::vector<ShotPlan>& plan, const SimResult&) {
            seen[i].push_back(plan);
        };
        total += Solve(s, make).candidatesTried;
    }
    // The same search without a split, as the measure for the two halves.
    SolveSpec all = TinySpec(1);
    int everything = 0;
    all.onCandidate = [&](const std::vector<ShotPlan>&, const SimResult&) { ++everything; };
    Solve(all, make);
    // The callback must run once for every candidate counted in `candidatesTried`.
    EXPECT_EQ(total, static_cast<int>(seen[0].size() + seen[1].size()));
    // The left pull wins at both times here, yet all eight are tried: the search does not stop at
    // the first win.
    EXPECT_EQ(everything, 8); // 4 pulls at 2 release times
    // Together with the comparison below this shows an exact split: the shares add up to the
    // whole, and no plan appears in both.
    EXPECT_EQ(total, everything);
    for (auto& a : seen[0])
        for (auto& b : seen[1])
            EXPECT_NE(a, b);
}

} // namespace
} // namespace rs
