// The flight preview: where the dots go for a launch velocity and the world's gravity, that
// they are made once and only moved, and that a bow without dots still shoots.
#include "BowTestSupport.h"

#include <cmath>

namespace rs::bowtest {
namespace {

struct PreviewCase {
    const char* name;
    Vec2 gravity;
    Vec2 start;
    Vec2 velocity;
};
void PrintTo(const PreviewCase& c, std::ostream* os) {
    *os << c.name;
}

class TrajectoryPreview : public ::testing::TestWithParam<PreviewCase> {};

// Dot i shows the flight at (i + 1) * 0.1 s, at z 2, turned along the path; only the gravity's
// magnitude counts and it always pulls toward -y.
TEST_P(TrajectoryPreview, DotsFollowTheParabolaAndFaceAlongIt) {
    const PreviewCase& c = GetParam();
    BowLevel level;
    PhysicsWorld::Of(level.world).SetGravity(c.gravity);
    level.bow().SetTrajectoryPoints(Vec3(c.start, -7.0f), Vec3(c.velocity, 3.0f));
    const double g = std::hypot(static_cast<double>(c.gravity.x), static_cast<double>(c.gravity.y));
    const auto& dots = level.bow().points();
    ASSERT_EQ(dots.size(), 15u);
    for (std::size_t i = 0; i < dots.size(); ++i) {
        const double t = 0.1 * static_cast<double>(i + 1);
        const Vec3 p = dots[i]->position();
        EXPECT_TRUE(dots[i]->activeSelf()) << i;
        EXPECT_NEAR(p.x, c.start.x + c.velocity.x * t, 1e-3) << i;
        EXPECT_NEAR(p.y, c.start.y + c.velocity.y * t - 0.5 * g * t * t, 1e-3) << i;
        EXPECT_EQ(p.z, 2.0f) << i;
        const double heading = std::atan2(c.velocity.y - g * t, c.velocity.x) * 180.0 / M_PI;
        EXPECT_NEAR(Signed(dots[i]->eulerAngles().z), heading, 1e-2) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrajectoryPreview,
    ::testing::Values(PreviewCase{"LevelShot", {0, -9.81f}, {0, 0}, {10, 0}},
                      PreviewCase{"StandingStillFallsStraightDown", {0, -9.81f}, {-7, -3}, {0, 0}},
                      PreviewCase{"UpwardGravityStillPullsDown", {0, 9.81f}, {1, 2}, {4, 6}},
                      PreviewCase{"SidewaysGravityStillPullsDown", {6, -8}, {-3, 0}, {-5, 9}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrajectoryPreviewValues, FirstDotOfALevelShot) {
    BowLevel level;
    PhysicsWorld::Of(level.world).SetGravity({0, -9.81f});
    level.bow().SetTrajectoryPoints({0, 0, 0}, {10, 0, 0});
    const Object& first = *level.bow().points()[0];
    EXPECT_NEAR(first.position().x, 1.0f, 1e-4);
    EXPECT_NEAR(first.position().y, -0.049f, 1e-3);
    EXPECT_EQ(first.position().z, 2.0f);
    EXPECT_NEAR(Signed(first.eulerAngles().z), -5.6f, 0.05f);
    // Standing still: every dot straight below, turned to -90 degrees.
    level.bow().SetTrajectoryPoints({2, 1, 0}, {0, 0, 0});
    for (auto& dot : level.bow().points()) {
        EXPECT_NEAR(dot->position().x, 2.0f, 1e-5);
        EXPECT_NEAR(Signed(dot->eulerAngles().z), -90.0f, 1e-3);
    }
}

TEST(TrajectoryPreviewDots, MadeOnceHiddenUntilAimedAndOnlyMovedAfterwards) {
    BowLevel level;
    const auto& dots = level.bow().points();
    ASSERT_EQ(dots.size(), 15u);
    std::vector<std::uint64_t> ids;
    for (auto& d : dots) {
        ASSERT_TRUE(d);
        EXPECT_FALSE(d->activeSelf());
        EXPECT_EQ(d->parent(), nullptr); // scene objects of their own, not the bow's children
        EXPECT_EQ(Vec2(d->position()), kBowAt);
        ids.push_back(d->id());
    }
    // Everything but the arrows that the releases launch.
    auto sceneObjects = [&] {
        std::size_t n = 0;
        for (Object* o : level.world.AllObjects())
            if (!o->GetComponent<Arrow>()) ++n;
        return n;
    };
    const std::size_t objectsBefore = sceneObjects();

    level.PointerPress();
    for (int i = 0; i < 30; ++i)
        level.PointerHold({-0.05f * i, -1.0f});
    EXPECT_EQ(level.visibleDots(), 15);
    level.TouchFrame({{0, BowLevel::Screen(kBowAt), TouchPhase::Began}});
    for (int i = 0; i < 30; ++i)
        level.TouchFrame({{0, BowLevel::PullScreen({-1.0f, -0.05f * i}), TouchPhase::Moved}});
    level.TouchFrame({{0, BowLevel::PullScreen({-1.0f, -1.0f}), TouchPhase::Canceled}});

    EXPECT_EQ(sceneObjects(), objectsBefore);
    ASSERT_EQ(dots.size(), ids.size());
    for (std::size_t i = 0; i < dots.size(); ++i) {
        ASSERT_TRUE(dots[i]);
        EXPECT_EQ(dots[i]->id(), ids[i]);
    }
}

TEST(TrajectoryPreviewDots, ABowWithoutDotsStillAimsAndShoots) {
    BowLevel level(LevelScene(), [](Bow& b) { b.numberOfPoints = 0; });
    TraceLog shots("shot");
    EXPECT_TRUE(level.bow().points().empty());
    level.PointerPress();
    level.PointerHold({-1.0f, -1.0f}, 2);
    EXPECT_NEAR(BowAngle(level.bow()), 45.0f, 1e-3);
    level.PointerRelease({-1.0f, -1.0f});
    level.world.Run(2.5f); // the scheduled hide has nothing to hide
    EXPECT_EQ(shots.events.size(), 1u);
    EXPECT_EQ(level.bow().GetRemainingShootCount(), 4);
}

} // namespace
} // namespace rs::bowtest
