// An aim in progress when the game stops listening: the pause (Escape or its button), the window
// losing the focus, or a dialog coming up. Whatever held it (the mouse, a finger, the keys), it
// ends there without a shot and its dots go; after the pause the next press starts afresh.
// Reached as a player reaches a level: from the main menu through the map.
#include "ScreenTestSupport.h"

#include "bow/Bow.h"
#include "engine/core/Object.h"
#include "engine/draw/Camera.h"

#include <functional>

namespace rs {
namespace {

using namespace rs::testing;

class AimAcrossThePauseTest : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // Level1: the boy stands on the ground, nothing happens. Level2: he drops onto spikes,
        // so that the level-failed dialog comes up two seconds later.
        AddLevelWith("Level1", {{{"template", "templates/boy"}, {"position", {3, -3.4}}}});
        AddLevelWith("Level2", {{{"template", "templates/boy"}, {"position", {3, -1}}},
                                {{"template", "templates/spikes"}, {"position", {3, -3.7}}}});
        shotSink_ = trace::AddSink([this](const Json& e) {
            if (e.value("type", "") == "shot") ++shots;
        });
    }
    void TearDown() override {
        trace::RemoveSink(shotSink_);
        ScreenTest::TearDown();
    }
    void AddLevelWith(const std::string& name, Json more) {
        Json objects = {{{"template", "templates/level/bow"}, {"position", {-7, -3}}},
                        {{"name", "Ground"},
                         {"tag", "ground"},
                         {"position", {0, -4.5}},
                         {"components", {{{"type", "BoxCollider2D"}, {"size", {40, 1}}}}}}};
        for (auto& o : more)
            objects.push_back(o);
        w.scenes().AddScene(
            name, {{"include", {"templates/level/base", "templates/level/ui"}}, {"objects", objects}});
    }
    static Vec2 Screen(Vec2 p) { return Vec2(Camera::WorldToScreen(Vec3(p, 0.0f))); }
    int Dots() {
        int shown = 0;
        for (const Ref<Object>& d : Bow::Instance->points())
            shown += d.get() && d->activeSelf() ? 1 : 0;
        return shown;
    }
    void Mouse(Vec2 at, bool held) {
        InputFrame f;
        f.pointer = at;
        f.pointerHeld = held;
        w.Frame(f);
    }
    void Finger(Vec2 at, TouchPhase phase, int id = 0) {
        InputFrame f;
        f.touches = {{id, at, phase}};
        w.Frame(f);
    }

    enum class Hold { Mouse, Finger, Keys };
    /// Starts an aim from the bow and holds it, with the dots shown.
    void StartAim(Hold h) {
        const Vec2 bow = Screen({-7, -3}), pull = Screen({-8, -3.5f});
        switch (h) {
        case Hold::Mouse:
            Mouse(bow, true);
            Mouse(pull, true);
            Mouse(pull, true);
            break;
        case Hold::Finger:
            Finger(bow, TouchPhase::Began);
            Finger(pull, TouchPhase::Moved);
            Finger(pull, TouchPhase::Stationary);
            break;
        case Hold::Keys:
            PressKey(Key::Up);
            break;
        }
        ASSERT_GT(Dots(), 0) << "the aim shows its dots";
    }
    /// One frame more of the aim held where it is, with these keys.
    void Held(Hold h, std::vector<Key> keys = {}) {
        InputFrame f;
        f.keysPressed = std::move(keys);
        if (h == Hold::Mouse) {
            f.pointer = Screen({-8, -3.5f});
            f.pointerHeld = true;
        }
        if (h == Hold::Finger) f.touches = {{0, Screen({-8, -3.5f}), TouchPhase::Stationary}};
        w.Frame(f);
    }
    /// Lets go of the aim: the release that would shoot.
    void LetGo(Hold h) {
        const Vec2 pull = Screen({-8, -3.5f});
        switch (h) {
        case Hold::Mouse:
            Mouse(pull, false);
            break;
        case Hold::Finger:
            Finger(pull, TouchPhase::Ended);
            break;
        case Hold::Keys:
            PressKey(Key::Space);
            break;
        }
        w.Step(1);
    }

    int shots = 0;

  private:
    int shotSink_ = 0;
};

TEST_F(AimAcrossThePauseTest, APauseOrTheFocusGoingEndsEveryAimWithoutAShot) {
    enum class Way { Escape, PauseButton, FocusLost };
    struct Case {
        const char* name;
        Hold hold;
        Way way;
    };
    const Case cases[] = {
        {"mouse, Escape", Hold::Mouse, Way::Escape},
        {"finger, Escape", Hold::Finger, Way::Escape},
        {"finger, the pause button clicked", Hold::Finger, Way::PauseButton},
        {"finger, focus lost", Hold::Finger, Way::FocusLost},
        {"keys, Escape", Hold::Keys, Way::Escape},
        {"keys, the pause button clicked", Hold::Keys, Way::PauseButton},
        {"keys, focus lost", Hold::Keys, Way::FocusLost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnterFromTheMenu("Level1");
        StartAim(c.hold);
        switch (c.way) {
        case Way::Escape:
            Held(c.hold, {Key::Escape});
            break;
        case Way::PauseButton:
            if (c.hold == Hold::Finger) {
                // A second finger taps it while the first still pulls.
                const Vec2 at = *ui::ScreenPointOf(w, "Pause");
                for (TouchPhase phase : {TouchPhase::Began, TouchPhase::Ended}) {
                    InputFrame f;
                    f.touches = {{0, Screen({-8, -3.5f}), TouchPhase::Stationary}, {1, at, phase}};
                    w.Frame(f);
                }
            } else {
                Click("Pause");
            }
            break;
        case Way::FocusLost: {
            // The window system cancels a finger that was down.
            InputFrame f;
            f.focusLost = true;
            if (c.hold == Hold::Finger) f.touches = {{0, Screen({-8, -3.5f}), TouchPhase::Canceled}};
            w.Frame(f);
            break;
        }
        }
        ASSERT_TRUE(w.paused());
        EXPECT_EQ(Dots(), 0) << "the pause takes the dots away";
        for (int i = 0; i < 30; ++i)
            Held(c.hold);
        // The player lets go during the pause, to reach Resume.
        if (c.hold != Hold::Keys) LetGo(c.hold);
        Click("Resume");
        ASSERT_FALSE(w.paused());
        // The next press: a tap anywhere, a click on the world, or Space.
        const Vec2 elsewhere = Screen({2, 2});
        if (c.hold == Hold::Finger) {
            Finger(elsewhere, TouchPhase::Began, 1);
            Finger(elsewhere, TouchPhase::Ended, 1);
        }
        if (c.hold == Hold::Mouse) {
            Mouse(elsewhere, true);
            Mouse(elsewhere, false);
        }
        if (c.hold == Hold::Keys) PressKey(Key::Space);
        w.Step(1);
        EXPECT_EQ(shots, 0) << "nothing the player held before the pause shoots after it";
        EXPECT_EQ(Dots(), 0);

        // A fresh aim after the pause works as ever.
        StartAim(c.hold);
        LetGo(c.hold);
        EXPECT_EQ(shots, 1);
        shots = 0;
    }
}

TEST_F(AimAcrossThePauseTest, ADialogComingUpEndsTheAimButTheBowStillShootsAfter) {
    for (const Hold hold : {Hold::Mouse, Hold::Finger, Hold::Keys}) {
        SCOPED_TRACE(static_cast<int>(hold));
        EnterFromTheMenu("Level2");
        w.Run(1.5f); // the boy has died on the spikes
        StartAim(hold);
        // Held until the level-failed dialog is up.
        for (int i = 0; i < 240 && !Shown("LevelFailedDialog"); ++i) {
            if (hold == Hold::Mouse) Mouse(Screen({-8, -3.5f}), true);
            if (hold == Hold::Finger) Finger(Screen({-8.2f, -3.6f}), TouchPhase::Moved);
            if (hold == Hold::Keys) w.Step(1);
        }
        ASSERT_TRUE(Shown("LevelFailedDialog"));
        w.Step(1);
        EXPECT_EQ(Dots(), 0) << "the dialog ends the aim";
        if (hold == Hold::Keys) {
            EXPECT_EQ(ui::FocusedButton(w), Find("LevelFailedDialog")->Find("Replay"))
                << "the keys are the dialog's, from its primary button";
            PressKey(Key::Up);
            EXPECT_EQ(ui::FocusedButton(w), Find("LevelFailedDialog")->Find("Replay"))
                << "Up stays on the highlighted Replay: nothing of the dialog is above it";
            continue;
        }
        if (hold == Hold::Finger) Finger(Screen({-8.4f, -3.7f}), TouchPhase::Moved);
        if (hold == Hold::Mouse) Mouse(Screen({-8.4f, -3.7f}), true);
        EXPECT_EQ(Dots(), 0) << "and its later moves aim nothing";
        LetGo(hold);
        EXPECT_EQ(shots, 0);
        StartAim(hold);
        LetGo(hold);
        EXPECT_EQ(shots, 1) << "a fresh pull beside the dialog shoots";
        shots = 0;
    }
}

} // namespace
} // namespace rs
