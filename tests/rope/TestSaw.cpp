// Hanging saws: held by their rope, dropped by a cut, and gone 0.2 s after landing on the
// ground or a right-walking ledge.
#include "../boy/GameSceneSupport.h"

#include "engine/services/PreferenceStore.h"
#include "rope/SawController.h"

#include <gtest/gtest.h>

namespace rs {
namespace {

using namespace rs::testing;

class SawTest : public ::testing::Test {
  protected:
    void SetUp() override { prefs::OpenInMemory(); }
    void TearDown() override { prefs::Close(); }
};

Json SawAt(Vec2 pos, bool withAnimator = true) {
    Json saw = {{"template", "templates/saw"}, {"id", "saw"}, {"position", {pos.x, pos.y}}};
    if (!withAnimator) {
        // The same saw without an animation controller.
        saw = {{"name", "Saw"},
               {"id", "saw"},
               {"tag", "Saw"},
               {"layer", 9},
               {"position", {pos.x, pos.y}},
               {"components",
                Json::array({{{"type", "Rigidbody2D"}, {"mass", 0.03}},
                             {{"type", "CircleCollider2D"}, {"radius", 0.45}, {"offset", {0, -0.75}}},
                             {{"type", "SawController"}}})}};
    }
    return saw;
}

struct LandingCase {
    const char* tag;
    bool vanishes;
};

class SawLandingTest : public SawTest, public ::testing::WithParamInterface<LandingCase> {};

TEST_P(SawLandingTest, StopsAndVanishesOnlyOnGroundAndRightWalkingLedges) {
    World w;
    LoadScene(w, "saw_landing", {Block("Surface", GetParam().tag, {0, -2}, {4, 0.4f}), SawAt({0, 0})});
    auto* saw = w.FindComponent<SawController>();
    ASSERT_NE(saw, nullptr);
    Ref<Object> sawObject = &saw->object();
    Ref<Animator> anim = saw->object().GetComponent<Animator>();

    // It falls onto the surface within half a second and rests there.
    bool stopped = false;
    for (int i = 0; i < 120 && sawObject; ++i) {
        w.Step(1);
        if (anim && anim->GetBool(AnimParams::StopRotate)) stopped = true;
    }
    if (GetParam().vanishes) {
        EXPECT_TRUE(stopped) << "stopped spinning before it went";
        EXPECT_FALSE(sawObject) << "gone after landing";
    } else {
        ASSERT_TRUE(sawObject) << "stays";
        EXPECT_FALSE(stopped);
        EXPECT_LT(sawObject->position().y, -0.5f) << "it did land";
    }
}

INSTANTIATE_TEST_SUITE_P(Surfaces, SawLandingTest,
                         ::testing::Values(LandingCase{"ground", true}, LandingCase{"Level1", true},
                                           LandingCase{"Level2", true}, LandingCase{"Level3", true},
                                           LandingCase{"MovingBoard", false},
                                           LandingCase{"Level1RightToLeft", false},
                                           LandingCase{"TriangleBarrier", false}),
                         [](const auto& info) { return std::string(info.param.tag); });

// The deadline is 0.2 s after the first touch, whatever touches follow, with or without an
// animation controller.
class SawDeadlineTest : public SawTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SawDeadlineTest, GoneExactlyPointTwoSecondsAfterTheFirstLanding) {
    World w;
    // Two ledges side by side under the saw: it lands on one and rolls onto the other.
    LoadScene(w, "saw_deadline",
              {Block("LedgeA", Tags::Level2, {-1, -2}, {2, 0.4f}),
               Block("LedgeB", Tags::Ground, {1.0f, -2.05f}, {2, 0.4f}), SawAt({-0.3f, 0}, GetParam())});
    Ref<Object> saw = &w.FindComponent<SawController>()->object();
    saw->GetComponent<Rigidbody2D>()->SetVelocity({3.0f, 0.0f});

    // First landing: the frame in which the saw's removal got scheduled.
    const std::size_t before = w.pendingTimedCount();
    ASSERT_TRUE(StepUntil(
        w, [&] { return w.pendingTimedCount() > before; }, 120));
    const float landedAt = w.time();
    while (w.time() < landedAt + 0.2f - 0.5f / 60.0f) {
        ASSERT_TRUE(saw) << "removed early, at " << w.time() - landedAt;
        w.Step(1);
    }
    w.Step(1);
    EXPECT_FALSE(saw) << "still there 0.2 s after landing";
}

INSTANTIATE_TEST_SUITE_P(Animator, SawDeadlineTest, ::testing::Values(true, false), [](const auto& info) {
    return std::string(info.param ? "WithAnimator" : "WithoutAnimator");
});

TEST_F(SawTest, SampleSawFallsWhenItsRopeIsCutAndVanishesOnTheLedge) {
    World w;
    TraceLog trace;
    w.LoadSceneNow("saw_ledge");
    w.scenes().AddTemplate("templates/test_arrow", Mover("Arrow", Tags::Arrow, {0.08f, 0.08f}, false));
    w.Run(1.0f);
    Ref<Object> saw = &w.FindComponent<SawController>()->object();
    const float hanging = saw->position().y;
    w.Run(1.0f);
    EXPECT_NEAR(saw->position().y, hanging, 0.05f) << "the rope holds the saw";

    Object* arrow = Instantiate(w.scenes().GetTemplate("templates/test_arrow"));
    MoveTo(arrow, Vec2(LinksOf(w.FindObject("SawRope"))[2]->position()));
    w.Run(3.0f);
    EXPECT_EQ(trace.Count("rope_cut"), 1);
    EXPECT_FALSE(saw) << "landed on the ledge and vanished";
}

} // namespace
} // namespace rs
