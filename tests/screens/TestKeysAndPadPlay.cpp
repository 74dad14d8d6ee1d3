// A player without a mouse: the keyboard alone, or a game controller alone (its pad gives the
// arrows, A is Space, B and Start are Escape, Back is Tab). From the main menu through the map to
// a level, and on by every route that starts a level (Next, Replay, Retry from the pause, the
// hint button), each level must start with the bow in charge of the keys, and each must be passed.
#include "ScreenTestSupport.h"

#include "bow/Bow.h"
#include "engine/core/Object.h"

#include <functional>

namespace rs {
namespace {

using namespace rs::testing;

class KeysAndPadPlayTest : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        AddWalkLevel("Level1");
        AddWalkLevel("Level2");
        shotSink_ = trace::AddSink([this](const Json& e) {
            if (e.value("type", "") == "shot") ++shots;
        });
    }
    void TearDown() override {
        trace::RemoveSink(shotSink_);
        ScreenTest::TearDown();
    }
    /// The real bow and buttons; the boy lands on the ground and walks to the goal, which
    /// gives the player two seconds to shoot.
    void AddWalkLevel(const std::string& name) {
        w.scenes().AddScene(name, {{"include", {"templates/level/base", "templates/level/ui"}},
                                   {"objects",
                                    {{{"template", "templates/level/bow"}, {"position", {-7, -3}}},
                                     {{"name", "Ground"},
                                      {"tag", "ground"},
                                      {"position", {0, -4.5}},
                                      {"components", {{{"type", "BoxCollider2D"}, {"size", {40, 1}}}}}},
                                     {{"template", "templates/boy"}, {"position", {0, -3.4}}},
                                     {{"template", "templates/goal"}, {"position", {7.5, -3.2}}}}}});
    }
    bool RunUntil(const std::function<bool()>& pred, float seconds) {
        for (float t = 0; t < seconds; t += w.options().fixedFrameTime) {
            if (pred()) return true;
            w.Step(1);
        }
        return pred();
    }
    std::string Ring() {
        const Object* o = ui::FocusedButton(w);
        return o ? o->name : "";
    }
    /// The ring moved onto the named button the way this player can: Tab (Back on a pad)
    /// through the buttons, or inside a dialog the arrows.
    void RingTo(const std::string& name, bool arrows) {
        for (int i = 0; i < 400 && Ring() != name; ++i) {
            if (!arrows) {
                PressKey(Key::Tab);
                continue;
            }
            // The arrows, each way in turn, until the ring stands on it.
            const Key ways[] = {Key::Right, Key::Left, Key::Down, Key::Up};
            PressKey(ways[(i / 3) % 4]);
        }
        ASSERT_EQ(Ring(), name);
    }
    int shots = 0;
    int shotSink_ = 0;

    /// Presses the button with the ring: Enter on a keyboard, A on a pad.
    void Press(bool pad) { PressKey(pad ? Key::Space : Key::Enter); }

    /// In a level just started: a key aim and Space shoot an arrow, and nothing else happens;
    /// then the boy walks into the goal and the level-passed dialog comes up with its ring.
    void ShootAndPass(const std::string& level) {
        ASSERT_EQ(w.activeSceneName(), level);
        ASSERT_TRUE(Bow::Instance);
        EXPECT_EQ(Ring(), "") << "a level starts with the bow in charge, no ring";
        const int before = shots;
        scenesLoaded.clear();
        PressKey(Key::Up);
        PressKey(Key::Up);
        EXPECT_EQ(Ring(), "") << "Up turns the bow";
        PressKey(Key::Space);
        w.Step(1);
        EXPECT_EQ(shots, before + 1) << "Space shoots";
        EXPECT_TRUE(scenesLoaded.empty()) << "and restarts nothing";
        ASSERT_EQ(Bow::Instance->GetRemainingShootCount(), 4);
        ASSERT_TRUE(RunUntil([&] { return Shown("LevelPassedDialog"); }, 8.0f)) << level << " never passed";
        w.Step(1);
        EXPECT_EQ(Ring(), "Next") << "the dialog comes up with the ring on its primary button";
    }
};

TEST_F(KeysAndPadPlayTest, FromTheMainMenuThroughEveryRouteIntoALevelTheBowHasTheKeys) {
    for (const bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "a game controller alone" : "the keyboard alone");
        scenesLoaded.clear();
        LoadNow("MainMenu");
        // The map: the ring onto its button, then onto the first level's.
        RingTo("LevelMapButton", false);
        Press(pad);
        ASSERT_TRUE(RunUntil([&] { return w.activeSceneName() == "LevelMap"; }, 10.0f));
        w.Step(1);
        RingTo("LevelButton1", false);
        Press(pad);
        w.Step(1);
        ShootAndPass("Level1");

        // Next, from the ring the dialog came up with.
        Press(pad);
        w.Step(1);
        ShootAndPass("Level2");

        // Replay from the level-passed dialog.
        RingTo("Replay", true);
        Press(pad);
        w.Step(1);
        ShootAndPass("Level2");

        // Retry from the pause: Escape (B on a pad) brings the pause up with its ring on Resume.
        RingTo("Replay", true);
        Press(pad);
        w.Step(1);
        ASSERT_EQ(w.activeSceneName(), "Level2");
        PressKey(Key::Escape);
        ASSERT_TRUE(w.paused());
        w.Step(1);
        EXPECT_EQ(Ring(), "Resume");
        RingTo("Retry", true);
        Press(pad);
        w.Step(1);
        EXPECT_FALSE(w.paused());
        ShootAndPass("Level2");

        // The hint button, in the level's own row of buttons: Tab (Back) reaches it.
        RingTo("Replay", true);
        Press(pad);
        w.Step(1);
        RingTo("Hint", false);
        Press(pad);
        w.Step(1);
        ShootAndPass("Level2");
    }
}

} // namespace
} // namespace rs
