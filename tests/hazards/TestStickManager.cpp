// Sliding sticks: a tap on a "stick" starts a slide that moves it `speed` along its own x axis
// every frame for 1 / speed seconds, plus a growing drift along the manager's forward axis.
#include "HazardScene.h"

#include "engine/draw/Camera.h"
#include "hazards/StickManager.h"

#include <cmath>

namespace rs::test {
namespace {

InputFrame PressAt(Vec2 world) {
    InputFrame in;
    const Vec3 s = Camera::WorldToScreen({world.x, world.y, 0.0f});
    in.pointer = {s.x, s.y};
    in.pointerHeld = true;
    return in;
}

Json Manager(const std::string& name, float speed, Vec3 rotation = {0, 0, 0}) {
    return {{"name", name},
            {"rotation", {rotation.x, rotation.y, rotation.z}},
            {"components", Json::array({{{"type", "StickManager"}, {"speed", speed}}})}};
}

Json Stick(float angle) {
    return {{"template", "templates/stick"}, {"name", "Stick"}, {"position", {0, 0}}, {"rotation", angle}};
}

// A stick whose collider sits on a child object; the body (and the tag) are on the stick.
Json StickWithChildCollider(float angle) {
    return {
        {"name", "Stick"},
        {"tag", "stick"},
        {"rotation", angle},
        {"components", Json::array({{{"type", "Rigidbody2D"}, {"bodyType", "Kinematic"}}})},
        {"children",
         Json::array({{{"name", "Grip"},
                       {"position", {0.5f, 0}},
                       {"components", Json::array({{{"type", "BoxCollider2D"}, {"size", {2, 0.5f}}}})}}})}};
}

struct TapCase {
    const char* name;
    std::vector<float> managerSpeeds;
    const char* stick; // "template", "child collider", "wrong tag"
    Vec2 press;
    float expectMoveAlongOwnX; // in the press frame
};
void PrintTo(const TapCase& c, std::ostream* os) {
    *os << c.name;
}

class StickTap : public ::testing::TestWithParam<TapCase> {};

TEST_P(StickTap, PressFrameMovesSpeedAlongItsOwnAxis) {
    const TapCase& c = GetParam();
    const float angle = 30.0f;
    Json objects = {CameraObject()};
    for (std::size_t i = 0; i < c.managerSpeeds.size(); ++i)
        objects.push_back(Manager("Manager" + std::to_string(i), c.managerSpeeds[i]));
    Json stick = std::string(c.stick) == "child collider" ? StickWithChildCollider(angle) : Stick(angle);
    if (std::string(c.stick) == "wrong tag") stick["tag"] = "Untagged";
    objects.push_back(stick);
    World w;
    Load(w, "sticks", Scene(objects));
    Object* s = w.FindObject("Stick");
    w.Step(1);
    const Vec3 before = s->position();
    w.Step(1, PressAt(c.press));
    const Vec3 moved = s->position() - before;
    const Vec3 ownX{std::cos(angle * kDeg2Rad), std::sin(angle * kDeg2Rad), 0};
    // f = 0 in the press frame: nothing along the managers' forward (z) axis yet.
    EXPECT_NEAR(moved.x, ownX.x * c.expectMoveAlongOwnX, 1e-5f);
    EXPECT_NEAR(moved.y, ownX.y * c.expectMoveAlongOwnX, 1e-5f);
    EXPECT_NEAR(moved.z, 0.0f, 1e-6f);
    // Held or released, the pointer starts nothing more; a running slide goes on.
    w.Step(1);
    const bool sliding = c.expectMoveAlongOwnX > 0;
    EXPECT_EQ(s->position() != before + moved, sliding);
    EXPECT_EQ(w.pendingTimedCount() > 0, sliding) << "slides still running";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StickTap,
    ::testing::Values(TapCase{"OneManager", {0.1f}, "template", {0.5f, 0.2f}, 0.1f},
                      TapCase{"TwoManagersAddUp", {0.1f, 0.25f}, "template", {0.5f, 0.2f}, 0.35f},
                      // A slide that could never end (speed 0 or less) is not started.
                      TapCase{"ZeroSpeedStartsNothing", {0.0f}, "template", {0.5f, 0.2f}, 0.0f},
                      TapCase{"EmptySpaceStartsNothing", {0.1f}, "template", {4.0f, 3.0f}, 0.0f},
                      TapCase{"OtherTagStartsNothing", {0.1f}, "wrong tag", {0.5f, 0.2f}, 0.0f},
                      TapCase{"ColliderOnAChildMovesTheBody", {0.1f}, "child collider", {0.8f, 0.45f}, 0.1f}),
    [](const auto& info) { return std::string(info.param.name); });

// At the default speed a slide lasts 10 s of game time: one step a frame of 0.1 along the
// stick's own x axis, so the distance depends on the frame rate (60 units at 60 frames a second,
// 30 at 30), while the drift along the manager's forward axis grows from 0 to just under 1 a
// frame. Here the manager is turned so that its forward axis is the world's -y.
class StickSlide : public ::testing::TestWithParam<int> {};

TEST_P(StickSlide, LastsTenSecondsAtTheDefaultSpeed) {
    const int fps = GetParam();
    WorldOptions options;
    options.fixedFrameTime = 1.0f / static_cast<float>(fps);
    World w(options);
    Load(w, "stick_slide", Scene({CameraObject(), Manager("Manager", 0.1f, {90, 0, 0}), Stick(0)}));
    Object* s = w.FindObject("Stick");
    const Vec3 forward = w.FindObject("Manager")->forward();
    ASSERT_NEAR(forward.y, -1.0f, 1e-5f);
    w.Step(1, PressAt({0.5f, 0.1f}));
    int framesMoving = 1;
    Vec3 last = s->position();
    for (int i = 0; i < 12 * fps; ++i) {
        w.Step(1);
        if (s->position() != last) ++framesMoving;
        last = s->position();
    }
    EXPECT_NEAR(framesMoving, 10 * fps, 1);
    EXPECT_NEAR(s->position().x, framesMoving * 0.1f, 0.01f);
    // Sum of f over the slide: 0 + 1/n + ... + (n-1)/n for n frames.
    EXPECT_NEAR(s->position().y, -(framesMoving - 1) / 2.0f, 0.6f);
    EXPECT_EQ(w.pendingTimedCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(FrameRates, StickSlide, ::testing::Values(60, 30),
                         [](const auto& info) { return std::to_string(info.param) + "fps"; });

} // namespace
} // namespace rs::test
