// Whole levels played with scripted input: the player presses on the bow, drags, releases;
// the arrow cuts the rope or hits the boy; the level ends and its progress is saved.
#include "GameSceneSupport.h"

#include "bow/Bow.h"
#include "engine/draw/Camera.h"
#include "engine/draw/Sprite.h"
#include "engine/services/PreferenceStore.h"

#include <gtest/gtest.h>

#include <set>

namespace rs {
namespace {

using namespace rs::testing;

constexpr Vec2 kBowAt{-7.0f, -3.0f};

/// A level scene as the level files are made: base and bow rig, ground, plus `extra`.
Json LevelScene(Json extra) {
    Json objects = {{{"template", "templates/level/bow"}, {"position", {kBowAt.x, kBowAt.y}}}, Ground()};
    for (auto& e : extra)
        objects.push_back(e);
    return {{"include", {"templates/level/base"}}, {"objects", objects}};
}

Vec2 Screen(Vec2 world) {
    return Vec2(Camera::WorldToScreen(Vec3(world, 0.0f)));
}

InputFrame Pointer(Vec2 world, bool held) {
    InputFrame in;
    in.pointer = Screen(world);
    in.pointerHeld = held;
    return in;
}

/// Press on the bow, drag to `kBowAt + pull`, release there: one arrow, flying against the pull.
void Shoot(World& w, Vec2 pull) {
    w.Step(1, Pointer(kBowAt, true));
    w.Step(2, Pointer(kBowAt + pull, true));
    w.Step(1, Pointer(kBowAt + pull, false));
}

/// The game saves into a real preference file; Saved() reads it back as a restarted game would.
class LevelEndToEndTest : public SavedProgressTest {};

// The pull that sends an arrow through the middle of the rope hanging from (-1, 3.5).
constexpr Vec2 kPullAtRope{-1.3333f, -1.6f};

TEST_F(LevelEndToEndTest, OneShotCutsTheRopeTheBoyWalksToTheGoalAndThePassIsSaved) {
    World w;
    TraceLog trace;
    w.scenes().AddScene("Level1", LevelScene({RopeAt("Rope1", {-1, 3.5f}, "boy"),
                                              BoyAt({-1, 3.5f - kBoyBelowHook}),
                                              {{"template", "templates/goal"}, {"position", {5, -3.2f}}}}));
    w.LoadSceneNow("Level1");
    w.Run(1.0f);
    Boy* boy = Boy::Instance.get();
    ASSERT_NE(boy, nullptr);

    Shoot(w, kPullAtRope);
    ASSERT_EQ(trace.Count("shot"), 1);
    ASSERT_TRUE(StepUntil(
        w, [&] { return trace.Count("rope_cut") > 0; }, 120))
        << "the arrow missed the rope";
    ASSERT_TRUE(StepUntil(
        w, [&] { return boy->PlayerPosition == CurrentPostion::Ground; }, 180));
    EXPECT_TRUE(boy->shouldPlayerMove());
    ASSERT_TRUE(StepUntil(
        w, [&] { return trace.Count("outcome") > 0; }, 6 * 60))
        << "never reached the goal";
    EXPECT_FALSE(boy->IsPlayerDead);
    EXPECT_TRUE(boy->newLevelDialog()->activeSelf());
    const Json outcome = trace.Of("outcome")[0];
    EXPECT_EQ(outcome["result"], "passed");
    EXPECT_EQ(outcome["score"], 300);
    EXPECT_EQ(outcome["level"], 1);
    EXPECT_EQ(Saved(),
              (std::map<std::string, int>{
                  {"Score_Level1", 300}, {"Score_Level_Temp1", 300}, {"Level2", 1}, {"currentLevel", 1}}));
}

TEST_F(LevelEndToEndTest, AnArrowThatHitsTheBoyKillsHimReleasesHimAndStopsTheBow) {
    World w;
    TraceLog trace;
    w.scenes().AddScene("Level2",
                        LevelScene({RopeAt("Rope1", {-1, 3.5f}, "boy"), BoyAt({-1, 3.5f - kBoyBelowHook})}));
    w.LoadSceneNow("Level2");
    w.Run(1.0f);
    Boy* boy = Boy::Instance.get();
    Bow* bow = Bow::Instance.get();
    ASSERT_TRUE(boy && bow);

    Shoot(w, {-1.3333f, -1.26f}); // straight at his chest
    ASSERT_TRUE(StepUntil(
        w, [&] { return boy->IsPlayerDead; }, 120))
        << "the arrow missed him";
    EXPECT_EQ(trace.Of("boy_dead").at(0)["cause"], "Arrow");
    EXPECT_TRUE(bow->hitTheBoyByArrow());
    EXPECT_EQ(trace.Count("rope_cut"), 0);
    EXPECT_FALSE(LinksOf(w.FindObject("Rope1")).back()->GetComponent<HingeJoint2D>()->enabled);
    ASSERT_TRUE(StepUntil(
        w, [&] { return boy->PlayerPosition == CurrentPostion::Ground; }, 180))
        << "still held";

    // The bow no longer shoots, with four arrows left.
    Shoot(w, kPullAtRope);
    EXPECT_EQ(trace.Count("shot"), 1);
    EXPECT_EQ(bow->GetRemainingShootCount(), 4);
    w.Run(2.0f);
    EXPECT_TRUE(boy->failLevelDialog()->activeSelf());
    EXPECT_FALSE(boy->newLevelDialog()->activeSelf());
    EXPECT_TRUE(Saved().empty());
}

// The shots are counted when the 1 s wait after the goal ends: an arrow shot during it counts.
// After the wait the passed dialog is up; the press lands beside it, so the bow still shoots,
// but the score was already counted.
struct WaitShotCase {
    const char* name;
    float shootAfter; // seconds after reaching the goal
    int score;
    int shots;
};

class ShotsCountedTest : public LevelEndToEndTest, public ::testing::WithParamInterface<WaitShotCase> {};

TEST_P(ShotsCountedTest, ShotsAreCountedWhenThePassWaitEnds) {
    World w;
    TraceLog trace;
    w.scenes().AddScene("Level1", LevelScene({BoyAt({-2, -4 + kBoyFeet + 0.05f}),
                                              {{"template", "templates/goal"}, {"position", {0, -3.2f}}}}));
    w.LoadSceneNow("Level1");
    Boy* boy = Boy::Instance.get();
    ASSERT_TRUE(StepUntil(
        w, [&] { return boy->isPassorFailsDialogPopUp(); }, 120));
    w.Run(GetParam().shootAfter);
    Shoot(w, {1.0f, -1.0f}); // up and away to the left
    w.Run(1.5f);
    ASSERT_EQ(trace.Count("shot"), GetParam().shots);
    ASSERT_EQ(trace.Count("outcome"), 1);
    EXPECT_EQ(trace.Of("outcome")[0]["score"], GetParam().score);
    EXPECT_EQ(Saved().at("Score_Level1"), GetParam().score);
}

TEST_F(LevelEndToEndTest, TheBoyCheersAtTheGoalInsteadOfFreezingMidJump) {
    World w;
    w.scenes().AddScene("Level1", LevelScene({BoyAt({-2, -4 + kBoyFeet + 0.05f}),
                                              {{"template", "templates/goal"}, {"position", {0, -3.2f}}}}));
    w.LoadSceneNow("Level1");
    Boy* boy = Boy::Instance.get();
    ASSERT_TRUE(StepUntil(
        w, [&] { return boy->isPassorFailsDialogPopUp(); }, 120));
    std::set<std::string> pictures;
    for (int i = 0; i < 120; ++i) {
        w.Step(1);
        pictures.insert(boy->object().GetComponent<SpriteRenderer>()->sprite);
    }
    EXPECT_EQ(pictures, (std::set<std::string>{"art/boy_jump", "art/boy_hang"}))
        << "a jump and raised arms in turn, for as long as the dialog is up";
}

INSTANTIATE_TEST_SUITE_P(Shots, ShotsCountedTest,
                         ::testing::Values(WaitShotCase{"DuringTheWait", 0.5f, 300, 1},
                                           WaitShotCase{"AfterTheWait", 1.1f, 100, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace rs
