// Arrows in flight: the held launch angle and its tilt per "Circle", landing on the ground, and
// passing through gunmen after the first touch.
#include "BowTestSupport.h"

#include <cmath>

namespace rs::bowtest {
namespace {

constexpr float kSpeedPerPull = 1.5f / 0.2f;

/// The pull that launches at `degrees` with `speed`.
Vec2 PullFor(float degrees, float speed) {
    const float r = degrees * kDeg2Rad;
    return -Vec2(std::cos(r), std::sin(r)) * (speed / kSpeedPerPull);
}

/// Where a body launched from the bow at `degrees` with `speed` is after `t` seconds.
Vec2 FlightAt(float degrees, float speed, float t) {
    const float r = degrees * kDeg2Rad;
    return kBowAt + Vec2(std::cos(r), std::sin(r)) * speed * t - Vec2(0.0f, 0.5f * 9.81f * t * t);
}

struct HoldCase {
    const char* name;
    std::vector<float> circleTimes; // seconds into the flight at which a target stands
    float heldAngle;
};
void PrintTo(const HoldCase& c, std::ostream* os) {
    *os << c.name;
}

class ArrowHold : public ::testing::TestWithParam<HoldCase> {};

// Spun hard every frame, the arrow still ends every frame at its held angle; each target it
// passes tilts it by 5 degrees and vanishes.
TEST_P(ArrowHold, KeepsItsLaunchAngleMinusFivePerCircle) {
    const HoldCase& c = GetParam();
    const float speed = 9.0f;
    json targets = json::array();
    for (std::size_t i = 0; i < c.circleTimes.size(); ++i)
        targets.push_back(CircleAt("Target" + std::to_string(i), FlightAt(30.0f, speed, c.circleTimes[i])));
    BowLevel level(LevelScene(targets));
    level.PointerShot(PullFor(30.0f, speed));
    ASSERT_EQ(level.arrows().size(), 1u);
    Arrow* arrow = level.arrows()[0];
    Ref<Object> arrowObject = &arrow->object();
    Rigidbody2D* body = arrowObject->GetComponent<Rigidbody2D>();

    level.world.Step(1);
    EXPECT_TRUE(arrow->lateStart);
    EXPECT_NEAR(arrow->x, 30.0f, 1e-3);
    std::size_t passed = 0;
    for (int frame = 0; frame < 60 && arrowObject && body->type() == BodyType::Dynamic; ++frame) {
        body->SetAngularVelocity(900.0f);
        level.world.Step(1);
        if (!arrowObject) break;
        while (passed < c.circleTimes.size() &&
               !level.world.FindObject("Target" + std::to_string(passed))->activeSelf())
            ++passed;
        EXPECT_NEAR(Signed(arrowObject->eulerAngles().z), 30.0f - 5.0f * static_cast<float>(passed), 1e-3)
            << "frame " << frame;
    }
    EXPECT_EQ(passed, c.circleTimes.size());
    for (std::size_t i = 0; i < c.circleTimes.size(); ++i)
        EXPECT_FALSE(level.world.FindObject("Target" + std::to_string(i))->activeSelf());
    EXPECT_NEAR(arrow->x, c.heldAngle, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Flights, ArrowHold,
                         ::testing::Values(HoldCase{"NoTargets", {}, 30.0f},
                                           HoldCase{"TwoTargets", {0.2f, 0.6f}, 20.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ArrowGround, StopsAtOnceOnTheGroundAndIsGoneATenthOfASecondLater) {
    BowLevel level;
    level.PointerShot({-0.6f, -0.3f}); // a low shot forward that meets the ground quickly
    ASSERT_EQ(level.arrows().size(), 1u);
    Ref<Object> arrow = &level.arrows()[0]->object();
    Rigidbody2D* body = arrow->GetComponent<Rigidbody2D>();
    int frames = 0;
    while (arrow && body->type() == BodyType::Dynamic && frames++ < 180)
        level.world.Step(1);
    ASSERT_TRUE(arrow);
    ASSERT_EQ(body->type(), BodyType::Static);
    const float landedAt = level.world.time();
    const Vec3 where = arrow->position();
    EXPECT_LT(where.y, -3.7f); // at the ground's top (y = -4), give or take the arrow's size
    EXPECT_GT(where.x, kBowAt.x);

    while (level.world.time() < landedAt + 0.1f - 0.02f) {
        level.world.Step(1);
        ASSERT_TRUE(arrow) << "gone too early, at " << level.world.time() - landedAt;
        EXPECT_EQ(arrow->position(), where);
    }
    level.world.Step(3);
    EXPECT_FALSE(arrow);
}

struct SlabCase {
    const char* name;
    const char* tag;
    bool fallsThrough;
};
void PrintTo(const SlabCase& c, std::ostream* os) {
    *os << c.name;
}

class ArrowThroughGunmen : public ::testing::TestWithParam<SlabCase> {};

// Two bodies stand one under the other below a dropped arrow. Gunmen ("Enemy") stop it for one
// touch and then let it through, one after the other; anything else holds it.
TEST_P(ArrowThroughGunmen, PassesAfterTheFirstTouch) {
    const SlabCase& c = GetParam();
    auto slab = [&](const char* name, float y) {
        return json{{"name", name},
                    {"tag", c.tag},
                    {"position", {kBowAt.x, y}},
                    {"components", json::array({{{"type", "BoxCollider2D"}, {"size", {2.0, 0.1}}}})}};
    };
    BowLevel level(LevelScene(json::array({slab("Upper", -3.4f), slab("Lower", -3.7f)})));
    level.PointerShot({0.0f, 0.0f}); // no impulse: it drops
    ASSERT_EQ(level.arrows().size(), 1u);
    Ref<Object> arrow = &level.arrows()[0]->object();
    float lowest = arrow->position().y;
    for (int i = 0; i < 90 && arrow; ++i) {
        level.world.Step(1);
        if (arrow) lowest = std::min(lowest, arrow->position().y);
    }
    if (c.fallsThrough) {
        EXPECT_LT(lowest, -3.75f); // below the lower gunman, on to the ground
    } else {
        ASSERT_TRUE(arrow);
        EXPECT_GT(lowest, -3.4f); // resting on the upper body
    }
}

INSTANTIATE_TEST_SUITE_P(Tags, ArrowThroughGunmen,
                         ::testing::Values(SlabCase{"Gunmen", "Enemy", true},
                                           SlabCase{"Ledges", "Untagged", false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace rs::bowtest

namespace rs::bowtest {
namespace {

// The sample scene's two targets lie on one comfortable shot from the bow.
TEST(ArrowSample, OneShotInTheSampleSceneTakesBothTargets) {
    World world;
    world.LoadSceneNow("bow");
    world.Step(1);
    InputFrame in = BowLevel::Pointer(BowLevel::Screen(kBowAt), true);
    world.Step(1, in);
    in.pointer = BowLevel::PullScreen({-1.23f, -1.34f});
    world.Step(2, in);
    in.pointerHeld = false;
    world.Step(1, in);
    ASSERT_EQ(world.FindComponents<Arrow>().size(), 1u);
    const Arrow* arrow = world.FindComponents<Arrow>()[0];
    const float launched = std::atan2(1.34f, 1.23f) * kRad2Deg;
    world.Run(1.5f);
    EXPECT_FALSE(world.FindObject("CircleNear")->activeSelf());
    EXPECT_FALSE(world.FindObject("CircleFar")->activeSelf());
    EXPECT_NEAR(Signed(arrow->x), launched - 10.0f, 1e-3);
}

} // namespace
} // namespace rs::bowtest
