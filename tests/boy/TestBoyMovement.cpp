// The boy's own state and walking: facing, both walk flags at once, the moving-board flag, and
// the hidden dialogs he makes before his first frame.
#include "GameSceneSupport.h"

#include "engine/services/PreferenceStore.h"

#include <gtest/gtest.h>

namespace rs {
namespace {

using namespace rs::testing;

// The store is opened in memory before the test body and closed after it, so a pass saved at the
// goal leaves no preference file behind. Every World here is a local of its test body, so it is
// destroyed before TearDown closes the store.
class BoyMovementTest : public ::testing::Test {
  protected:
    void SetUp() override { prefs::OpenInMemory(); }
    void TearDown() override { prefs::Close(); }
};

TEST_F(BoyMovementTest, DialogsExistHiddenFromTheFirstFrameAndLayersEightAndNineIgnoreEachOther) {
    World w;
    w.LoadSceneNow("rope_one");
    w.Step(1);
    Boy* boy = Boy::Instance.get();
    ASSERT_NE(boy, nullptr);
    ASSERT_NE(boy->newLevelDialog(), nullptr);
    ASSERT_NE(boy->failLevelDialog(), nullptr);
    EXPECT_FALSE(boy->newLevelDialog()->activeSelf());
    EXPECT_FALSE(boy->failLevelDialog()->activeSelf());
    EXPECT_EQ(boy->newLevelDialog()->parent(), nullptr);
    EXPECT_TRUE(PhysicsWorld::Of(w).GetIgnoreLayerCollision(8, 9));
    // Five seconds outlasts both outcome waits (1 s for a pass, 2 s for a fail), so a dialog
    // routine started wrongly at loading would have shown its dialog by now.
    w.Run(5.0f);
    EXPECT_FALSE(boy->newLevelDialog()->activeSelf());
    EXPECT_FALSE(boy->failLevelDialog()->activeSelf());
}

TEST_F(BoyMovementTest, WalksToTheGoalAtFourUnitsASecondAndPasses) {
    World w;
    TraceLog trace;
    w.LoadSceneNow("boy_ground");
    Boy* boy = Boy::Instance.get();
    // He has to land before he walks, so the starting x is read once the walk flag is set; time
    // spent dropping would otherwise shorten the measured distance.
    ASSERT_TRUE(StepUntil(
        w, [&] { return boy->shouldPlayerMove(); }, 60));
    const float x0 = boy->object().position().x;
    w.Run(1.0f);
    // One step at this speed covers 4 / 60 = 0.067 units, so a tolerance of 0.02 catches even a
    // single missing or extra step.
    EXPECT_NEAR(boy->object().position().x - x0, 4.0f, 0.02f);
    EXPECT_FLOAT_EQ(AnimFloat(*boy, AnimParams::Speed), 4.0f);
    // The outcome is traced when the 1 s wait after the goal ends, so of these 240 steps (4 s)
    // about 3 s are left for the walk itself.
    ASSERT_TRUE(StepUntil(
        w, [&] { return trace.Count("outcome") > 0; }, 240));
    EXPECT_EQ(trace.Of("outcome")[0]["result"], "passed");
    EXPECT_TRUE(boy->newLevelDialog()->activeSelf());
}

TEST_F(BoyMovementTest, FlipTurnsAboutHisVerticalAxisOnlyWhenTheDirectionChanges) {
    World w;
    LoadScene(w, "flip", {BoyAt({0, 0})});
    Boy* boy = Boy::Instance.get();
    Object& o = boy->object();
    boy->Flip(FacingDirection::Right);
    EXPECT_NEAR(o.right().x, 1.0f, 1e-5f);
    boy->Flip(FacingDirection::Left);
    EXPECT_NEAR(o.right().x, -1.0f, 1e-5f);
    // His up axis must stay up: a half turn in the picture plane would also point right() to -1,
    // but would leave him upside down.
    EXPECT_NEAR(o.up().y, 1.0f, 1e-5f);
    EXPECT_EQ(boy->facingDirection(), FacingDirection::Left);
    boy->Flip(FacingDirection::Left);
    EXPECT_NEAR(o.right().x, -1.0f, 1e-5f) << "no second turn";
    boy->Flip(FacingDirection::Right);
    EXPECT_NEAR(o.right().x, 1.0f, 1e-5f);
}

// Standing across the ground and a right-to-left ledge, both walks run in one frame: right,
// then left; he stays put, ends facing left, and "speed" stays at his walking speed.
TEST_F(BoyMovementTest, BothWalkFlagsCancelOutAndHeEndsFacingLeft) {
    World w;
    // The blocks meet at x = 0 (the ground spans -4 to 0, the ledge 0 to 4), so a boy dropped
    // there touches both.
    LoadScene(w, "both_walks",
              {Block("Ground", Tags::Ground, {-2, -2}, {4, 0.4f}),
               Block("Ledge", Tags::Level1RightToLeft, {2, -2}, {4, 0.4f}),
               BoyAt({0, -1.8f + kBoyFeet + 0.05f})});
    Boy* boy = Boy::Instance.get();
    ASSERT_TRUE(StepUntil(
        w, [&] { return boy->shouldPlayerMove() && boy->shouldPlayerMoveRightToLeft(); }, 60));
    const float x0 = boy->object().position().x;
    w.Run(1.0f);
    EXPECT_NEAR(boy->object().position().x, x0, 0.02f);
    EXPECT_EQ(boy->facingDirection(), FacingDirection::Left);
    EXPECT_FLOAT_EQ(AnimFloat(*boy, AnimParams::Speed), 4.0f);
}

TEST_F(BoyMovementTest, MovingBoardFlagWalksHimOnlyWhileHeRidesABoard) {
    World w;
    // The box ends at x = -1.5 and the board starts at -1, so he cannot touch both while standing
    // at -3. The untagged box starts no walk of its own, which leaves the flag as the one thing
    // that could move him.
    LoadScene(w, "board_walk",
              {Block("Box", "Untagged", {-3, -2}, {3, 0.4f}),
               Block("Board", Tags::MovingBoard, {3, -2}, {8, 0.4f}),
               Json{{"template", "templates/boy"}, {"position", {-3, -1.8f + kBoyFeet + 0.05f}}}});
    Boy* boy = Boy::Instance.get();
    w.Run(0.5f);
    // Not on a board: the flag alone does nothing.
    boy->SetPlayerShouldMoveForwardOnMovingPlatForm(true);
    EXPECT_TRUE(boy->PlayerShouldMoveForwardOnMovingPlatForm());
    float x0 = boy->object().position().x;
    w.Run(0.5f);
    EXPECT_NEAR(boy->object().position().x, x0, 0.02f);

    // On the board he becomes its child and walks forward while the flag is set.
    boy->object().SetPosition(Vec3(2, -1.8f + kBoyFeet + 0.05f, 0));
    ASSERT_TRUE(StepUntil(
        w, [&] { return boy->isPlayerOnMovingBoard(); }, 60));
    EXPECT_EQ(boy->object().parent(), w.FindObject("Board"));
    // Measured afresh after the move to x = 2. Half a second of walking takes him to about 4, well
    // short of the board's right end at 7.
    x0 = boy->object().position().x;
    w.Run(0.5f);
    EXPECT_NEAR(boy->object().position().x - x0, 2.0f, 0.03f);
    EXPECT_FLOAT_EQ(AnimFloat(*boy, AnimParams::Speed), 4.0f);

    // Clearing the flag sets "speed" to 0 at once and stops him.
    boy->SetPlayerShouldMoveForwardOnMovingPlatForm(false);
    // No step runs between the call and this check, so the setter itself must write the parameter.
    EXPECT_FLOAT_EQ(AnimFloat(*boy, AnimParams::Speed), 0.0f);
    x0 = boy->object().position().x;
    w.Run(0.5f);
    EXPECT_NEAR(boy->object().position().x, x0, 0.02f);
}

TEST_F(BoyMovementTest, ClearingTheBoardFlagWhileWalkingZeroesSpeedOnlyUntilHisNextStep) {
    World w;
    w.LoadSceneNow("boy_ground");
    Boy* boy = Boy::Instance.get();
    ASSERT_TRUE(StepUntil(
        w, [&] { return boy->shouldPlayerMove(); }, 60));
    w.Step(2);
    // He is walking on the ground, not riding, so this call does not clear his walk flag. The next
    // step walks him again and writes 4 over the 0.
    boy->SetPlayerShouldMoveForwardOnMovingPlatForm(false);
    EXPECT_FLOAT_EQ(AnimFloat(*boy, AnimParams::Speed), 0.0f);
    w.Step(1);
    EXPECT_FLOAT_EQ(AnimFloat(*boy, AnimParams::Speed), 4.0f);
}

} // namespace
} // namespace rs
