// The boy's contact rules as a player meets them: what he lands on, what he leaves, what kills
// him, what throws him and what wins the level, each with the outcome still open and closed.
#include "GameSceneSupport.h"

#include "engine/services/PreferenceStore.h"

#include <gtest/gtest.h>

namespace rs {
namespace {

using namespace rs::testing;

class BoyContactTest : public ::testing::Test {
  protected:
    void SetUp() override { prefs::OpenInMemory(); }
    void TearDown() override { prefs::Close(); }
};

// ---- landing and leaving (touch begin and touch end) ----

struct LandingCase {
    const char* tag;
    CurrentPostion position; // after landing
    int walk;                // +1 walks right, -1 walks left, 0 stands
    bool board;              // becomes the board's child
};

const LandingCase kLandings[] = {
    {"ground", CurrentPostion::Ground, +1, false},
    {"MovingBoard", CurrentPostion::MovingBoard, 0, true},
    {"MovingBoardLevel1", CurrentPostion::Level1, 0, true},
    {"MovingBoardLevel2", CurrentPostion::Level2, 0, true},
    {"MovingBoardLevel3", CurrentPostion::Level3, 0, true},
    {"Level1", CurrentPostion::Level1, +1, false},
    {"Level2", CurrentPostion::Level2, +1, false},
    {"Level3", CurrentPostion::Level3, +1, false},
    {"Level1RightToLeft", CurrentPostion::Level1, -1, false},
    {"Level2RightToLeft", CurrentPostion::Level2, -1, false},
    {"Level3RightToLeft", CurrentPostion::Level3, -1, false},
    {"Untagged", CurrentPostion::Top, 0, false},
};

struct LandingParam {
    LandingCase c;
    bool closed; // the outcome was decided (the goal reached) before he lands
};

class BoyLandingTest : public BoyContactTest, public ::testing::WithParamInterface<LandingParam> {
  protected:
    // The boy drops from just above a wide block carrying the tag.
    void Land(World& w) {
        Json objects = {Block("Surface", GetParam().c.tag, {0, -2}, {8, 0.4f}),
                        BoyAt({0, -1.8f + kBoyFeet + 0.1f}), Mover("Goal", Tags::GameEnd, {1, 1}, true)};
        LoadScene(w, "landing", objects);
        boy = Boy::Instance.get();
        w.Step(1);
        if (GetParam().closed) {
            MoveTo(w.FindObject("Goal"), Vec2(boy->object().position()) + Vec2(0, -0.7f));
            ASSERT_TRUE(StepUntil(
                w, [&] { return boy->isPassorFailsDialogPopUp(); }, 3));
            MoveTo(w.FindObject("Goal"), {40, 40});
        }
        w.Run(0.5f);
    }
    Boy* boy = nullptr;
};

TEST_P(BoyLandingTest, LandingSetsPositionAndStartsWhatTheSurfaceSays) {
    World w;
    TraceLog trace;
    Land(w);
    const LandingCase& c = GetParam().c;
    const bool open = !GetParam().closed;
    // The position changes whether or not the outcome is decided.
    EXPECT_EQ(boy->PlayerPosition, c.position);
    if (c.position != CurrentPostion::Top) {
        ASSERT_GE(trace.Count("boy_landed"), 1);
        EXPECT_EQ(trace.Of("boy_landed").back()["position"],
                  EnumNames(c.position)[static_cast<int>(c.position)]);
    }
    // Idle, walking and riding only while it is open.
    const bool known = c.position != CurrentPostion::Top;
    EXPECT_EQ(AnimBool(*boy, AnimParams::IsIdle), open && known);
    EXPECT_EQ(boy->shouldPlayerMove(), open && c.walk > 0);
    EXPECT_EQ(boy->shouldPlayerMoveRightToLeft(), open && c.walk < 0);
    EXPECT_EQ(boy->isPlayerOnMovingBoard(), open && c.board);
    EXPECT_EQ(boy->object().parent() == w.FindObject("Surface"), open && c.board);

    // What the player sees: he walks the right way at 4 units a second, or stands.
    const float x0 = boy->object().position().x;
    w.Run(0.5f);
    const float dx = boy->object().position().x - x0;
    const float expected = open ? 2.0f * static_cast<float>(c.walk) : 0.0f;
    EXPECT_NEAR(dx, expected, 0.05f);
    if (open && c.walk != 0) {
        EXPECT_EQ(boy->facingDirection(), c.walk > 0 ? FacingDirection::Right : FacingDirection::Left);
    }
}

TEST_F(BoyContactTest, HeStopsAtTheGoalWhicheverWayHeWalks) {
    struct Case {
        const char* tag;
        int walk; // the way he walks on it
    };
    for (const Case c : {Case{"ground", +1}, Case{"Level1", +1}, Case{"Level1RightToLeft", -1}}) {
        SCOPED_TRACE(c.tag);
        prefs::OpenInMemory();
        World w;
        // He lands and walks towards a goal two units along his way.
        LoadScene(w, "goal",
                  {Block("Surface", c.tag, {0, -2}, {20, 0.4f}), BoyAt({0, -1.8f + kBoyFeet + 0.1f}),
                   Block("Goal", Tags::GameEnd, {2.0f * c.walk, -1.0f}, {0.5f, 2}, true)});
        Boy* boy = Boy::Instance.get();
        ASSERT_TRUE(StepUntil(
            w, [&] { return boy->isPassorFailsDialogPopUp(); }, 180));
        const float atGoal = boy->object().position().x;
        w.Run(0.9f);
        EXPECT_NEAR(boy->object().position().x, atGoal, 0.05f) << "he walked on past the goal";
        EXPECT_FALSE(boy->shouldPlayerMove());
        EXPECT_FALSE(boy->shouldPlayerMoveRightToLeft());
    }
}

TEST_P(BoyLandingTest, LeavingSetsSpaceAndStopsWhatTheSurfaceStarted) {
    World w;
    Land(w);
    const LandingCase& c = GetParam().c;
    const bool open = !GetParam().closed;
    const bool wasWalkingRight = boy->shouldPlayerMove();
    // Lifted clear of the surface: the touch ends.
    boy->object().SetPosition(boy->object().position() + Vec3(0, 3, 0));
    w.Step(2);
    const std::string tag = c.tag;
    if (tag == "ground" || tag == "Untagged") {
        // Leaving the ground (or anything untagged) changes nothing.
        EXPECT_EQ(boy->PlayerPosition, c.position);
        EXPECT_EQ(boy->shouldPlayerMove(), wasWalkingRight);
        EXPECT_EQ(boy->shouldPlayerMove(), open && tag == "ground");
        return;
    }
    EXPECT_EQ(boy->PlayerPosition, CurrentPostion::Space);
    EXPECT_FALSE(boy->shouldPlayerMoveRightToLeft());
    EXPECT_FALSE(boy->shouldPlayerMove());
    EXPECT_FALSE(boy->isPlayerOnMovingBoard());
    EXPECT_EQ(boy->object().parent(), nullptr) << "leaving a board always unparents him";
}

std::vector<LandingParam> LandingParams() {
    std::vector<LandingParam> out;
    for (bool closed : {false, true})
        for (const auto& c : kLandings)
            out.push_back({c, closed});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Surfaces, BoyLandingTest, ::testing::ValuesIn(LandingParams()),
                         [](const auto& info) {
                             return std::string(info.param.c.tag) +
                                    (info.param.closed ? "_AfterOutcome" : "_Open");
                         });

// ---- deadly contacts and the goal, while he hangs from his rope ----

struct OutcomeCase {
    const char* name;
    const char* tag;
    bool trigger;       // the other object is a trigger area (else a solid body)
    const char* result; // "failed", "passed"
    bool releasesRope;
};

const OutcomeCase kOutcomes[] = {
    {"ArrowTouch", "Arrow", false, "failed", true},
    {"BarrierTouch", "TriangleBarrier", false, "failed", true},
    {"BarrierEnter", "TriangleBarrier", true, "failed", true},
    {"SawTouch", "Saw", false, "failed", true},
    {"BulletEnter", "Bullet", true, "failed", false},
    {"BearTouch", "Bear", false, "failed", false},
    {"GoalEnter", "GameEnd", true, "passed", false},
};

struct OutcomeParam {
    OutcomeCase c;
    bool closed; // the goal was already reached when this contact happens
};

class BoyOutcomeContactTest : public BoyContactTest, public ::testing::WithParamInterface<OutcomeParam> {};

TEST_P(BoyOutcomeContactTest, DecidesTheOutcomeOnceAndReleasesTheRopeAsTheRuleSays) {
    const OutcomeCase& c = GetParam().c;
    World w;
    TraceLog trace;
    LoadScene(w, "outcome",
              {Ground(), RopeAt("Rope1", {0, 3.5f}, "boy"), BoyAt({0, 3.5f - kBoyBelowHook}),
               Mover("Other", c.tag, {0.5f, 0.5f}, c.trigger),
               Mover("Goal", Tags::GameEnd, {0.5f, 0.5f}, true)});
    Boy* boy = Boy::Instance.get();
    w.Run(1.0f);
    Ref<Object> other = w.FindObject("Other");
    Ref<Object> rope = w.FindObject("Rope1");
    const Vec2 body = Vec2(boy->object().position()) + Vec2(0, -0.75f);

    if (GetParam().closed) {
        MoveTo(w.FindObject("Goal"), body);
        ASSERT_TRUE(StepUntil(
            w, [&] { return boy->isPassorFailsDialogPopUp(); }, 3));
        MoveTo(w.FindObject("Goal"), {40, 40});
        w.Step(2);
    }
    MoveTo(other.get(), body);
    w.Step(2);
    const float contactTime = w.time();
    if (other) MoveTo(other.get(), {40, -40});

    const bool acts = !GetParam().closed;
    const bool dies = acts && std::string(c.result) == "failed";
    EXPECT_EQ(boy->IsPlayerDead, dies);
    EXPECT_EQ(AnimBool(*boy, AnimParams::IsDead), dies);
    EXPECT_EQ(AnimBool(*boy, AnimParams::IsJump), GetParam().closed || std::string(c.result) == "passed");
    EXPECT_TRUE(boy->isPassorFailsDialogPopUp());
    EXPECT_FALSE(boy->shouldPlayerMove());
    if (dies) {
        ASSERT_EQ(trace.Count("boy_dead"), 1);
        EXPECT_EQ(trace.Of("boy_dead")[0]["cause"], c.tag);
    } else {
        EXPECT_EQ(trace.Count("boy_dead"), 0);
    }
    // A bullet that kills him is used up; one that comes too late is left alone.
    if (std::string(c.tag) == "Bullet") {
        EXPECT_EQ(static_cast<bool>(other), !acts);
    }

    // Released: his rope's last hinge is switched off and he falls to the ground.
    auto* hinge = LinksOf(rope.get()).back()->GetComponent<HingeJoint2D>();
    const bool released = acts && c.releasesRope;
    EXPECT_EQ(hinge->enabled, !released);
    w.Run(1.5f);
    if (released) {
        EXPECT_EQ(boy->PlayerPosition, CurrentPostion::Ground);
    } else {
        EXPECT_GT(boy->object().position().y, 0.5f) << "still hanging";
    }

    // The outcome dialog: 1 s after the goal, 2 s after a death; once.
    w.Run(1.0f);
    const auto outcomes = trace.Of("outcome");
    ASSERT_EQ(outcomes.size(), 1u);
    const std::string result = GetParam().closed ? "passed" : c.result;
    EXPECT_EQ(outcomes[0]["result"], result);
    if (acts) {
        EXPECT_NEAR(outcomes[0]["t"].get<double>() - contactTime, result == "passed" ? 1.0 : 2.0, 2.5 / 60.0);
    }
    EXPECT_EQ(boy->newLevelDialog()->activeSelf(), result == "passed");
    EXPECT_EQ(boy->failLevelDialog()->activeSelf(), result == "failed");
}

std::vector<OutcomeParam> OutcomeParams() {
    std::vector<OutcomeParam> out;
    for (bool closed : {false, true})
        for (const auto& c : kOutcomes)
            out.push_back({c, closed});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Contacts, BoyOutcomeContactTest, ::testing::ValuesIn(OutcomeParams()),
                         [](const auto& info) {
                             return std::string(info.param.c.name) +
                                    (info.param.closed ? "_AfterOutcome" : "_Open");
                         });

TEST_F(BoyContactTest, KilledWhileHangingFallsAndDoesNotWalkAfterLanding) {
    World w;
    LoadScene(w, "barrier_hanging",
              {Ground(), RopeAt("Rope1", {0, 3.5f}, "boy"), BoyAt({0, 3.5f - kBoyBelowHook}),
               Mover("Spikes", Tags::TriangleBarrier, {0.5f, 0.5f}, true)});
    Boy* boy = Boy::Instance.get();
    w.Run(1.0f);
    MoveTo(w.FindObject("Spikes"), Vec2(boy->object().position()) + Vec2(0, -0.75f));
    w.Step(2);
    MoveTo(w.FindObject("Spikes"), {40, 40});
    ASSERT_TRUE(StepUntil(
        w, [&] { return boy->PlayerPosition == CurrentPostion::Ground; }, 180));
    const float x = boy->object().position().x;
    w.Run(1.0f);
    EXPECT_FALSE(AnimBool(*boy, AnimParams::IsIdle));
    EXPECT_FALSE(boy->shouldPlayerMove());
    EXPECT_NEAR(boy->object().position().x, x, 0.05f);
}

// A bear kills only while it lives, and never releases the rope.
class BoyBearTest : public BoyContactTest, public ::testing::WithParamInterface<bool> {};

TEST_P(BoyBearTest, OnlyALivingBearKills) {
    const bool bearDead = GetParam();
    World w;
    Json bear = Mover("Bear", Tags::Bear, {0.6f, 0.6f}, false);
    bear["components"].push_back({{"type", "Bear"}, {"IsBearDead", bearDead}, {"ShouldBearMove", false}});
    LoadScene(w, "bear",
              {Ground(), RopeAt("Rope1", {0, 3.5f}, "boy"), BoyAt({0, 3.5f - kBoyBelowHook}), bear});
    Boy* boy = Boy::Instance.get();
    w.Run(1.0f);
    MoveTo(w.FindObject("Bear"), Vec2(boy->object().position()) + Vec2(0, -0.75f));
    w.Step(2);
    MoveTo(w.FindObject("Bear"), {40, 40});
    EXPECT_EQ(boy->IsPlayerDead, !bearDead);
    EXPECT_EQ(boy->isPassorFailsDialogPopUp(), !bearDead);
    w.Run(2.5f);
    EXPECT_EQ(boy->failLevelDialog()->activeSelf(), !bearDead);
    EXPECT_GT(boy->object().position().y, 0.5f) << "still on his rope";
}

INSTANTIATE_TEST_SUITE_P(Bears, BoyBearTest, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "DeadBear" : "LivingBear");
});

// ---- springs ----

struct SpringCase {
    const char* tag;
    float sideways; // times JumpingMoveSpeed
};

class BoySpringTest : public BoyContactTest,
                      public ::testing::WithParamInterface<std::tuple<SpringCase, bool>> {};

TEST_P(BoySpringTest, OnePushAsAForceAndTheWalkStops) {
    const auto [c, closed] = GetParam();
    World w;
    LoadScene(w, "spring",
              {Ground(), BoyAt({-3, -4 + kBoyFeet + 0.05f}), Mover("Spring", c.tag, {0.5f, 0.5f}, true),
               Mover("Goal", Tags::GameEnd, {0.5f, 0.5f}, true)});
    Boy* boy = Boy::Instance.get();
    auto* body = boy->object().GetComponent<Rigidbody2D>();
    ASSERT_TRUE(StepUntil(
        w, [&] { return boy->shouldPlayerMove(); }, 60));
    w.Run(0.25f);
    if (closed) {
        MoveTo(w.FindObject("Goal"), Vec2(boy->object().position()) + Vec2(0, -0.7f));
        ASSERT_TRUE(StepUntil(
            w, [&] { return boy->isPassorFailsDialogPopUp(); }, 3));
        MoveTo(w.FindObject("Goal"), {40, 40});
        w.Step(2);
    }
    const Vec2 before = body->velocity();
    MoveTo(w.FindObject("Spring"), Vec2(boy->object().position()) + Vec2(0, -0.7f));
    w.Step(1); // enters the spring's area: velocity zeroed, force queued
    MoveTo(w.FindObject("Spring"), {40, 40});
    w.Step(1); // the force acts over this step
    const Vec2 v = body->velocity();
    if (closed) {
        EXPECT_NEAR(v.y, before.y, 0.2f) << "a spring after the outcome does nothing";
        return;
    }
    EXPECT_FALSE(boy->shouldPlayerMove());
    EXPECT_TRUE(AnimBool(*boy, AnimParams::IsIdle));
    // A force of (sideways * 10, 10) over one step of 1/60 s on his mass, plus one step of gravity.
    const float dt = 1.0f / 60.0f;
    const float m = body->GetMass();
    const float j = static_cast<float>(boy->JumpingMoveSpeed);
    EXPECT_NEAR(v.x, c.sideways * j * dt / m, 0.05f * c.sideways * j * dt / m);
    EXPECT_NEAR(v.y, j * dt / m + PhysicsWorld::Of(w).gravity().y * dt, 0.05f * j * dt / m);
    // He flies up and to the right, and does not walk after coming down on the ground... until
    // the landing starts his walk again.
    w.Run(0.3f);
    EXPECT_GT(boy->object().position().y, -4 + kBoyFeet + 0.5f);
}

INSTANTIATE_TEST_SUITE_P(Springs, BoySpringTest,
                         ::testing::Combine(::testing::Values(SpringCase{"Spring", 0.35f},
                                                              SpringCase{"Spring1", 0.5f}),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).tag) +
                                    (std::get<1>(info.param) ? "_AfterOutcome" : "_Open");
                         });

} // namespace
} // namespace rs
