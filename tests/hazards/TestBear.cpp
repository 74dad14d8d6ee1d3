// Bears: the charge at ten times the walking speed towards the boy's x, stopping there and
// following him, the patrol taking over again, and what touching a bear does.
#include "HazardScene.h"

#include "boy/Boy.h"
#include "engine/draw/Animator.h"
#include "engine/physics/Physics.h"
#include "hazards/Bear.h"

namespace rs::test {
namespace {

Json BearAt(float x, float y, float speed, bool patrol, const char* height = "Top") {
    Json b = {{"template", "templates/bear"}, {"name", "Bear"}, {"position", {x, y}}};
    Json rules = {{"type", "Bear"}, {"MovingSpeed", speed}, {"BearCurrentPosition", height}};
    if (patrol) {
        rules["Position1"] = "@B1";
        rules["Position2"] = "@B2";
        rules["StartPosition"] = "@B2";
    }
    b["components"] = Json::array({rules});
    return b;
}

// The boy hangs still at the bear's height ("Top"). Without a patrol the charge alone moves it.
TEST(Bear, ChargesToTheBoysXStopsThereAndFollowsHim) {
    World w;
    Load(w, "bear_charge", Scene({BearAt(0, -3.5f, 1.0f, false), BoyAt(-2, 2, true)}));
    Object* bear = w.FindObject("Bear");
    Bear* b = bear->GetComponent<Bear>();
    Object* boy = &Boy::Instance->object();

    // From the first frame, at 10 u/s, landing exactly on his x.
    w.Step(1);
    EXPECT_EQ(b->facingDirection(), FacingDirection::Left);
    EXPECT_NEAR(bear->position().x, -10.0f / 60.0f, 1e-5f);
    EXPECT_EQ(bear->GetComponent<Animator>()->GetFloat("speed"), 1.0f);
    w.Step(12); // 2 units at 1/6 a frame: 12 steps, a 13th for the last float rounding
    EXPECT_EQ(bear->position().x, -2.0f);
    // Standing right below him (equal x) the bear turns right and does not move.
    w.Step(30);
    EXPECT_EQ(bear->position().x, -2.0f);
    EXPECT_EQ(b->facingDirection(), FacingDirection::Right);
    EXPECT_EQ(bear->position().y, -3.5f); // only ever horizontally
    // He moves (as he would swinging): the bear follows to his new x.
    boy->SetPosition(boy->position() + Vec3(3.0f, 0, 0));
    w.Step(20);
    EXPECT_EQ(bear->position().x, 1.0f);
    EXPECT_FALSE(b->IsBearDead);
    EXPECT_TRUE(b->ShouldBearMove);
}

// The charge carries the bear beyond its patrol's left end. When the boy lands (at another
// height) the patrol takes over towards the unchanged target and turns only at its exact x.
TEST(Bear, ChargeBeyondTheWaypointsThenThePatrolResumes) {
    World w;
    Load(w, "bear_resume",
         Scene({Marker("B1", -2, -3.5f), Marker("B2", 2, -3.5f), BearAt(0, -3.5f, 2.0f, true),
                BoyAt(-5, 3, true), Slab("Ledge", "ground", 0, 1.5f, 16)}));
    Object* bear = w.FindObject("Bear");
    Bear* b = bear->GetComponent<Bear>();
    w.Run(1.0f);
    // The patrol's 2 u/s to the right against the charge's 20 u/s to the left: it ends on his x.
    EXPECT_EQ(bear->position().x, -5.0f);
    EXPECT_EQ(b->nextPosition(), Vec3(2, -3.5f, 0));

    // He drops onto the ground ledge above the bear: the bear is no longer at his height.
    Boy::Instance->object().GetComponent<Rigidbody2D>()->SetBodyType(BodyType::Dynamic);
    std::vector<float> xs;
    bool turnedAtB2 = false;
    for (int i = 0; i < 5 * 60; ++i) {
        w.Step(1);
        xs.push_back(bear->position().x);
        if (bear->position().x == 2.0f) turnedAtB2 = true;
    }
    EXPECT_EQ(Boy::Instance->PlayerPosition, CurrentPostion::Ground);
    EXPECT_FALSE(Boy::Instance->IsPlayerDead);
    ASSERT_TRUE(turnedAtB2);
    // Back to patrolling: right at 2 u/s past the left waypoint (no exact match, no turn) up to
    // the right one, then left again.
    auto top = std::max_element(xs.begin(), xs.end());
    EXPECT_EQ(*top, 2.0f);
    EXPECT_TRUE(std::is_sorted(xs.begin(), top));
    EXPECT_EQ(b->nextPosition(), Vec3(-2, -3.5f, 0));
    EXPECT_LT(xs.back(), 2.0f);
    EXPECT_EQ(b->facingDirection(), FacingDirection::Left);
}

struct TouchCase {
    const char* name;
    bool bearDead;
    bool boyDies;
};
void PrintTo(const TouchCase& c, std::ostream* os) {
    *os << c.name;
}

class BearTouch : public ::testing::TestWithParam<TouchCase> {};

// The boy falls onto a bear. Its trigger area always makes it attack (and stop); only a live
// bear kills him.
TEST_P(BearTouch, LiveBearKillsDeadBearIsHarmless) {
    const TouchCase& c = GetParam();
    World w;
    Json bear = BearAt(0, -3.5f, 1.0f, false, "Ground");
    if (c.bearDead) bear["components"][0]["IsBearDead"] = true;
    Load(w, "bear_touch", Scene({bear, BoyAt(0, 0)}));
    Bear* b = w.FindObject("Bear")->GetComponent<Bear>();
    w.Run(1.5f);
    EXPECT_EQ(Boy::Instance->IsPlayerDead, c.boyDies);
    EXPECT_TRUE(w.FindObject("Bear")->GetComponent<Animator>()->GetBool("isAttack"));
    EXPECT_FALSE(b->ShouldBearMove);
    EXPECT_EQ(b->IsBearDead, c.bearDead);
}

INSTANTIATE_TEST_SUITE_P(Cases, BearTouch,
                         ::testing::Values(TouchCase{"LiveBear", false, true},
                                           TouchCase{"DeadBear", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace rs::test
