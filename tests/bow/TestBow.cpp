// The bow as the player meets it: pressing and dragging through the pointer or the touch list,
// the five-shot budget, the shot gate after an arrow hit the boy, the timed hide of the dots,
// and one arrow per release.
#include "BowTestSupport.h"

#include "rules/Const.h"
#include "support/Sounds.h"

#include <cmath>

namespace rs::bowtest {
namespace {

// Pull (world units) to launch velocity: the bow's force over the arrow's mass.
constexpr float kSpeedPerPull = 1.5f / 0.2f;

enum class Path { Pointer, Touch };

void ShotBy(BowLevel& level, Path path, Vec2 pull) {
    if (path == Path::Pointer)
        level.PointerShot(pull);
    else
        level.TouchShot(pull);
}

int VisibleIcons() {
    ShootCountUIHandler* counter = ShootCountUIHandler::Instance.get();
    if (!counter) return -1;
    int n = 0;
    for (Object* icon : counter->object().children())
        if (icon->activeSelf()) ++n;
    return n;
}

class BowBudget : public ::testing::TestWithParam<Path> {};

TEST_P(BowBudget, FiveShotsThenNothingAndTheLevelKeepsRunning) {
    BowLevel level;
    TraceLog shots("shot");
    ASSERT_EQ(VisibleIcons(), Const::MaxShootCount);
    Object* counter = &ShootCountUIHandler::Instance->object();

    for (int k = 1; k <= 6; ++k) {
        ShotBy(level, GetParam(), {-1.0f, -1.0f});
        const int left = std::max(Const::MaxShootCount - k, 0);
        SCOPED_TRACE("release " + std::to_string(k));
        EXPECT_EQ(shots.events.size(), static_cast<std::size_t>(std::min(k, 5)));
        EXPECT_EQ(level.bow().GetRemainingShootCount(), left);
        EXPECT_EQ(VisibleIcons(), left);
        // Icons go from the highest position down: the ones left are the first `left`.
        for (int i = 0; i < Const::MaxShootCount; ++i)
            EXPECT_EQ(counter->GetChild(i)->activeSelf(), i < left) << i;
        if (k <= 5) {
            EXPECT_EQ(shots.events.back()["remaining"], left);
        }
        level.world.Run(0.3f);
    }
    EXPECT_FALSE(level.bow().ShotGateOpen());

    // Once the scheduled hides have run, a spent bow shows no dots however it is dragged.
    level.world.Run(2.5f);
    EXPECT_EQ(level.visibleDots(), 0);
    level.PointerPress();
    level.PointerHold({-2.0f, -1.0f}, 5);
    level.TouchFrame({{1, BowLevel::Screen(kBowAt), TouchPhase::Began}});
    level.TouchFrame({{1, BowLevel::PullScreen({-1.0f, -2.0f}), TouchPhase::Moved}});
    EXPECT_EQ(level.visibleDots(), 0);
    EXPECT_EQ(shots.events.size(), 5u);
    EXPECT_EQ(level.world.activeSceneName(), "BowTest");
}

INSTANTIATE_TEST_SUITE_P(BothPaths, BowBudget, ::testing::Values(Path::Pointer, Path::Touch),
                         [](const auto& info) { return info.param == Path::Pointer ? "Pointer" : "Touch"; });

/// The red ghosts of the arrow row that say there is nothing left to shoot.
int EmptySlotsShown(World& w) {
    int n = 0;
    for (Object* o : w.AllObjects())
        if (o->name == "EmptyArrowSlot" && o->activeInHierarchy()) ++n;
    return n;
}

TEST(BowBudget, RunningOutOfArrowsIsSeenAndHeardAndSoIsEveryReachForTheBowAfter) {
    testing::RecordedSounds sounds;
    BowLevel level;
    TraceLog reaches("out_of_arrows");
    for (int k = 1; k <= 4; ++k) {
        level.PointerShot({-1.0f, -1.0f});
        level.world.Run(0.3f);
    }
    EXPECT_EQ(EmptySlotsShown(level.world), 0) << "one arrow left";
    level.PointerShot({-1.0f, -1.0f});
    // The last arrow goes: the row blinks red where the arrows stood, with a dull knock.
    EXPECT_EQ(EmptySlotsShown(level.world), Const::MaxShootCount);
    EXPECT_EQ(sounds.Count("audio/empty.ogg"), 1);
    EXPECT_EQ(VisibleIcons(), 0) << "the icons themselves stay hidden";
    level.world.Run(1.2f);
    EXPECT_EQ(EmptySlotsShown(level.world), 0) << "the cue passes";

    // Each way of reaching for the bow again gets the cue, and still shoots nothing.
    struct Reach {
        const char* name;
        std::function<void()> act;
    };
    const Reach ways[] = {
        {"mouse",
         [&] {
             level.PointerShot({-1.0f, -1.0f});
         }},
        {"finger",
         [&] {
             level.TouchShot({-1.0f, -1.0f});
         }},
        {"keys",
         [&] {
             InputFrame in;
             in.keysPressed = {Key::Space};
             level.world.Step(1, in);
         }},
    };
    int expected = 1;
    for (const Reach& r : ways) {
        SCOPED_TRACE(r.name);
        r.act();
        ++expected;
        EXPECT_EQ(reaches.events.size(), static_cast<std::size_t>(expected - 1));
        EXPECT_EQ(EmptySlotsShown(level.world), Const::MaxShootCount);
        EXPECT_EQ(sounds.Count("audio/empty.ogg"), expected);
        level.world.Run(1.2f);
        EXPECT_EQ(EmptySlotsShown(level.world), 0);
    }
    EXPECT_EQ(level.arrows().size(), 0u) << "the arrows shot have all landed and gone, no new one";
    EXPECT_EQ(level.bow().GetRemainingShootCount(), 0);
}

TEST(BowGate, AfterTheBoyIsHitNothingLaunchesAndTheDotsStayUntilTheNextHide) {
    BowLevel level;
    TraceLog shots("shot");
    level.PointerPress();
    level.PointerHold({-1.0f, -0.5f}, 2);
    ASSERT_EQ(level.visibleDots(), 15);
    std::vector<Vec3> before;
    for (auto& p : level.bow().points())
        before.push_back(p->position());
    const float angle = BowAngle(level.bow());

    level.bow().HitTheBoy();
    EXPECT_FALSE(level.bow().ShotGateOpen());
    EXPECT_EQ(level.bow().GetRemainingShootCount(), 5);

    // Further dragging (pointer and touch) neither turns the bow nor moves the dots...
    level.PointerHold({-2.0f, -1.5f}, 3);
    level.PointerRelease({-2.0f, -1.5f});
    level.TouchShot({-0.5f, -1.5f});
    level.world.Run(3.0f);
    EXPECT_TRUE(shots.events.empty());
    EXPECT_TRUE(level.arrows().empty());
    EXPECT_EQ(level.bow().GetRemainingShootCount(), 5);
    EXPECT_FLOAT_EQ(BowAngle(level.bow()), angle);
    // ...and, with no shot, no hide is scheduled: the last dots are still there.
    ASSERT_EQ(level.visibleDots(), 15);
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(level.bow().points()[i]->position(), before[i]) << i;

    // A canceled touch is a hide.
    level.TouchFrame({{3, BowLevel::Screen({0, 0}), TouchPhase::Canceled}});
    EXPECT_EQ(level.visibleDots(), 0);
}

TEST(BowAim, ReleaseOnTheLaunchPointDropsAnArrowAndUsesAShot) {
    BowLevel level;
    TraceLog shots("shot");
    level.PointerShot({0.0f, 0.0f});
    ASSERT_EQ(shots.events.size(), 1u);
    // Zero up to the rounding of the screen-to-world conversion.
    EXPECT_NEAR(shots.events[0]["vx"].get<float>(), 0.0f, 1e-4);
    EXPECT_NEAR(shots.events[0]["vy"].get<float>(), 0.0f, 1e-4);
    EXPECT_EQ(level.bow().GetRemainingShootCount(), 4);
    ASSERT_EQ(level.arrows().size(), 1u);
    Ref<Object> arrow = &level.arrows()[0]->object();
    level.world.Step(20);
    ASSERT_TRUE(arrow);
    EXPECT_NEAR(arrow->position().x, kBowAt.x, 1e-3);
    EXPECT_LT(arrow->position().y, kBowAt.y - 0.3f);
}

struct AimCase {
    const char* name;
    Vec2 pull; // from the launch point to the finger, world units
};
void PrintTo(const AimCase& c, std::ostream* os) {
    *os << c.name;
}

class BowAimDirection : public ::testing::TestWithParam<AimCase> {};

// The arrow flies opposite the pull; the bow turns to face that way; the preview's first dot
// lies 0.1 s along the same velocity.
TEST_P(BowAimDirection, TheBowFacesAndShootsOppositeThePull) {
    const AimCase& c = GetParam();
    BowLevel level;
    TraceLog shots("shot");
    level.PointerPress();
    level.PointerHold(c.pull, 2);
    const Vec2 v = -c.pull * kSpeedPerPull;
    const float expected = std::atan2(v.y, v.x) * kRad2Deg;
    EXPECT_NEAR(BowAngle(level.bow()), expected, 1e-3);
    const Vec3 dot0 = level.bow().points()[0]->position();
    EXPECT_NEAR(dot0.x, kBowAt.x + v.x * 0.1f, 1e-4);
    EXPECT_NEAR(dot0.y, kBowAt.y + v.y * 0.1f - 0.5f * 9.81f * 0.01f, 1e-3);

    level.PointerRelease(c.pull);
    ASSERT_EQ(shots.events.size(), 1u);
    EXPECT_NEAR(shots.events[0]["vx"].get<float>(), v.x, 1e-4);
    EXPECT_NEAR(shots.events[0]["vy"].get<float>(), v.y, 1e-4);
    EXPECT_EQ(shots.events[0]["x"], kBowAt.x);
    EXPECT_EQ(shots.events[0]["y"], kBowAt.y);
    ASSERT_EQ(level.arrows().size(), 1u);
    Object& arrow = level.arrows()[0]->object();
    level.world.Step(1);
    EXPECT_NEAR(Signed(arrow.eulerAngles().z), expected, 1e-3);
    Rigidbody2D* body = arrow.GetComponent<Rigidbody2D>();
    ASSERT_NE(body, nullptr);
    EXPECT_NEAR(body->velocity().x, v.x, 1e-3);
    EXPECT_GT(body->velocity().y * v.y + 1e-3f, 0.0f); // same direction in y (gravity bends it)
    // The bow stays at the angle it had at release.
    level.world.Step(10);
    EXPECT_NEAR(BowAngle(level.bow()), expected, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Pulls, BowAimDirection,
                         ::testing::Values(AimCase{"DownLeftShootsUpRight", {-1.0f, -1.0f}},
                                           AimCase{"DownRightShootsUpLeft", {1.2f, -0.6f}},
                                           AimCase{"StraightDownShootsUp", {0.0f, -1.5f}},
                                           AimCase{"UpLeftShootsDownRight", {-1.0f, 0.5f}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BowTouch, OnlyATouchThatBeganOnTheBowAims) {
    BowLevel level;
    TraceLog shots("shot");
    const float rest = BowAngle(level.bow());

    // Begins beside the bow (outside its collider), then moves and lifts: nothing.
    level.TouchFrame({{0, BowLevel::Screen(kBowAt + Vec2(1.5f, 1.5f)), TouchPhase::Began}});
    level.TouchFrame({{0, BowLevel::PullScreen({-1.0f, -1.0f}), TouchPhase::Moved}});
    level.TouchFrame({{0, BowLevel::PullScreen({-1.0f, -1.0f}), TouchPhase::Ended}});
    EXPECT_FALSE(level.bow().dragging());
    EXPECT_EQ(level.visibleDots(), 0);
    EXPECT_FLOAT_EQ(BowAngle(level.bow()), rest);
    EXPECT_TRUE(shots.events.empty());

    // Begins on the bow: every movement aims, wherever the finger goes (even far across the view).
    level.TouchFrame({{0, BowLevel::Screen(kBowAt), TouchPhase::Began}});
    EXPECT_TRUE(level.bow().dragging());
    for (Vec2 pull : {Vec2(-1.0f, -1.0f), Vec2(12.0f, 6.0f), Vec2(0.5f, -1.5f)}) {
        level.TouchFrame({{0, BowLevel::PullScreen(pull), TouchPhase::Moved}});
        EXPECT_NEAR(BowAngle(level.bow()), std::atan2(-pull.y, -pull.x) * kRad2Deg, 1e-3);
        EXPECT_EQ(level.visibleDots(), 15);
    }
    // A stationary finger does not re-aim: move the bow by hand and watch it stay.
    level.bow().object().SetEulerAngles({0, 0, 10});
    level.TouchFrame({{0, BowLevel::PullScreen({0.5f, -1.5f}), TouchPhase::Stationary}});
    EXPECT_FLOAT_EQ(BowAngle(level.bow()), 10.0f);
    level.TouchFrame({{0, BowLevel::PullScreen({0.5f, -1.5f}), TouchPhase::Ended}});
    EXPECT_EQ(shots.events.size(), 1u);
    EXPECT_FALSE(level.bow().dragging());
}

TEST(BowTouch, WithTwoFingersEitherFingerAimsAndShootsOnceDragging) {
    BowLevel level;
    TraceLog shots("shot");
    const Vec2 off = BowLevel::Screen({3.0f, 3.0f});
    // Finger 0 begins on the bow, finger 1 elsewhere in the same frame.
    level.TouchFrame({{0, BowLevel::Screen(kBowAt), TouchPhase::Began}, {1, off, TouchPhase::Began}});
    ASSERT_TRUE(level.bow().dragging());
    // The second finger's movement aims...
    level.TouchFrame({{0, BowLevel::Screen(kBowAt), TouchPhase::Stationary},
                      {1, BowLevel::PullScreen({-1.0f, -0.4f}), TouchPhase::Moved}});
    EXPECT_NEAR(BowAngle(level.bow()), std::atan2(0.4f, 1.0f) * kRad2Deg, 1e-3);
    // ...and its lifting shoots from where it is.
    level.TouchFrame({{0, BowLevel::Screen(kBowAt), TouchPhase::Stationary},
                      {1, BowLevel::PullScreen({-1.0f, -0.4f}), TouchPhase::Ended}});
    ASSERT_EQ(shots.events.size(), 1u);
    EXPECT_NEAR(shots.events[0]["vx"].get<float>(), 1.0f * kSpeedPerPull, 1e-3);
    EXPECT_NEAR(shots.events[0]["vy"].get<float>(), 0.4f * kSpeedPerPull, 1e-3);
    EXPECT_FALSE(level.bow().dragging());
    // The drag is over for both fingers: the first one moving or lifting does nothing more.
    level.TouchFrame({{0, BowLevel::PullScreen({-1.0f, -1.0f}), TouchPhase::Moved}});
    level.TouchFrame({{0, BowLevel::PullScreen({-1.0f, -1.0f}), TouchPhase::Ended}});
    EXPECT_EQ(shots.events.size(), 1u);
}

TEST(BowTouch, ACanceledTouchHidesTheDotsAtOnceWithoutAShot) {
    BowLevel level;
    TraceLog shots("shot");
    level.TouchFrame({{0, BowLevel::Screen(kBowAt), TouchPhase::Began}});
    level.TouchFrame({{0, BowLevel::PullScreen({-1.0f, -1.0f}), TouchPhase::Moved}});
    ASSERT_EQ(level.visibleDots(), 15);
    level.TouchFrame({{0, BowLevel::PullScreen({-1.0f, -1.0f}), TouchPhase::Canceled}});
    EXPECT_EQ(level.visibleDots(), 0);
    EXPECT_FALSE(level.bow().dragging());
    EXPECT_TRUE(shots.events.empty());
    EXPECT_EQ(level.bow().GetRemainingShootCount(), 5);
}

TEST(BowTouch, TheHideOfAnEarlierShotBlanksTheDotsWhileTheNextIsAimed) {
    BowLevel level;
    level.TouchShot({-1.0f, -1.0f});
    const float shotAt = level.world.time();
    // One second later the next drag shows the dots.
    level.world.Run(1.0f);
    level.TouchFrame({{0, BowLevel::Screen(kBowAt), TouchPhase::Began}});
    level.TouchFrame({{0, BowLevel::PullScreen({-0.8f, -1.2f}), TouchPhase::Moved}});
    ASSERT_EQ(level.visibleDots(), 15);
    // The finger rests; the first shot's hide comes due and blanks them mid-drag.
    const InputFrame resting{{{0, BowLevel::PullScreen({-0.8f, -1.2f}), TouchPhase::Stationary}}};
    while (level.world.time() < shotAt + 2.0f - 0.02f)
        level.world.Step(1, resting);
    EXPECT_EQ(level.visibleDots(), 15);
    level.world.Step(3, resting);
    EXPECT_EQ(level.visibleDots(), 0);
    EXPECT_TRUE(level.bow().dragging());
    // The next movement places them again.
    level.TouchFrame({{0, BowLevel::PullScreen({-0.9f, -1.2f}), TouchPhase::Moved}});
    EXPECT_EQ(level.visibleDots(), 15);
}

// The release step does not aim: the arrow takes the bow's rotation from the last aiming step
// and the impulse from where the finger is lifted.
TEST(BowTouch, TheArrowStartsWithTheRotationTheBowHasAtRelease) {
    BowLevel level;
    TraceLog shots("shot");
    const Vec2 aimed{-1.0f, -0.5f}, lifted{-0.5f, -1.5f};
    level.TouchFrame({{0, BowLevel::Screen(kBowAt), TouchPhase::Began}});
    level.TouchFrame({{0, BowLevel::PullScreen(aimed), TouchPhase::Moved}});
    level.TouchFrame({{0, BowLevel::PullScreen(lifted), TouchPhase::Ended}});
    const float aimedAngle = std::atan2(-aimed.y, -aimed.x) * kRad2Deg;
    ASSERT_EQ(level.arrows().size(), 1u);
    Arrow* arrow = level.arrows()[0];
    level.world.Step(1);
    EXPECT_NEAR(Signed(arrow->x), aimedAngle, 1e-3);
    EXPECT_NEAR(BowAngle(level.bow()), aimedAngle, 1e-3);
    ASSERT_EQ(shots.events.size(), 1u);
    EXPECT_NEAR(shots.events[0]["vx"].get<float>(), -lifted.x * kSpeedPerPull, 1e-3);
    EXPECT_NEAR(shots.events[0]["vy"].get<float>(), -lifted.y * kSpeedPerPull, 1e-3);
}

struct ArrowState {
    json shot;
    Vec3 position;
    Vec2 velocity;
    float angle;
};

ArrowState FlyOneArrow(Path path, Vec2 pull) {
    BowLevel level;
    TraceLog shots("shot");
    ShotBy(level, path, pull);
    EXPECT_EQ(level.arrows().size(), 1u);
    if (level.arrows().size() != 1u) return {};
    Object& arrow = level.arrows()[0]->object();
    level.world.Step(20);
    return {shots.events.at(0), arrow.position(), arrow.GetComponent<Rigidbody2D>()->velocity(),
            arrow.eulerAngles().z};
}

TEST(BowPaths, PointerAndTouchGiveTheSameArrow) {
    for (Vec2 pull : {Vec2(-1.3f, -1.1f), Vec2(-0.4f, -1.8f)}) {
        const ArrowState byPointer = FlyOneArrow(Path::Pointer, pull);
        const ArrowState byTouch = FlyOneArrow(Path::Touch, pull);
        // Both gestures lift in their fourth frame, so even the shot's time matches.
        EXPECT_EQ(byPointer.shot, byTouch.shot);
        EXPECT_EQ(byPointer.position, byTouch.position);
        EXPECT_EQ(byPointer.velocity, byTouch.velocity);
        EXPECT_EQ(byPointer.angle, byTouch.angle);
    }
}

// Real touches fill the touch list only; they never also arrive as pointer presses, so each
// lifted finger launches exactly one arrow, in the frame it is lifted.
TEST(BowPaths, EachTouchReleaseLaunchesExactlyOneArrow) {
    BowLevel level;
    TraceLog shots("shot");
    std::size_t expected = 0;
    for (int gesture = 0; gesture < 3; ++gesture) {
        const Vec2 pull{-1.0f - 0.2f * gesture, -1.0f};
        std::vector<std::vector<Touch>> frames = {
            {{gesture, BowLevel::Screen(kBowAt), TouchPhase::Began}},
            {{gesture, BowLevel::PullScreen(pull * 0.5f), TouchPhase::Moved}},
            {{gesture, BowLevel::PullScreen(pull), TouchPhase::Moved}},
            {{gesture, BowLevel::PullScreen(pull), TouchPhase::Stationary}},
            {{gesture, BowLevel::PullScreen(pull), TouchPhase::Ended}},
            {},
            {},
        };
        for (std::size_t f = 0; f < frames.size(); ++f) {
            level.TouchFrame(frames[f]);
            if (f == 4) ++expected;
            EXPECT_EQ(shots.events.size(), expected) << "gesture " << gesture << " frame " << f;
        }
        EXPECT_EQ(level.bow().GetRemainingShootCount(), 5 - static_cast<int>(expected));
    }
}

} // namespace
} // namespace rs::bowtest
