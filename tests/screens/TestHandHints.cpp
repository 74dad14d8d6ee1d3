// The first-time hints a new player sees: on Level 1 a hand pulls away from the bow until the
// first arrow leaves, and the first stick a player meets gets a tapping hand until they tap,
// once for good.
#include "ScreenTestSupport.h"

#include "bow/Bow.h"
#include "engine/core/Object.h"
#include "engine/draw/Camera.h"
#include "screens/HandHints.h"

namespace rs {
namespace {

using namespace rs::testing;

class HandHintsTest : public ScreenTest {
  protected:
    // Extra objects are added after the bow and the ground. The bow's place at (-7, -3) is what
    // the hand's starting point is compared with.
    void AddHintedLevel(const std::string& name, Json extra = Json::array()) {
        Json objects = Json::array({{{"template", "templates/level/bow"}, {"position", {-7, -3}}},
                                    {{"name", "Ground"},
                                     {"tag", "ground"},
                                     {"position", {0, -4.5}},
                                     {"components", {{{"type", "BoxCollider2D"}, {"size", {40, 1}}}}}}});
        for (auto& o : extra)
            objects.push_back(o);
        w.scenes().AddScene(name, {{"include", {"templates/level/base"}}, {"objects", objects}});
    }
    // Needs a loaded level that contains a HandHints component; the lookup is not checked for
    // null.
    HandHints::Showing Showing() { return w.FindComponent<HandHints>()->showing(); }
    Object* Hand() { return Find("Hand"); }
    void Pointer(Vec2 screen, bool held) {
        InputFrame in;
        in.pointer = screen;
        in.pointerHeld = held;
        w.Frame(in);
    }
};

TEST_F(HandHintsTest, OnLevelOneTheHandPullsFromTheBowUntilTheFirstShot) {
    struct Case {
        const char* scene;
        bool hint;
    };
    for (const Case& c : {Case{"Level1", true}, Case{"Level2", false}}) {
        SCOPED_TRACE(c.scene);
        AddHintedLevel(c.scene);
        LoadNow(c.scene);
        w.Run(0.2f);
        if (!c.hint) {
            // Waits 2.2 s in all, far longer than the 0.2 s in which Level1 shows its hand, so a
            // late hint would be caught too.
            w.Run(2.0f);
            EXPECT_EQ(Showing(), HandHints::Showing::Nothing);
            // Passes both when the level has no hand at all and when it has one that is switched
            // off.
            EXPECT_FALSE(Find("Hand") && Find("Hand")->activeSelf());
            continue;
        }
        ASSERT_EQ(Showing(), HandHints::Showing::Aim);
        // A copy of the position, so it stays put as the hand moves on.
        const Vec3 pressed = Hand()->position();
        EXPECT_NEAR(pressed.x, -7.0f, 0.05f) << "it starts on the bow";
        w.Run(1.0f);
        EXPECT_LT(Hand()->position().x, pressed.x - 1.0f) << "and pulls away from it";
        EXPECT_LT(Hand()->position().y, pressed.y - 0.5f);
        // The player shoots: the hint is over for this attempt.
        const Vec2 bow = Vec2(Camera::WorldToScreen(Vec3(-7, -3, 0)));
        // The press alone must hide the hand, before any pull or shot.
        Pointer(bow, true);
        EXPECT_EQ(Showing(), HandHints::Showing::Nothing) << "it stands aside while the player drags";
        Pointer(bow + Vec2(-100, -60), true);
        Pointer(bow + Vec2(-100, -60), false);
        ASSERT_EQ(Bow::Instance->GetRemainingShootCount(), 4);
        // Leaves time for the hand to come back, which it must not do once an arrow has gone.
        w.Run(3.0f);
        EXPECT_EQ(Showing(), HandHints::Showing::Nothing);
        EXPECT_FALSE(Hand()->activeSelf());
    }
}

TEST_F(HandHintsTest, TheFirstStickGetsATappingHandUntilThePlayerTapsOnceForGood) {
    const Json stick = {{"template", "templates/stick"}, {"name", "Stick"}, {"position", {2, 0}}};
    AddHintedLevel("Level13", Json::array({stick}));
    LoadNow("Level13");
    w.Run(0.5f);
    ASSERT_EQ(Showing(), HandHints::Showing::Tap);
    EXPECT_NEAR(Hand()->position().x, 2.0f, 0.05f) << "on the stick";
    // Showing the hint is not enough to store it as seen; that takes the player's tap.
    EXPECT_FALSE(Saved().count("StickHintSeen"));
    // A fixed screen point, not one worked out from the stick's position: the hint is answered by
    // the tap itself.
    Pointer({100, 100}, true);
    Pointer({100, 100}, false);
    EXPECT_EQ(Showing(), HandHints::Showing::Nothing);
    EXPECT_EQ(Saved()["StickHintSeen"], 1);
    // Another attempt, or another level with a stick: no hint again.
    LoadNow("Level13");
    // Twice the wait after which the hint was up the first time, so its absence is not just a
    // delay.
    w.Run(1.0f);
    EXPECT_EQ(Showing(), HandHints::Showing::Nothing);
}

} // namespace
} // namespace rs
