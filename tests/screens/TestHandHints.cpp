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

// Builds small levels in a simulated world, plays pointer and key input into them frame by frame,
// and checks the hint that HandHints reports against where the Hand object stands and whether it
// is active. A level has to be registered with AddHintedLevel before LoadNow can enter it, and
// Showing() follows the found component without a null check, so it needs a loaded level that
// holds a HandHints. The StickHintSeen preference outlives a scene load, and the stick test
// depends on that to tell a new player from a taught one.
class HandHintsTest : public ScreenTest {
  protected:
    void AddHintedLevel(const std::string& name, Json extra = Json::array()) {
        // The ground box is 1 high around y -4.5, so its top is at y -4, and it reaches from x -20
        // to 20, under all that the tests place.
        Json objects = Json::array({{{"template", "templates/level/bow"}, {"position", {-7, -3}}},
                                    {{"name", "Ground"},
                                     {"tag", "ground"},
                                     {"position", {0, -4.5}},
                                     {"components", {{{"type", "BoxCollider2D"}, {"size", {40, 1}}}}}}});
        for (auto& o : extra)
            objects.push_back(o);
        w.scenes().AddScene(name, {{"include", {"templates/level/base"}}, {"objects", objects}});
    }
    HandHints::Showing Showing() { return w.FindComponent<HandHints>()->showing(); }
    Object* Hand() { return Find("Hand"); }
    void Pointer(Vec2 screen, bool held) {
        // One call is one frame, so a click takes two calls, held and then released, and a drag
        // needs another held call at the new place in between.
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
    // Both scenes get the same objects, so the scene name alone decides whether the hint appears.
    for (const Case& c : {Case{"Level1", true}, Case{"Level2", false}}) {
        SCOPED_TRACE(c.scene);
        AddHintedLevel(c.scene);
        LoadNow(c.scene);
        w.Run(0.2f);
        if (!c.hint) {
            // Level2 gets 2.2 s in all, well past the 0.2 s at which Level1 already shows its
            // hand, so a late hint would be caught.
            w.Run(2.0f);
            EXPECT_EQ(Showing(), HandHints::Showing::Nothing);
            // The hand may be missing altogether or exist inactive; both count as no hint.
            EXPECT_FALSE(Find("Hand") && Find("Hand")->activeSelf());
            continue;
        }
        ASSERT_EQ(Showing(), HandHints::Showing::Aim);
        const Vec3 pressed = Hand()->position();
        EXPECT_NEAR(pressed.x, -7.0f, 0.05f) << "it starts on the bow";
        w.Run(1.0f);
        EXPECT_LT(Hand()->position().x, pressed.x - 1.0f) << "and pulls away from it";
        EXPECT_LT(Hand()->position().y, pressed.y - 0.5f);
        // The keys aim: the hand stands aside as it does for a drag.
        PressKey(Key::Up);
        w.Step(1);
        EXPECT_EQ(Showing(), HandHints::Showing::Nothing) << "it stands aside while the keys aim";
        EXPECT_FALSE(Hand()->activeSelf());
        // The player shoots: the hint is over for this attempt.
        const Vec2 bow = Vec2(Camera::WorldToScreen(Vec3(-7, -3, 0)));
        Pointer(bow, true);
        EXPECT_EQ(Showing(), HandHints::Showing::Nothing) << "it stands aside while the player drags";
        Pointer(bow + Vec2(-100, -60), true);
        Pointer(bow + Vec2(-100, -60), false);
        // Four arrows left means that the release fired one; without a shot the checks below would
        // not show that shooting ends the hint.
        ASSERT_EQ(Bow::Instance->GetRemainingShootCount(), 4);
        w.Run(3.0f);
        EXPECT_EQ(Showing(), HandHints::Showing::Nothing);
        EXPECT_FALSE(Hand()->activeSelf());
    }
}

TEST_F(HandHintsTest, TheStickHintComesWhenTheStickMattersAndGoesOnlyWithATapOnAStick) {
    // The stick lies across the ground at x 0 to 3.
    const Json stick = {{"template", "templates/stick"}, {"name", "Stick"}, {"position", {1.5f, -3.75f}}};
    // The same screen point serves the recorded tap in the solution and the live tap further down.
    const Vec2 onTheStick(Camera::WorldToScreen(Vec3(1.5f, -3.75f, 0)));
    struct Case {
        const char* name;
        Json objects;
        Json solution;
        float before, matters; // seconds: nothing yet, then the hand on the stick
    };
    const Json boy = {{"template", "templates/boy"}, {"position", {-5, -3.25f}}};
    // The second level has no boy, so the recorded tap at 3 s has to bring the hint. Nothing may
    // show at 1.5 s and the hand must be there about 0.6 s later, near 2.1 s, so it leads the tap
    // by almost a second.
    const Case cases[] = {
        {"the boy walks into it", Json::array({stick, boy}), nullptr, 0.3f, 1.5f},
        {"the solution taps it at 3 s",
         Json::array({stick}),
         {{"events",
           {{{"t", 3.0}, {"pointer", "down"}, {"pos", {onTheStick.x, onTheStick.y}}},
            {{"t", 3.1}, {"pointer", "up"}, {"pos", {onTheStick.x, onTheStick.y}}}}}},
         1.5f,
         0.6f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case ends with this saved as 1, which would keep the hint away in the second.
        prefs::SetInt("StickHintSeen", 0);
        AddHintedLevel("Level13", c.objects);
        if (!c.solution.is_null()) {
            // AddHintedLevel has no place for a solution, so the same layout is registered again
            // under the same name, and this later version is the one that must load.
            Json scene = {
                {"include", {"templates/level/base"}}, {"objects", Json::array()}, {"solution", c.solution}};
            for (const Json& o :
                 Json::array({{{"template", "templates/level/bow"}, {"position", {-7, -3}}},
                              {{"name", "Ground"},
                               {"tag", "ground"},
                               {"position", {0, -4.5}},
                               {"components", {{{"type", "BoxCollider2D"}, {"size", {40, 1}}}}}},
                              stick}))
                scene["objects"].push_back(o);
            w.scenes().AddScene("Level13", scene);
        }
        LoadNow("Level13");
        w.Run(c.before);
        EXPECT_EQ(Showing(), HandHints::Showing::Nothing) << "not before the stick matters";
        // The first press of the level is on the bow, to shoot: it is no tap on a stick.
        const Vec2 bow(Camera::WorldToScreen(Vec3(-7, -3, 0)));
        Pointer(bow, true);
        Pointer(bow + Vec2(-100, -60), true);
        Pointer(bow + Vec2(-100, -60), false);
        w.Run(c.matters);
        ASSERT_EQ(Showing(), HandHints::Showing::Tap);
        EXPECT_NEAR(Hand()->position().x, 1.5f, 0.05f) << "on the stick";
        Pointer({100, 900}, true);
        Pointer({100, 900}, false);
        EXPECT_EQ(Showing(), HandHints::Showing::Tap) << "a press beside the stick is not the lesson";
        // Showing the hand must not mark the lesson as learned; the 1 is saved with the tap below.
        EXPECT_EQ(Saved()["StickHintSeen"], 0);
        Pointer(onTheStick, true);
        Pointer(onTheStick, false);
        EXPECT_EQ(Showing(), HandHints::Showing::Nothing);
        EXPECT_EQ(Saved()["StickHintSeen"], 1);
        // Another attempt: no hint again.
        LoadNow("Level13");
        // Longer than the 1.8 s and 2.1 s the hint needed in the two cases, so a repeat would have
        // had time to show.
        w.Run(3.0f);
        EXPECT_EQ(Showing(), HandHints::Showing::Nothing);
    }
}

} // namespace
} // namespace rs
