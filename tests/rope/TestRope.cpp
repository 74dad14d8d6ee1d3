// Ropes as the player meets them: built before the first frame, hanging as a chain that holds
// its length, and cut whole by an arrow from any link.
#include "../boy/GameSceneSupport.h"
#include "RopeHoldScene.h"

#include "engine/services/PreferenceStore.h"
#include "rope/Rope.h"

#include <gtest/gtest.h>

#include <cmath>

namespace rs {
namespace {

using namespace rs::testing;

class RopeTest : public ::testing::Test {
  protected:
    void SetUp() override { prefs::OpenInMemory(); }
    void TearDown() override { prefs::Close(); }
};

TEST_F(RopeTest, DefaultRopeChainsHookThroughSevenLinksToTheBoy) {
    World w;
    w.LoadSceneNow("rope_one");
    w.Step(1);
    Object* rope = w.FindObject("Rope1");
    ASSERT_NE(rope, nullptr);
    const auto links = LinksOf(rope);
    ASSERT_EQ(links.size(), 7u);

    Object* hook = rope->Find("Hook");
    ASSERT_NE(hook, nullptr);
    Boy* boy = Boy::Instance.get();
    ASSERT_NE(boy, nullptr);

    // hook -> link 0 -> ... -> link 6 -> boy at (0, -0.3) in his own coordinates.
    EXPECT_EQ(hook->GetComponent<HingeJoint2D>()->connectedBody.get(), links[0]->GetComponent<Rigidbody2D>());
    for (std::size_t i = 0; i + 1 < links.size(); ++i)
        EXPECT_EQ(links[i]->GetComponent<HingeJoint2D>()->connectedBody.get(),
                  links[i + 1]->GetComponent<Rigidbody2D>())
            << "link " << i;
    auto* last = links.back()->GetComponent<HingeJoint2D>();
    EXPECT_EQ(last->connectedBody.get(), boy->object().GetComponent<Rigidbody2D>());
    EXPECT_FLOAT_EQ(last->connectedAnchor.x, 0.0f);
    EXPECT_FLOAT_EQ(last->connectedAnchor.y, -0.3f);
    ASSERT_EQ(boy->links().size(), 1u);
    EXPECT_EQ(boy->links()[0].get(), links.back());

    // The hook holds the last link at the rope's distance, rigidly.
    auto* spring = hook->GetComponent<SpringJoint2D>();
    ASSERT_NE(spring, nullptr);
    EXPECT_EQ(spring->connectedBody.get(), links.back()->GetComponent<Rigidbody2D>());
    EXPECT_FALSE(spring->autoConfigureDistance);
    EXPECT_FALSE(spring->autoConfigureConnectedAnchor);
    EXPECT_FLOAT_EQ(spring->distance, 2.0f);
    EXPECT_FLOAT_EQ(spring->frequency, 0.0f);
}

TEST_F(RopeTest, RopeWithoutLinksHangsTheBodyOnTheHookItself) {
    World w;
    LoadScene(w, "rope_zero", {Ground(), RopeAt("Rope0", {0, 3}, "boy", 0), BoyAt({0, 3.3f})});
    w.Step(1);
    Object* rope = w.FindObject("Rope0");
    Object* hook = rope->Find("Hook");
    Boy* boy = Boy::Instance.get();
    EXPECT_TRUE(LinksOf(rope).empty());
    EXPECT_EQ(hook->GetComponent<HingeJoint2D>()->connectedBody.get(),
              boy->object().GetComponent<Rigidbody2D>());
    ASSERT_EQ(boy->links().size(), 1u);
    EXPECT_EQ(boy->links()[0].get(), hook);
    // No distance joint holding the hook to itself.
    EXPECT_EQ(hook->GetComponent<SpringJoint2D>(), nullptr);
    // He hangs: two seconds later he is still up at the hook.
    w.Run(2.0f);
    EXPECT_GT(boy->object().position().y, 2.0f);
}

// The chain draws out of one point within a second and then keeps its length while the boy
// swings, without exploding, for two minutes of play.
TEST_F(RopeTest, ChainDrawsOutQuicklyAndHoldsItsLengthWhileSwinging) {
    World w;
    w.LoadSceneNow("rope_one");
    w.Step(1);
    Object* rope = w.FindObject("Rope1");
    Object* hook = rope->Find("Hook");
    const auto links = LinksOf(rope);
    Boy* boy = Boy::Instance.get();
    auto* body = boy->object().GetComponent<Rigidbody2D>();

    auto worstGap = [&] {
        float worst = 0.0f;
        for (Object* l : links)
            worst = std::max(worst, glm::length(HingePointOnLink(l) - ConnectedHingePoint(l)));
        auto* hh = hook->GetComponent<HingeJoint2D>();
        Vec2 hookPoint = Vec2(hook->TransformPoint(Vec3(hh->anchor, 0)));
        Vec2 firstTop = Vec2(links[0]->TransformPoint(Vec3(hh->connectedAnchor, 0)));
        return std::max(worst, glm::length(hookPoint - firstTop));
    };

    w.Run(1.0f);
    EXPECT_LT(worstGap(), 0.03f) << "links not drawn out into a chain after one second";
    const Vec3 restingBoy = boy->object().position();
    EXPECT_NEAR(restingBoy.x, -1.0f, 0.1f);
    EXPECT_NEAR(restingBoy.y, 3.5f - kBoyBelowHook, 0.1f);

    // Swing him hard sideways and keep playing.
    body->SetVelocity({6.0f, 0.0f});
    float worst = 0.0f;
    float maxReach = 0.0f;
    for (int s = 0; s < 120 * 60; ++s) {
        w.Step(1);
        if (s % 10 == 0) {
            worst = std::max(worst, worstGap());
            maxReach =
                std::max(maxReach, glm::length(Vec2(boy->object().position()) - Vec2(hook->position())));
        }
    }
    EXPECT_LT(worst, 0.05f) << "visible stretching between links";
    // The hook-to-grip distance never exceeds the rope's length by a visible amount.
    EXPECT_LT(maxReach, kBoyBelowHook + 0.6f);
    const Vec3 p = boy->object().position();
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    EXPECT_GT(p.y, -4.0f);
}

struct CutCase {
    const char* name;
    int linkIndex;
};

class RopeCutTest : public RopeTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(RopeCutTest, ArrowInAnyLinkRemovesTheWholeRopeAtTheEndOfThatFrame) {
    World w;
    TraceLog trace;
    Json objects = {Ground(), RopeAt("Rope1", {0, 3.5f}, "boy"), BoyAt({0, 3.5f - kBoyBelowHook}),
                    Mover("Arrow", Tags::Arrow, {0.08f, 0.08f}, false)};
    LoadScene(w, "rope_cut", objects);
    w.Run(1.0f);
    Object* rope = w.FindObject("Rope1");
    auto links = LinksOf(rope);
    ASSERT_EQ(links.size(), 7u);

    // At the moment the cut happens, every link is still there: removal waits for the frame's end.
    int aliveAtCut = -1;
    int sink = trace::AddSink([&](const Json& e) {
        if (e.value("type", "") == "rope_cut") {
            aliveAtCut = 0;
            for (Object* l : links)
                aliveAtCut += l->alive() ? 1 : 0;
        }
    });
    Object* target = links[static_cast<std::size_t>(GetParam().linkIndex)];
    MoveTo(w.FindObject("Arrow"), Vec2(target->position()));
    ASSERT_TRUE(StepUntil(
        w, [&] { return trace.Count("rope_cut") > 0; }, 3));
    trace::RemoveSink(sink);
    EXPECT_EQ(aliveAtCut, 7);
    EXPECT_TRUE(LinksOf(rope).empty());
    for (int i = 0; i < rope->childCount(); ++i)
        EXPECT_NE(rope->GetChild(i)->tag, Tags::Link);
    EXPECT_NE(rope->Find("Hook"), nullptr) << "the hook stays";

    const auto cuts = trace.Of("rope_cut");
    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_EQ(cuts[0]["rope"], "Rope1");
    EXPECT_EQ(cuts[0]["links"], 7);

    // Nothing holds the boy any more: he falls to the ground.
    ASSERT_TRUE(StepUntil(
        w, [&] { return Boy::Instance->PlayerPosition == CurrentPostion::Ground; }, 180));
}

INSTANTIATE_TEST_SUITE_P(Links, RopeCutTest,
                         ::testing::Values(CutCase{"first", 0}, CutCase{"middle", 3}, CutCase{"last", 6}),
                         [](const auto& info) { return std::string(info.param.name); });

class RopeNoCutTest : public RopeTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RopeNoCutTest, OnlyAnArrowCuts) {
    World w;
    TraceLog trace;
    LoadScene(w, "rope_nocut",
              {Ground(), RopeAt("Rope1", {0, 3.5f}, "boy"), BoyAt({0, 3.5f - kBoyBelowHook}),
               Mover("Intruder", GetParam(), {0.3f, 0.3f}, false)});
    w.Run(1.0f);
    Object* rope = w.FindObject("Rope1");
    Object* intruder = w.FindObject("Intruder");
    intruder->SetLayer(8); // even on the links' own layer, touching every link
    for (Object* l : LinksOf(rope)) {
        MoveTo(intruder, Vec2(l->position()));
        w.Step(2);
    }
    EXPECT_EQ(LinksOf(rope).size(), 7u);
    EXPECT_EQ(trace.Count("rope_cut"), 0);
}

INSTANTIATE_TEST_SUITE_P(Tags, RopeNoCutTest,
                         ::testing::Values("Player", "Bullet", "Link", "Saw", "Untagged"));

TEST_F(RopeTest, BoyOnTwoRopesHangsOnWhenOneIsCut) {
    World w;
    w.LoadSceneNow("rope_two");
    w.scenes().AddTemplate("templates/test_arrow", Mover("Arrow", Tags::Arrow, {0.08f, 0.08f}, false));
    w.Run(1.0f);
    Boy* boy = Boy::Instance.get();
    ASSERT_EQ(boy->links().size(), 2u);
    const float hangingY = boy->object().position().y;

    Object* arrow = Instantiate(w.scenes().GetTemplate("templates/test_arrow"));
    MoveTo(arrow, Vec2(LinksOf(w.FindObject("RopeLeft"))[3]->position()));
    w.Step(2);
    EXPECT_TRUE(LinksOf(w.FindObject("RopeLeft")).empty());
    EXPECT_EQ(LinksOf(w.FindObject("RopeRight")).size(), 7u);
    w.Run(3.0f);
    // He swings under the right hook, still far above the ground.
    const Vec3 p = boy->object().position();
    EXPECT_GT(p.y, hangingY - 0.6f);
    EXPECT_LT(glm::length(Vec2(p) - Vec2(0.0f, 3.5f)), kBoyBelowHook + 0.15f);
    EXPECT_EQ(boy->PlayerPosition, CurrentPostion::Top);

    MoveTo(arrow, Vec2(LinksOf(w.FindObject("RopeRight"))[3]->position()));
    ASSERT_TRUE(StepUntil(
        w, [&] { return boy->PlayerPosition == CurrentPostion::Ground; }, 240));
}

struct HoldCase {
    const char* name;
    int links;
    rope_hold::Motion motion;
};

class RopeHoldTest : public RopeTest, public ::testing::WithParamInterface<HoldCase> {};

// Long ropes used to fly apart (gaps of many units, links far below the hook) and a carried
// rope stretched past its length: every hinge stays shut and the grip within the chain's
// length, for the longest ropes as for short ones, hanging, swinging and carried at speed 4.
TEST_P(RopeHoldTest, RopeOfAnyLengthHangsAsAChain) {
    World w;
    const auto f = rope_hold::Play(w, GetParam().links, GetParam().motion, 10 * 60, 2 * 60);
    ASSERT_TRUE(f) << "the chain was not built whole";
    EXPECT_LT(f->worstGap, 0.06f) << "a gap opened at a hinge";
    EXPECT_LT(f->worstOver, 0.07f) << "the rope stretched past its length";
    if (GetParam().motion == rope_hold::Motion::Still) {
        EXPECT_LT(f->endSpeed, 0.5f) << "the chain never settles";
    }
}

INSTANTIATE_TEST_SUITE_P(Ropes, RopeHoldTest,
                         ::testing::Values(HoldCase{"Links10Still", 10, rope_hold::Motion::Still},
                                           HoldCase{"Links60Still", 60, rope_hold::Motion::Still},
                                           HoldCase{"Links200Still", 200, rope_hold::Motion::Still},
                                           HoldCase{"Links100Swinging", 100, rope_hold::Motion::Swinging},
                                           HoldCase{"Links200Swinging", 200, rope_hold::Motion::Swinging},
                                           HoldCase{"Links10Carried", 10, rope_hold::Motion::Carried},
                                           HoldCase{"Links200Carried", 200, rope_hold::Motion::Carried}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace rs
