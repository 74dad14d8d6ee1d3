// The lifecycle and the order of one frame, told by a behaviour that records every hook.
#include "engine/core/Content.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "engine/physics/Physics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace rs {
namespace {

// Drives a World frame by frame and checks the exact sequence of hooks its objects receive. Each
// test builds a scene from JSON with recorder components, loads it, steps the world and compares
// the "label.hook" entries written since the last look. The log is static, so entries from
// different objects land in one list and their relative order can be checked. Tests that must act
// in the middle of a frame do so through the static callback, which runs inside the hook being
// recorded.
class LifeRecorder : public Behaviour {
  public:
    std::string label = "?";
    // Mutes only the update entries; a muted recorder still logs its other hooks, timed calls and
    // routines.
    bool recordUpdates = true;
    static void Describe(TypeBuilder<LifeRecorder>& t) {
        t.field("label", &LifeRecorder::label).field("recordUpdates", &LifeRecorder::recordUpdates);
    }

    static inline std::vector<std::string> log;
    /// Lets a test act from inside a hook: (recorder, hook name).
    static inline std::function<void(LifeRecorder&, const std::string&)> onHook;

    void OnCreate() override { Record("create"); }
    void Start() override { Record("start"); }
    void Update() override {
        if (recordUpdates) Record("update");
    }
    // Entries mix two names: the recorder's label before the dot and the other object's scene name
    // after the colon, as in "ball.touch:Ground".
    void OnTouchBegin(const Contact& c) override { Record("touch:" + c.otherObject->name); }
    void OnTouchEnd(const Contact& c) override { Record("untouch:" + c.otherObject->name); }
    void OnTriggerEnter(const Contact& c) override { Record("trigger:" + c.otherObject->name); }
    void OnDestroy() override { Record("destroy"); }
    void Ping() { Record("ping"); }
    void Pong() { Record("pong"); }
    // The text is taken by value because the coroutine resumes after the caller's argument is
    // gone; a reference would dangle by then.
    Routine Waits(float seconds, std::string what) {
        co_await WaitSeconds{seconds};
        Record(what);
    }
    // Never finishes by itself. It waits before it records, so starting it adds no entry at that
    // moment.
    Routine EveryFrame() {
        for (;;) {
            co_await NextFrame{};
            Record("routine");
        }
    }

  private:
    void Record(const std::string& hook) {
        // The entry goes in before the callback runs, so whatever the callback sets off is logged
        // after the hook that caused it.
        log.push_back(label + "." + hook);
        if (onHook) onHook(*this, hook);
    }
};
RS_REGISTER_COMPONENT(LifeRecorder)

class LifecycleTest : public ::testing::Test {
  protected:
    // The log and the callback are static and outlive a test, so leftovers of the previous one
    // would otherwise show up in the next.
    void SetUp() override {
        LifeRecorder::log.clear();
        LifeRecorder::onHook = nullptr;
    }
    // The callbacks capture a test body's locals by reference and must not stay set once that test
    // is over.
    void TearDown() override { LifeRecorder::onHook = nullptr; }

    static Json Recorder(const std::string& label, bool updates = true) {
        // The keys must match the names given in Describe, and the type the registered class name.
        return {{"type", "LifeRecorder"}, {"label", label}, {"recordUpdates", updates}};
    }
    // Hands over the entries and leaves the log empty, so each check covers only what happened
    // since the previous call. A bare call discards them.
    static std::vector<std::string> Take() { return std::exchange(LifeRecorder::log, {}); }
};

TEST_F(LifecycleTest, CreateAtLoadThenStartsThenUpdatesInCreationOrder) {
    World w;
    w.scenes().AddScene("S",
                        {{"objects", Json::array({
                                         {{"name", "A"}, {"components", {Recorder("a")}}},
                                         {{"name", "B"},
                                          {"components", {Recorder("b")}},
                                          {"children", {{{"name", "C"}, {"components", {Recorder("c")}}}}}},
                                     })}});
    w.LoadSceneNow("S");
    EXPECT_EQ(Take(), (std::vector<std::string>{"a.create", "b.create", "c.create"}));
    // All three starts come before the first update, rather than each object starting and updating
    // in turn.
    w.Step(1);
    EXPECT_EQ(Take(), (std::vector<std::string>{"a.start", "b.start", "c.start", "a.update", "b.update",
                                                "c.update"}));
    w.Step(1);
    EXPECT_EQ(Take(), (std::vector<std::string>{"a.update", "b.update", "c.update"}));
}

TEST_F(LifecycleTest, OneFrameRunsContactsThenUpdatesThenRoutinesThenDestruction) {
    World w;
    // A ball dropped just above the ground.
    w.scenes().AddScene(
        "S", {{"objects",
               Json::array({
                   {{"name", "Ground"},
                    {"position", {0, -0.5}},
                    {"components", {{{"type", "BoxCollider2D"}, {"size", {10, 1}}}, Recorder("ground")}}},
                   {{"name", "Ball"},
                    {"position", {0, 0.6}},
                    {"components",
                     {{{"type", "Rigidbody2D"}},
                      {{"type", "CircleCollider2D"}, {"radius", 0.25}},
                      Recorder("ball")}}},
                   {{"name", "Clock"}, {"components", {Recorder("clock", false)}}},
               })}});
    LifeRecorder::onHook = [&](LifeRecorder& r, const std::string& hook) {
        if (r.label == "clock" && hook == "start") r.StartRoutine(r.EveryFrame());
        if (r.label == "ball" && hook == "touch:Ground") {
            // Destroy only marks the ball here: its update in this frame still runs, and the
            // object goes after the routines.
            Destroy(&r.object());
            r.Invoke(&LifeRecorder::Ping, 0.0f); // never runs: the ball is gone first
        }
    };
    w.LoadSceneNow("S");
    Take();
    std::vector<std::string> frame;
    // Keeps only the log of the latest frame and stops at the one that destroys the ball, so the
    // test need not know how many frames the fall takes. The limit of 90 ends the loop if the ball
    // never lands, and the checks below then fail.
    for (int i = 0; i < 90 && std::find(frame.begin(), frame.end(), "ball.destroy") == frame.end(); ++i) {
        w.Step(1);
        frame = Take();
    }
    // Both sides hear of the touch, in either order, before any per-frame step.
    ASSERT_GE(frame.size(), 2u);
    std::vector<std::string> touches(frame.begin(), frame.begin() + 2);
    std::sort(touches.begin(), touches.end());
    EXPECT_EQ(touches, (std::vector<std::string>{"ball.touch:Ground", "ground.touch:Ball"}));
    const std::vector<std::string> rest(frame.begin() + 2, frame.end());
    // The ball still gets this frame's step; the touch ends as it goes, then it is destroyed.
    EXPECT_EQ(rest, (std::vector<std::string>{"ground.update", "ball.update", "clock.routine",
                                              "ground.untouch:Ball", "ball.destroy"}));
    // Three more frames show that nothing of the ball is left, neither an update nor its pending
    // ping, while the clock's routine goes on.
    w.Step(3);
    EXPECT_EQ(Take(), (std::vector<std::string>{"ground.update", "clock.routine", "ground.update",
                                                "clock.routine", "ground.update", "clock.routine"}));
}

TEST_F(LifecycleTest, RoutinesAndTimedCallsRunInTheOrderTheyWereScheduled) {
    World w;
    w.scenes().AddScene(
        "S", {{"objects", Json::array({{{"name", "A"}, {"components", {Recorder("a", false)}}}})}});
    LifeRecorder::onHook = [&](LifeRecorder& r, const std::string& hook) {
        if (hook != "start") return;
        // Ping, the routine and Pong all fall due at 0.1, and must run in this order even though
        // one is a coroutine and the others are timed calls.
        r.Invoke(&LifeRecorder::Ping, 0.1f);
        r.StartRoutine(r.Waits(0.1f, "waited"));
        r.Invoke(&LifeRecorder::Pong, 0.1f);
        // Scheduled last but due first: due time decides, and scheduling order only settles ties.
        r.Invoke(&LifeRecorder::Ping, 0.05f);
    };
    w.LoadSceneNow("S");
    Take();
    w.Step(1); // start
    EXPECT_EQ(Take(), (std::vector<std::string>{"a.start"}));
    w.Run(0.05f);
    EXPECT_EQ(Take(), (std::vector<std::string>{"a.ping"}));
    w.Run(0.05f);
    EXPECT_EQ(Take(), (std::vector<std::string>{"a.ping", "a.waited", "a.pong"}));
}

TEST_F(LifecycleTest, InactiveObjectsAreCreatedWhenFirstActiveAndStartOnlyWhileActive) {
    World w;
    w.scenes().AddTemplate("templates/test_dialog",
                           {{"name", "Dialog"}, {"components", {Recorder("dialog")}}});
    w.scenes().AddScene(
        "S", {{"objects", Json::array({
                              {{"name", "Hidden"},
                               {"active", false},
                               {"components", {Recorder("hidden")}},
                               {"children", {{{"name", "Kid"}, {"components", {Recorder("kid")}}}}}},
                              {{"name", "Shy"}, {"components", {Recorder("shy")}}},
                          })}});
    w.LoadSceneNow("S");
    // Kid is not switched off itself, but its inactive parent holds back its create hook too.
    EXPECT_EQ(Take(), (std::vector<std::string>{"shy.create"}));
    w.FindObject("Shy")->SetActive(false); // switched off before its first frame
    w.Step(3);
    // The start that Shy has not had yet is held over, not dropped; it comes once the object is
    // active again.
    EXPECT_EQ(Take(), std::vector<std::string>{});

    w.FindObject("Hidden")->SetActive(true);
    EXPECT_EQ(Take(), (std::vector<std::string>{"hidden.create", "kid.create"})); // at once, parent first
    w.Step(1);
    EXPECT_EQ(Take(), (std::vector<std::string>{"hidden.start", "kid.start", "hidden.update", "kid.update"}));

    // Shy was created before Hidden, yet its update comes last in the frame below.
    w.FindObject("Shy")->SetActive(true);
    w.Step(1);
    // First-frame steps come before every per-frame step.
    EXPECT_EQ(Take(), (std::vector<std::string>{"shy.start", "hidden.update", "kid.update", "shy.update"}));
    // Both are switched off so that only the dialog can write entries from here on.
    w.FindObject("Hidden")->SetActive(false);
    w.FindObject("Shy")->SetActive(false);

    // A dialog made from a template and hidden at once: created now, first frame when shown.
    Object* dialog =
        w.Instantiate(w.scenes().GetTemplate("templates/test_dialog"), std::nullopt, std::nullopt, nullptr);
    dialog->SetActive(false);
    EXPECT_EQ(Take(), (std::vector<std::string>{"dialog.create"}));
    w.Step(5);
    EXPECT_EQ(Take(), std::vector<std::string>{});
    dialog->SetActive(true);
    w.Step(1);
    EXPECT_EQ(Take(), (std::vector<std::string>{"dialog.start", "dialog.update"}));
    // Shown again later, it does not start or get created twice.
    dialog->SetActive(false);
    // Off and on again with no frame between: only an update may follow.
    dialog->SetActive(true);
    w.Step(1);
    EXPECT_EQ(Take(), (std::vector<std::string>{"dialog.update"}));
}

TEST_F(LifecycleTest, ChildrenGoWithTheirParentChildrenFirst) {
    World w;
    w.scenes().AddScene(
        "S", {{"objects",
               Json::array({{{"name", "P"},
                             {"components", {Recorder("p", false)}},
                             {"children", {{{"name", "K"}, {"components", {Recorder("k", false)}}}}}}})}});
    w.LoadSceneNow("S");
    w.Step(1);
    // Drops the create and start entries, leaving only the destruction to compare.
    Take();
    Ref<Object> kid = w.FindObject("K");
    // Only the parent is named; the child must go along with it, and its destroy hook must run
    // before the parent's.
    Destroy(w.FindObject("P"));
    EXPECT_TRUE(kid); // until the end of the frame
    w.Step(1);
    EXPECT_EQ(Take(), (std::vector<std::string>{"k.destroy", "p.destroy"}));
    // The handle was not touched by the test; it reads empty because its object is gone.
    EXPECT_FALSE(kid);
    EXPECT_TRUE(w.AllObjects().empty());
}

} // namespace
} // namespace rs
