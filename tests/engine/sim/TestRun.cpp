// Running scenes in simulation mode: the trace, saved values, how a run ends, clicks through the
// real UI and the same run again from the same input, on tiny scenes whose behaviours stand in
// for the game.
#include "engine/core/Content.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Trace.h"
#include "engine/core/World.h"
#include "engine/draw/Camera.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/services/Analytics.h"
#include "engine/services/Paths.h"
#include "engine/services/PreferenceStore.h"
#include "engine/sim/Run.h"
#include "support/Scenes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace rs {
namespace {

using testing::CameraObject;

/// Does one scripted thing at a set time each: writes a saved value, logs, reports analytics,
/// decides the outcome, asks to quit.
class SimStage : public Behaviour {
  public:
    // A negative time means "never". `Due` writes -1 back once a step has fired, so each time is
    // both the setting and the record of whether it is still to come. Zero is a valid time and
    // fires on the first update.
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
    // Steps that fall due in the same frame run in the order written here, which fixes the order
    // of their trace events.
    void Update() override {
        const float t = Time::time();
        if (Due(writeAt, t)) prefs::SetInt("Score_Level3", 200);
        if (Due(logAt, t)) Log::Info("stage: hello");
        if (Due(analyticsAt, t))
            Analytics::LogEvent("ReLoading_Level",
                                {{"CurrentLevel", std::string("Level3")}, {"GetLifeCount", std::int64_t{6}}});
        // The run reads this event to decide its own result: "passed" comes back as "pass" and
        // "failed" as "fail". With no such event the result stays "none".
        if (Due(outcomeAt, t)) trace::Emit("outcome", {{"result", outcome}, {"score", score}, {"level", 3}});
        if (Due(quitAt, t)) Scenes::Quit();
    }

  private:
    // Takes the field by reference so it can switch it off, which makes every step fire once. The
    // 1e-6 slack absorbs float rounding: if the clock reads 0.59999996 at the frame meant to be
    // 0.6, the step still fires in that frame and not one later.
    static bool Due(float& at, float t) {
        if (at < 0 || t + 1e-6f < at) return false;
        at = -1;
        return true;
    }
};
RS_REGISTER_COMPONENT(SimStage)

Json StageScene(const Json& stageFields, bool withPlayer) {
    // Works on a copy because the caller's fields are const. With `{}` passed in, setting a key on
    // the empty value turns it into an object, so a stage with no script works too.
    Json stage = stageFields;
    stage["type"] = "SimStage";
    Json objs = Json::array({CameraObject(), {{"name", "Stage"}, {"components", {stage}}}});
    // 1.5 and -2.25 have exact binary forms, so the trace test can compare them with plain
    // equality.
    if (withPlayer) objs.push_back({{"name", "Boy"}, {"tag", "Player"}, {"position", {1.5, -2.25}}});
    return {{"objects", objs}};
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
    // At 60 frames a second the script fires at frames 12, 18, 24 and 36. The player's position is
    // traced each half second, so it lands between the analytics event at 0.4 s and the outcome at
    // 0.6 s, and again at 1.0 s.
    w.scenes().AddScene(
        "Stage",
        StageScene({{"writeAt", 0.2}, {"logAt", 0.3}, {"analyticsAt", 0.4}, {"outcomeAt", 0.6}}, true));
    // The run only gets a pointer to this stream, so it has to outlive the call.
    std::ostringstream traceText;
    SimOptions o;
    o.scene = "Stage";
    o.seconds = 1.2;
    o.traceOut = &traceText;
    SimResult r = RunSimulation(w, o);

    // Compares the whole list, so an extra event or a changed order fails as well as a missing
    // one. The checks below index into `r.events` by these positions.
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
    // 1.2 s at 60 frames a second is 72 frames.
    EXPECT_EQ(end["frames"], 72);
    EXPECT_NEAR(end["t"].get<double>(), 1.2, 1e-3);
    EXPECT_EQ(end["result"], "pass");
    EXPECT_EQ(end["score"], 300);
    EXPECT_EQ(end["shots"], 0);
    EXPECT_EQ(r.result, "pass");
    EXPECT_EQ(r.prefWrites, (std::vector<PrefWrite>{{"Score_Level3", 200}}));
    // Done while `data` is still in scope, so what is pending is written to the temporary folder.
    Analytics::Flush();

    // The trace text is the same events, one JSON object per line.
    std::istringstream lines(traceText.str());
    std::size_t n = 0;
    for (std::string line; std::getline(lines, line); ++n) {
        // Stops the test before `r.events[n]` could read past the end if the text has more lines
        // than there were events.
        ASSERT_LT(n, r.events.size());
        EXPECT_EQ(Json::parse(line), r.events[n]);
    }
    // The loop alone would accept a text that breaks off early; the count rules that out.
    EXPECT_EQ(n, r.events.size());
}

TEST(SimulationRun, NoBoyPositionsWithoutAPlayerAndTheRunEndsWhenTheGameQuits) {
    World w;
    w.scenes().AddScene("Stage", StageScene({{"quitAt", 0.75}}, false));
    SimOptions o;
    o.scene = "Stage";
    o.seconds = 5;
    SimResult r = RunSimulation(w, o);
    EXPECT_EQ(Types(r), (std::vector<std::string>{"scene_loaded", "quit", "end"}));
    EXPECT_TRUE(r.quit);
    // 0.75 s × 60 is frame 45, so the run ends on the very frame that asks to quit, long before
    // its 5 s limit.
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
    // Counted from the outcome, not from the start: 1.0 s + 0.5 s ends the run at 1.5 s, although
    // `seconds` would allow 30.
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
    // Two different failures are tried: here an input event the run cannot carry out, below a
    // scene that does not exist. Both leave by exception, and in both cases tracing must be off
    // again, or later tests would feed a dead observer.
    EXPECT_THROW(
        RunSimulation(w, o, InputTimeline::Parse(Json::parse(R"({"events":[{"t":0.1,"shot":[1,1]}]})"), "x")),
        SimError);
    EXPECT_FALSE(trace::Enabled());
    o.scene = "NoSuchScene";
    EXPECT_THROW(RunSimulation(w, o), ContentError);
    EXPECT_FALSE(trace::Enabled());
}

TEST(SimulationRun, DataDirKeepsSavedValuesInARealStoreAcrossRuns) {
    testing::TempDir dir;
    {
        // The inner scope destroys the world before the file is opened a second time.
        World w;
        w.scenes().AddScene("Stage", StageScene({{"writeAt", 0.1}}, false));
        SimOptions o;
        o.scene = "Stage";
        o.seconds = 0.5;
        o.prefs = SimOptions::Prefs::DataDir;
        o.dataDir = dir.path();
        RunSimulation(w, o);
    }
    prefs::OpenInMemory(); // let go of the file before reading it afresh
    // The data folder is process-wide state, so it is reset here to keep later tests out of this
    // temporary folder.
    paths::ClearDataDir();
    EXPECT_TRUE(std::filesystem::exists(dir / "progress.sqlite"));
    PreferenceStore reopened(dir / "progress.sqlite");
    // The fallback is 0, so 200 can only have come from the file.
    EXPECT_EQ(reopened.GetInt("Score_Level3", 0), 200);

    // The default is a fresh memory-only store for each run.
    World w;
    w.scenes().AddScene("Stage", StageScene({}, false));
    SimOptions o;
    o.scene = "Stage";
    o.seconds = 0.1;
    // Put into the store that is current before the run. The run swaps in an empty one, so the
    // read afterwards finds nothing and returns the fallback 0, not 100.
    prefs::SetInt("Score_Level3", 100);
    RunSimulation(w, o);
    EXPECT_EQ(prefs::GetInt("Score_Level3", 0), 0);
}

TEST(SimulationRun, ClickPressesAShownButtonThroughTheRealUi) {
    auto scene = [] {
        return testing::ClickScene({{"PlayButton", {-300, 100}, true}, {"HiddenButton", {300, 100}, false}});
    };
    // The counter is static and outlives every world, so it must be zeroed before counting.
    testing::ClickCounter::clicks = 0;
    World w;
    w.scenes().AddScene("Menu", scene());
    SimOptions o;
    o.scene = "Menu";
    o.seconds = 2;
    // Both clicks carry the same time on purpose: neither may be dropped or merged with the other,
    // hence two counts and two trace events.
    SimResult r = RunSimulation(
        w, o,
        InputTimeline::Parse(
            Json::parse(R"({"events":[{"t":0.5,"click":"PlayButton"},{"t":0.5,"click":"PlayButton"}]})"),
            "clicks"));
    EXPECT_EQ(testing::ClickCounter::clicks, 2);
    ASSERT_EQ(r.EventsOfType("ui_click").size(), 2u);
    EXPECT_EQ(r.EventsOfType("ui_click")[0]["name"], "PlayButton");

    // A second world keeps the first run's state out of the hidden button case. The count staying
    // at 2 shows that the refused click pressed nothing.
    World w2;
    w2.scenes().AddScene("Menu", scene());
    EXPECT_THROW(
        RunSimulation(
            w2, o,
            InputTimeline::Parse(Json::parse(R"({"events":[{"t":0.5,"click":"HiddenButton"}]})"), "clicks")),
        SimError);
    EXPECT_EQ(testing::ClickCounter::clicks, 2);
}

// ---- determinism: the same scene with the same input is the same run, frame for frame ----

/// A press pushes every body near the pointer away from it; Space turns gravity sideways.
class Pusher : public Behaviour {
  public:
    void Update() override {
        // Checked before the early return below, since Space comes in a frame without a pointer
        // press.
        if (Input::KeyPressed(Key::Space)) PhysicsWorld::Of(world()).SetGravity({3.0f, -9.81f});
        if (!Input::PointerPressedThisFrame()) return;
        const Vec2 at(Camera::ScreenToWorld(Vec3(Input::pointerPosition(), 0)));
        for (Rigidbody2D* b : world().FindComponents<Rigidbody2D>()) {
            // Points from the pointer to the body, so the push goes outwards. Dividing by `r`
            // makes its strength 6 at any distance: d = (1.2, 1.6) has r = 2 and gives an impulse
            // of (3.6, 4.8). The lower bound on `r` avoids dividing by zero when the pointer is on
            // the body's centre.
            const Vec2 d = b->position() - at;
            const float r = glm::length(d);
            if (b->type() == BodyType::Dynamic && r < 2.5f && r > 1e-3f)
                b->AddForce(d / r * 6.0f, ForceMode::Impulse);
        }
    }
};
RS_REGISTER_COMPONENT(Pusher)

const char* kPushes = R"({"events":[
    {"t":0.4,"pointer":"down","pos":[1150,250]},
    {"t":0.5,"pointer":"up","pos":[1150,250]},
    {"t":1.2,"key":"Space"},
    {"t":1.5,"pointer":"down","pos":[400,500]},
    {"t":1.6,"pointer":"up","pos":[400,500]},
    {"t":2.2,"pointer":"down","pos":[1200,150]},
    {"t":2.25,"pointer":"up","pos":[1200,150]}
]})";

/// Runs the tumbling sample plus a pusher for 4 s and hashes the world every 10 frames.
std::vector<std::uint64_t> Hashes(const std::string& timeline) {
    World w;
    w.scenes().AddScene(
        "Tumble", {{"include", {"samples/core_tumble"}},
                   {"objects", Json::array({{{"name", "Pusher"}, {"components", {{{"type", "Pusher"}}}}}})}});
    w.LoadSceneNow("Tumble");
    TimelinePlayer player(InputTimeline::Parse(Json::parse(timeline), "pushes"));
    std::vector<std::uint64_t> out;
    // Counting from 1 makes `frame / 60.0` the time at the end of the frame: the first press, at
    // 0.4 s, belongs to frame 24.
    for (int frame = 1; frame <= 240; ++frame) {
        w.Frame(player.Next(w, frame / 60.0));
        // Gives 24 hashes, where index i is the state after frame 10 × (i + 1).
        if (frame % 10 == 0) out.push_back(HashWorldState(w));
    }
    return out;
}

TEST(SimulationDeterminism, SameTimelineTwiceGivesTheSameRunFrameForFrame) {
    const auto a = Hashes(kPushes);
    const auto b = Hashes(kPushes);
    EXPECT_EQ(a, b);

    // Up to the nudged press (frame 90) nothing differs; after it the hash sees what a few
    // pixels of input changed. The bodies do move.
    std::string nudged = kPushes;
    // `find` returns the first match, which is the press at 1.5 s; the release at 1.6 s keeps its
    // old position. The 9 is the length of the text replaced.
    nudged.replace(nudged.find("[400,500]"), 9, "[404,500]");
    const auto c = Hashes(nudged);
    // Nine hashes cover frames 10 to 90. The last is taken in the frame of the nudged press itself
    // and is still equal.
    EXPECT_EQ(std::vector<std::uint64_t>(a.begin(), a.begin() + 9),
              std::vector<std::uint64_t>(c.begin(), c.begin() + 9));
    EXPECT_NE(a.back(), c.back());
    // Guards against a test that passes because input has no effect at all.
    EXPECT_NE(a.back(), Hashes(R"({"events":[]})").back());
    EXPECT_NE(a.front(), a.back());
}

TEST(SimulationDeterminism, RunSimulationGivesTheSameTraceAndEndTwice) {
    auto run = [] {
        World w;
        w.scenes().AddScene("Tumble", {{"include", {"samples/core_tumble"}},
                                       {"objects", Json::array({{{"name", "Pusher"},
                                                                 {"tag", "Player"},
                                                                 {"components", {{{"type", "Pusher"}}}}}})}});
        SimOptions o;
        o.scene = "Tumble";
        // Long enough for all of `kPushes`, whose last event is at 2.25 s.
        o.seconds = 3;
        SimResult r = RunSimulation(w, o, InputTimeline::Parse(Json::parse(kPushes), "pushes"));
        // The hash is taken here because the world is gone once the lambda returns. It covers the
        // final state, while the events cover the way there.
        return std::make_pair(r.events, HashWorldState(w));
    };
    const auto first = run();
    const auto second = run();
    EXPECT_EQ(first.first, second.first);
    EXPECT_EQ(first.second, second.second);
}

} // namespace
} // namespace rs
