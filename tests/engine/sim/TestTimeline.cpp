// The input timeline: parsing (with messages that name the file and the event) and how its
// events turn into the per-frame input that behaviours read.
#include "engine/core/Content.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "engine/draw/Camera.h"
#include "engine/input/Input.h"
#include "engine/sim/Run.h"
#include "support/Scenes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace rs {
namespace {

/// Records what the input looked like to a behaviour in every frame.
class InputProbe : public Behaviour {
  public:
    // One frame's input. The touch and key lists are copied, so an entry keeps what its own frame
    // showed after the input moves on.
    struct Seen {
        double t;
        Vec2 pointer;
        bool held;
        bool pressed;
        bool released;
        std::vector<Touch> touches;
        std::vector<Key> keys;
    };
    // Static, so a test can read it without finding the probe in the scene. All worlds share it,
    // and RunProbe empties it before each run, so references into it last only until the next run.
    static inline std::vector<Seen> seen;
    void Update() override {
        const InputFrame& in = world().input();
        // The values follow the order of the fields in Seen. Both bools from Input are per-frame
        // edges, while `pointerHeld` is a state that lasts over frames.
        seen.push_back({world().timeExact(), in.pointer, in.pointerHeld, Input::PointerPressedThisFrame(),
                        Input::PointerReleasedThisFrame(), in.touches, in.keysPressed});
    }
};
RS_REGISTER_COMPONENT(InputProbe)

InputTimeline ParseText(const std::string& text) {
    // The second argument is the name that messages start with; the tests below look for
    // "input.json: " at the front.
    return InputTimeline::Parse(Json::parse(text), "input.json");
}

/// A scene with a camera at the origin (5 units half-height) and a probe; optionally a bow.
Json ProbeScene(bool withBow, Vec2 bowAt = {0, 0}) {
    // The camera is needed to turn world points into screen pixels for shots. The probe has no
    // settings, so its component entry holds just the type.
    Json objs = Json::array({
        testing::CameraObject(),
        {{"name", "Probe"}, {"components", {{{"type", "InputProbe"}}}}},
    });
    // Shots find their start by the tag "Bow", not by the name. Without this object a shot has
    // nowhere to press, which one test below relies on.
    if (withBow) objs.push_back({{"name", "Bow"}, {"tag", "Bow"}, {"position", {bowAt.x, bowAt.y}}});
    return {{"objects", objs}};
}

// Runs the timeline in the scene called "Probe", which the caller must have added to the world
// first. Errors from parsing and from the run both pass through to the caller, and frames recorded
// before a run error stay in `seen`.
SimResult RunProbe(World& w, const std::string& timeline, double seconds) {
    InputProbe::seen.clear();
    SimOptions o;
    o.scene = "Probe";
    o.seconds = seconds;
    return RunSimulation(w, o, ParseText(timeline));
}

TEST(SimulationTimeline, ParsesEveryKindOfEvent) {
    InputTimeline tl = ParseText(R"({"events":[
        {"t":0.5,"pointer":"down","pos":[100,200]},
        {"t":0.6,"pointer":"move","pos":[110,210]},
        {"t":0.7,"pointer":"up","pos":[120,220]},
        {"t":1.0,"touch":"began","id":2,"pos":[5,6]},
        {"t":1.1,"touch":"ended","id":2},
        {"t":1.5,"key":"F11"},
        {"t":2.0,"click":"NextButton"},
        {"t":3.0,"shot":[-200,-50],"hold":0.4},
        {"t":4.0,"shot":[10,20]}
    ]})");
    // Stops the test here on a wrong count, since the lines below index into the list.
    ASSERT_EQ(tl.events.size(), 9u);
    EXPECT_TRUE(tl.warnings.empty());
    EXPECT_EQ(tl.events[0].kind, SimEvent::Kind::Pointer);
    EXPECT_EQ(tl.events[2].pointer, SimEvent::PointerAction::Up);
    EXPECT_EQ(tl.events[2].pos, Vec2(120, 220));
    EXPECT_EQ(tl.events[3].phase, TouchPhase::Began);
    EXPECT_EQ(tl.events[3].touchId, 2);
    // An ended touch may leave out its position, unlike a began touch, which is rejected without
    // one.
    EXPECT_FALSE(tl.events[4].hasPos);
    EXPECT_EQ(tl.events[5].key, Key::F11);
    EXPECT_EQ(tl.events[6].target, "NextButton");
    // A shot's coordinates land in `point`, apart from the `pos` that pointer and touch events
    // use.
    EXPECT_EQ(tl.events[7].point, Vec2(-200, -50));
    EXPECT_FLOAT_EQ(tl.events[7].hold, 0.4f);
    // In the file a shot's "t" is the release, but the event stores the start of the drag: 3.0 -
    // 0.4 = 2.6. The tolerance is there because `hold` is a float, so the difference is not
    // exactly 2.6.
    EXPECT_NEAR(tl.events[7].t, 2.6, 1e-6);    // the drag starts `hold` before the release
    EXPECT_FLOAT_EQ(tl.events[8].hold, 0.25f); // the default drag time
    // The last shot starts at 4.0 - 0.25 = 3.75, yet the timeline ends at its release, so the end
    // time has to include the hold.
    EXPECT_DOUBLE_EQ(tl.EndTime(), 4.0);

    // Written back out, it reads the same.
    InputTimeline again = InputTimeline::Parse(tl.ToJson(), "again");
    // Writing has to turn a shot's start back into its release time. If 2.6 were written as "t",
    // reading it again would take off the hold a second time and give 2.2.
    ASSERT_EQ(again.events.size(), tl.events.size());
    for (std::size_t i = 0; i < tl.events.size(); ++i) {
        EXPECT_EQ(again.events[i].kind, tl.events[i].kind) << i;
        EXPECT_DOUBLE_EQ(again.events[i].t, tl.events[i].t) << i;
        EXPECT_EQ(again.events[i].pos, tl.events[i].pos) << i;
        EXPECT_EQ(again.events[i].point, tl.events[i].point) << i;
    }
}

TEST(SimulationTimeline, BadEventsAreNamedByFileEventAndField) {
    // `events` is the bare array, and `message` is a part of the expected text, so a case can
    // check just the words that matter to it.
    struct Case {
        const char* events;
        const char* message;
    };
    // Each case is valid JSON with one thing wrong in it, so the failure comes from the timeline's
    // own checks. Where a good event comes first or the bad one is second, the expected index
    // shows that counting starts at 0.
    const Case cases[] = {
        {R"([{"pointer":"down","pos":[1,2]}])",
         "input.json: events[0]: field \"t\": expected a time in seconds"},
        {R"([{"t":-1,"key":"Escape"}])", "events[0]: field \"t\""},
        {R"([{"t":"soon","key":"Escape"}])", "events[0]: field \"t\""},
        {R"([{"t":0,"key":"Escape"},{"t":1}])", "events[1]: expected exactly one of \"pointer\""},
        {R"([{"t":1,"key":"Escape","click":"A"}])", "expected exactly one of"},
        {R"([{"t":1,"pointer":"press","pos":[1,2]}])",
         "field \"pointer\": expected \"down\", \"move\" or \"up\""},
        {R"([{"t":1,"pointer":"down"}])", "field \"pos\" is missing"},
        {R"([{"t":1,"pointer":"down","pos":[1]}])", "field \"pos\": expected [x, y]"},
        {R"([{"t":1,"pointer":"down","pos":["a","b"]}])", "field \"pos\": expected [x, y]"},
        {R"([{"t":1,"touch":"pressed","pos":[1,2]}])", "field \"touch\": expected \"began\""},
        {R"([{"t":1,"touch":"began"}])", "field \"pos\" is missing"},
        {R"([{"t":1,"touch":"began","id":-1,"pos":[1,2]}])", "field \"id\""},
        {R"([{"t":1,"key":"Esc"}])", "field \"key\": unknown key \"Esc\""},
        {R"([{"t":1,"click":""}])", "field \"click\""},
        {R"([{"t":1,"shot":[1,2],"hold":-0.1}])", "field \"hold\""},
        {R"([{"t":1,"shot":[1,2],"speed":3}])", "events[0]: unknown field \"speed\""},
        {R"([{"t":1,"key":"Escape"}, 7])", "events[1]: an event must be a JSON object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.events);
        try {
            ParseText(std::string(R"({"events":)") + c.events + "}");
            // Reached only if Parse returns, which means the bad event was let through.
            ADD_FAILURE() << "accepted";
        } catch (const ContentError& e) {
            // The fragment may stand anywhere in the message, but the file name must open it:
            // rfind with position 0 can match only at the very start.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).rfind("input.json: ", 0), 0u) << e.what();
        }
    }
    // The top level has to be an object with an "events" field; a misspelt key is an error and not
    // an empty timeline.
    EXPECT_THROW(ParseText(R"({"evnts":[]})"), ContentError);
    EXPECT_THROW(ParseText(R"([])"), ContentError);
}

TEST(SimulationTimeline, EventsOutOfTimeOrderRunInTimeOrderWithAWarning) {
    InputTimeline tl = ParseText(R"({"events":[
        {"t":2.0,"key":"Escape"},
        {"t":1.0,"key":"Enter"},
        {"t":1.0,"key":"Space"},
        {"t":3.0,"key":"Tab"}
    ]})");
    // Enter and Space both get a warning. Space has the same time as Enter just before it, so the
    // comparison that gives two is with the latest time so far, 2.0. Tab at 3.0 gets none.
    ASSERT_EQ(tl.warnings.size(), 2u);
    EXPECT_EQ(
        tl.warnings[0],
        "input.json: events[1]: \"t\" 1 is earlier than the event before it (2); events run in time order");
    // Running order is Enter, Space, Escape, Tab: the two events at 1.0 move ahead of the one at
    // 2.0.
    ASSERT_EQ(tl.events.size(), 4u);
    // Stable: equal times keep their file order.
    EXPECT_EQ(tl.events[0].key, Key::Enter);
    EXPECT_EQ(tl.events[1].key, Key::Space);
    EXPECT_EQ(tl.events[2].key, Key::Escape);
    EXPECT_EQ(tl.events[3].key, Key::Tab);
}

TEST(SimulationTimeline, LoadNamesTheFileWhenItIsMissingOrNotJson) {
    EXPECT_THROW(InputTimeline::Load("/nonexistent/input.json"), ContentError);
    const testing::TempDir dir("ropeshot-timeline");
    const auto file = dir / "bad.json";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // Load opens the file. The text breaks off inside an object to make it invalid JSON.
    std::ofstream(file) << "{\"events\": [ {\"t\": 1, ";
    try {
        InputTimeline::Load(file);
        ADD_FAILURE() << "accepted";
    } catch (const ContentError& e) {
        // The message must carry the whole path and not just "bad.json", so the check uses the
        // path that was passed in.
        EXPECT_NE(std::string(e.what()).find(file.string() + ": not valid JSON"), std::string::npos)
            << e.what();
    }
}

TEST(SimulationTimeline, PressAndReleaseInOneInstantAreSeenInTwoFrames) {
    World w;
    w.scenes().AddScene("Probe", ProbeScene(false));
    // The run goes on to 1.1 s, past the key at 1.0, so that a key wrongly kept down in later
    // frames would be counted too.
    RunProbe(w, R"({"events":[
        {"t":0.5,"pointer":"down","pos":[300,400]},
        {"t":0.5,"pointer":"up","pos":[310,400]},
        {"t":1.0,"key":"Escape"}
    ]})",
             1.1);
    const auto& s = InputProbe::seen;
    int presses = 0, releases = 0;
    std::size_t pressFrame = 0, releaseFrame = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i].pressed) presses++, pressFrame = i;
        if (s[i].released) releases++, releaseFrame = i;
    }
    // Both counts must be exactly one, or the frame numbers kept above would be those of the last
    // match or just the initial 0.
    ASSERT_EQ(presses, 1);
    ASSERT_EQ(releases, 1);
    // Both events have t = 0.5, but the release is put off by one frame. In a single frame a
    // behaviour would see the press and the release at one pointer position, and lose the press
    // point at x = 300.
    EXPECT_EQ(releaseFrame, pressFrame + 1);
    // Frame at t = 0.5 (frame 30) sees the press at the press position.
    EXPECT_NEAR(s[pressFrame].t, 0.5, 1e-6);
    EXPECT_EQ(s[pressFrame].pointer, Vec2(300, 400));
    EXPECT_EQ(s[releaseFrame].pointer, Vec2(310, 400));
    // A key is pressed in exactly one frame.
    int keyFrames = 0;
    for (auto& f : s)
        keyFrames += f.keys.empty() ? 0 : 1;
    EXPECT_EQ(keyFrames, 1);
}

TEST(SimulationTimeline, TouchesKeepTheirFingerAndGoStationaryBetweenEvents) {
    World w;
    w.scenes().AddScene("Probe", ProbeScene(false));
    RunProbe(w, R"({"events":[
        {"t":0.1,"touch":"began","id":0,"pos":[10,10]},
        {"t":0.1,"touch":"began","id":1,"pos":[50,50]},
        {"t":0.2,"touch":"moved","id":0,"pos":[20,10]},
        {"t":0.3,"touch":"ended","id":0},
        {"t":0.3,"touch":"canceled","id":1,"pos":[55,50]}
    ]})",
             0.4);
    // Finds a frame by its time, with a small tolerance because frame times are computed. It
    // throws when there is none, as it has no frame to return a reference to.
    auto at = [&](double t) -> const InputProbe::Seen& {
        for (auto& f : InputProbe::seen)
            if (std::abs(f.t - t) < 1e-6) return f;
        throw std::runtime_error("no frame at that time");
    };
    // Frames are 1/60 s apart, so the events at 0.1, 0.2 and 0.3 s fall on frames 6, 12 and 18.
    auto frame = [](int n) { return n / 60.0; };
    ASSERT_EQ(at(frame(6)).touches.size(), 2u);
    EXPECT_EQ(at(frame(6)).touches[0].phase, TouchPhase::Began);
    EXPECT_EQ(at(frame(6)).touches[1].fingerId, 1);
    // No event falls on frame 7, yet the finger is still listed: a touch stays down until it is
    // ended or canceled.
    EXPECT_EQ(at(frame(7)).touches[0].phase, TouchPhase::Stationary);
    EXPECT_EQ(at(frame(12)).touches[0].phase, TouchPhase::Moved);
    EXPECT_EQ(at(frame(12)).touches[0].position, Vec2(20, 10));
    EXPECT_EQ(at(frame(18)).touches[0].phase, TouchPhase::Ended);
    EXPECT_EQ(at(frame(18)).touches[0].position, Vec2(20, 10)); // ends where it last was
    // Canceled brings its own position here, so finger 1 is reported at that point and not at (50,
    // 50), where it began.
    EXPECT_EQ(at(frame(18)).touches[1].phase, TouchPhase::Canceled);
    EXPECT_EQ(at(frame(18)).touches[1].position, Vec2(55, 50));
    // A finger is listed with its final phase in one frame, 18, and is gone in the next.
    EXPECT_TRUE(at(frame(19)).touches.empty());
    EXPECT_FALSE(at(frame(12)).held); // touches do not fake the pointer
}

TEST(SimulationTimeline, TouchEventsForFingersThatAreNotDownAreErrors) {
    World w;
    w.scenes().AddScene("Probe", ProbeScene(false));
    // The event is well formed by itself; what is wrong is that finger 3 never began. That shows
    // up as a SimError, where a malformed field gives a ContentError.
    EXPECT_THROW(RunProbe(w, R"({"events":[{"t":0.1,"touch":"moved","id":3,"pos":[1,1]}]})", 0.5), SimError);
    // A new world, because the run in the first one was cut short by the exception.
    World w2;
    w2.scenes().AddScene("Probe", ProbeScene(false));
    try {
        // Neither event gives an "id", and the message speaks of touch 0, so a missing id means
        // finger 0 and the two clash.
        RunProbe(
            w2, R"({"events":[{"t":0.1,"touch":"began","pos":[1,1]},{"t":0.2,"touch":"began","pos":[2,2]}]})",
            0.5);
        ADD_FAILURE() << "accepted";
    } catch (const SimError& e) {
        EXPECT_NE(std::string(e.what()).find("events[1]: touch 0 began while that finger is already down"),
                  std::string::npos)
            << e.what();
    }
}

TEST(SimulationTimeline, ShotPressesOnTheBowDragsAndReleasesAfterTheHold) {
    World w;
    // At 1080 / 10 = 108 pixels per unit, the bow at (-4, -1) is on screen at (960 - 432, 540 -
    // 108) = (528, 432). The release point is 1.1111 units left and 0.5556 below it, which gives
    // 120 and 60 pixels. Screen y grows upwards, as world y does.
    w.scenes().AddScene("Probe", ProbeScene(true, {-4.0f, -1.0f}));
    // Released at the world point 120 px left of and 60 px below the bow, at t = 1.5.
    RunProbe(w, R"({"events":[{"t":1.5,"shot":[-5.1111111,-1.5555556],"hold":0.5}]})", 2.0);
    // The camera shows 10 units over 1080 pixels, centred on the origin.
    const Vec2 bowScreen(960.0f - 4.0f * 108.0f, 540.0f - 1.0f * 108.0f);
    const auto& s = InputProbe::seen;
    std::vector<InputProbe::Seen> heldFrames;
    // These point into the recorded frames, which stay put until the next RunProbe. Null
    // afterwards means that no such frame was seen.
    const InputProbe::Seen* press = nullptr;
    const InputProbe::Seen* release = nullptr;
    for (auto& f : s) {
        if (f.pressed) press = &f;
        if (f.released) release = &f;
        if (f.held) heldFrames.push_back(f);
    }
    ASSERT_TRUE(press && release);
    // The press comes one hold before the release: 1.5 - 0.5 = 1.0.
    EXPECT_NEAR(press->t, 1.0, 1e-6);
    EXPECT_NEAR(press->pointer.x, bowScreen.x, 1e-3);
    EXPECT_NEAR(press->pointer.y, bowScreen.y, 1e-3);
    EXPECT_NEAR(release->t, 1.5, 1e-6);
    EXPECT_NEAR(release->pointer.x, bowScreen.x - 120, 1e-3);
    EXPECT_NEAR(release->pointer.y, bowScreen.y - 60, 1e-3);
    // Held for 0.5 s of 1/60 s frames, moving a constant step along the pull.
    ASSERT_EQ(heldFrames.size(), 30u);
    // The pull of (-120, -60) pixels over 30 frames gives (-4, -2) per frame. Starting at 1 leaves
    // each frame one before it to compare with.
    for (std::size_t i = 1; i < heldFrames.size(); ++i) {
        EXPECT_NEAR(heldFrames[i].pointer.x - heldFrames[i - 1].pointer.x, -4.0f, 1e-3) << i;
        EXPECT_NEAR(heldFrames[i].pointer.y - heldFrames[i - 1].pointer.y, -2.0f, 1e-3) << i;
    }
}

TEST(SimulationTimeline, SecondShotAtTheSameTimeWaitsForTheFirstRelease) {
    World w;
    w.scenes().AddScene("Probe", ProbeScene(true));
    // Each shot alone would start its drag at 0.5 - 0.2 = 0.3, so the two overlap fully. There is
    // one pointer, so the second drag must be put off; the run lasts 2.0 s to leave room for it.
    RunProbe(w, R"({"events":[{"t":0.5,"shot":[-100,0],"hold":0.2},{"t":0.5,"shot":[0,-100],"hold":0.2}]})",
             2.0);
    std::vector<double> presses, releases;
    for (auto& f : InputProbe::seen) {
        if (f.pressed) presses.push_back(f.t);
        if (f.released) releases.push_back(f.t);
    }
    ASSERT_EQ(presses.size(), 2u);
    ASSERT_EQ(releases.size(), 2u);
    // Strictly later: the second press may not share a frame with the first release.
    EXPECT_GT(presses[1], releases[0]);
}

TEST(SimulationTimeline, ShotWithoutABowNamesTheEvent) {
    World w;
    w.scenes().AddScene("Probe", ProbeScene(false));
    try {
        // The key event comes first so that the shot has index 1, which shows that the message
        // names the event that failed and not just the first.
        RunProbe(w, R"({"events":[{"t":0,"key":"Tab"},{"t":0.5,"shot":[-100,0]}]})", 1.0);
        ADD_FAILURE() << "accepted";
    } catch (const SimError& e) {
        EXPECT_EQ(std::string(e.what()), "events[1]: shot: no active object tagged \"Bow\" in the scene");
    }
}

TEST(SimulationTimeline, ClickGoesThroughTheUiHookAndNamesMissingObjects) {
    {
        // This world sets no `uiScreenPointOf` hook, so the click cannot be turned into a screen
        // point and the run must stop with an error.
        World w;
        w.scenes().AddScene("Probe", ProbeScene(false));
        try {
            RunProbe(w, R"({"events":[{"t":0.5,"click":"PlayButton"}]})", 1.0);
            ADD_FAILURE() << "accepted";
        } catch (const SimError& e) {
            EXPECT_NE(std::string(e.what()).find("events[0]: click \"PlayButton\""), std::string::npos)
                << e.what();
        }
    }
    {
        World w;
        w.scenes().AddScene("Probe", ProbeScene(false));
        // The hook maps an object's name to the pixel to click, or to nothing when no such object
        // can be clicked.
        w.hooks.uiScreenPointOf = [](World&, const std::string& name) -> std::optional<Vec2> {
            if (name == "PlayButton") return Vec2(800, 300);
            return std::nullopt;
        };
        RunProbe(w, R"({"events":[{"t":0.5,"click":"PlayButton"}]})", 1.0);
        // Holds copies of the times and positions, so the second run below can clear `seen`
        // without harm.
        std::vector<std::pair<double, Vec2>> presses, releases;
        for (auto& f : InputProbe::seen) {
            if (f.pressed) presses.emplace_back(f.t, f.pointer);
            if (f.released) releases.emplace_back(f.t, f.pointer);
        }
        ASSERT_EQ(presses.size(), 1u);
        ASSERT_EQ(releases.size(), 1u);
        EXPECT_EQ(presses[0].second, Vec2(800, 300));
        EXPECT_EQ(releases[0].second, Vec2(800, 300));
        // A click has one time in the file but takes two frames, press then release, both at the
        // point the hook gave.
        EXPECT_NEAR(releases[0].first - presses[0].first, 1.0 / 60.0, 1e-6);

        try {
            // The hook is still set but knows no "QuitButton", so its empty answer must become an
            // error that names the object.
            RunProbe(w, R"({"events":[{"t":0.5,"click":"QuitButton"}]})", 1.0);
            ADD_FAILURE() << "accepted";
        } catch (const SimError& e) {
            EXPECT_NE(std::string(e.what()).find(
                          "click \"QuitButton\": no clickable UI object of that name is shown"),
                      std::string::npos)
                << e.what();
        }
    }
}

} // namespace
} // namespace rs
