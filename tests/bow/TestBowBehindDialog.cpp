// A shown outcome dialog and the bow: one rule for the mouse and a finger. A press on the
// dialog's widgets (its panel, its buttons) belongs to the dialog and never reaches the bow,
// even with the bow right under it; a press beside the dialog reaches the world, so the bow
// still aims and shoots while shots are left.
#include "BowTestSupport.h"

#include "engine/draw/UI.h"

namespace rs::bowtest {
namespace {

/// The bow at `bowAt` and the level-failed dialog shown over the view's centre (its panel is
/// 900 x 675 reference pixels, about 8.3 x 6.25 world units).
json SceneWithDialog(Vec2 bowAt) {
    return {{"include", {"templates/level/base"}},
            {"objects", json::array({{{"template", "templates/level/bow"}, {"position", {bowAt.x, bowAt.y}}},
                                     Ground(),
                                     {{"template", "templates/ui/level_failed"}, {"name", "Failed"}}})}};
}

enum class Device { Mouse, Finger };

/// Press on the bow, pull by (-1, -0.6) world units, let go.
void Gesture(World& world, Device device, Vec2 bowAt) {
    const Vec2 on = BowLevel::Screen(bowAt), pulled = BowLevel::Screen(bowAt + Vec2{-1.0f, -0.6f});
    if (device == Device::Mouse) {
        world.Step(1, BowLevel::Pointer(on, true));
        world.Step(3, BowLevel::Pointer(pulled, true));
        world.Step(1, BowLevel::Pointer(pulled, false));
        return;
    }
    auto touch = [&](Vec2 p, TouchPhase phase) {
        InputFrame in;
        in.touches = {{0, p, phase}};
        world.Step(1, in);
    };
    touch(on, TouchPhase::Began);
    touch(pulled, TouchPhase::Moved);
    touch(pulled, TouchPhase::Stationary);
    touch(pulled, TouchPhase::Ended);
}

TEST(BowBehindDialog, PressesOnTheDialogStayThereAndPressesBesideItReachTheBow) {
    struct Case {
        const char* name;
        Device device;
        Vec2 bowAt;
        int shots;
    };
    const Case cases[] = {
        {"mouse beside the dialog", Device::Mouse, kBowAt, 1},
        {"finger beside the dialog", Device::Finger, kBowAt, 1},
        {"mouse on the panel over the bow", Device::Mouse, {0.5f, 0.0f}, 0},
        {"finger on the panel over the bow", Device::Finger, {0.5f, 0.0f}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        world.scenes().AddScene("DialogTest", SceneWithDialog(c.bowAt));
        world.LoadSceneNow("DialogTest");
        world.Step(1);
        ASSERT_NE(ui::TopDialog(world), nullptr) << "the dialog is shown";
        TraceLog shots("shot");
        Gesture(world, c.device, c.bowAt);
        EXPECT_EQ(static_cast<int>(shots.events.size()), c.shots);
        EXPECT_EQ(Bow::Instance->GetRemainingShootCount(), 5 - c.shots);
    }
}

TEST(BowBehindDialog, TheDialogsButtonsStillWorkForBothDevices) {
    for (Device device : {Device::Mouse, Device::Finger}) {
        SCOPED_TRACE(device == Device::Mouse ? "mouse" : "finger");
        World world;
        world.scenes().AddScene("DialogTest", SceneWithDialog(kBowAt));
        world.LoadSceneNow("DialogTest");
        world.Step(1);
        TraceLog clicks("ui_click");
        const auto at = ui::ScreenPointOf(world, "Replay");
        ASSERT_TRUE(at);
        if (device == Device::Mouse) {
            world.Step(1, BowLevel::Pointer(*at, true));
            world.Step(1, BowLevel::Pointer(*at, false));
        } else {
            InputFrame began, ended;
            began.touches = {{0, *at, TouchPhase::Began}};
            ended.touches = {{0, *at, TouchPhase::Ended}};
            world.Step(1, began);
            world.Step(1, ended);
        }
        ASSERT_EQ(clicks.events.size(), 1u);
        EXPECT_EQ(clicks.events[0]["name"], "Replay");
    }
}

} // namespace
} // namespace rs::bowtest
