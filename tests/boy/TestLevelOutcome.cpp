// Passing and failing a level: the waits, the score, and the four saved values, read back from
// a real SQLite file.
#include "GameSceneSupport.h"

#include "engine/services/PreferenceStore.h"

#include <gtest/gtest.h>

#include <map>

namespace rs {
namespace {

using namespace rs::testing;

/// The game saves into a real preference file; Saved() reads it back as a restarted game would.
class LevelOutcomeTest : public SavedProgressTest {};

// One finished level: what the store holds beforehand, how many arrows remain, and the exact
// contents expected afterwards.
struct PassCase {
    // Becomes the suffix of the generated test's name, so GoogleTest needs it unique and made of
    // letters, digits or underscores.
    const char* name;
    int level;
    // Arrows not yet shot out of five, so 4 means one was used.
    int shotsLeft;
    std::map<std::string, int> before;
    std::map<std::string, int> after; // every key the store holds afterwards
};

class PerformLevelPassTest : public LevelOutcomeTest, public ::testing::WithParamInterface<PassCase> {};

// Calls the pass step directly, without a goal, a bow or the wait, so the score depends only on
// the level and the arrows left. Nothing is stepped after the call: the dialog and the saved
// values must both be in place when it returns.
TEST_P(PerformLevelPassTest, SavesScoreProgressAndShowsThePassedDialog) {
    const PassCase& c = GetParam();
    // Earlier progress has to be stored before the pass, because the best score and the furthest
    // level are decided against it.
    for (auto& [k, v] : c.before)
        prefs::SetInt(k, v);
    World w;
    // The scene's name is the only place this test gives the level number, and the saved keys are
    // expected to carry it.
    LoadScene(w, "Level" + std::to_string(c.level), {BoyAt({0, 0})});
    w.Step(1);
    Boy* boy = Boy::Instance.get();
    boy->PerformLevelPass(c.shotsLeft);
    EXPECT_TRUE(boy->newLevelDialog()->activeSelf());
    EXPECT_FALSE(boy->failLevelDialog()->activeSelf());
    // Compares the whole map, so a stray extra key fails the test just as a missing or wrong one
    // does.
    EXPECT_EQ(Saved(), c.after);
}

// The same arrows score differently by level: with 2 left, three were used, which gives 200 on
// level 4 but 300 on level 90. Score_Level keeps the best result while Score_Level_Temp takes the
// latest, so on level 7 a 200 after a 300 leaves 300 and 200. currentLevel only moves forward: 12
// stays 12 after passing level 7, but 6 becomes 7.
INSTANTIATE_TEST_SUITE_P(
    Passes, PerformLevelPassTest,
    ::testing::Values(
        PassCase{"OneArrowFresh",
                 1,
                 4,
                 {},
                 {{"Score_Level1", 300}, {"Score_Level_Temp1", 300}, {"Level2", 1}, {"currentLevel", 1}}},
        PassCase{"NoArrowUsedScores100",
                 1,
                 5,
                 {},
                 {{"Score_Level1", 100}, {"Score_Level_Temp1", 100}, {"Level2", 1}, {"currentLevel", 1}}},
        PassCase{"TwoArrowScale",
                 4,
                 2,
                 {},
                 {{"Score_Level4", 200}, {"Score_Level_Temp4", 200}, {"Level5", 1}, {"currentLevel", 4}}},
        PassCase{"ThreeArrowScale",
                 90,
                 2,
                 {},
                 {{"Score_Level90", 300}, {"Score_Level_Temp90", 300}, {"Level91", 1}, {"currentLevel", 90}}},
        PassCase{"LowerScoreKeepsBestAndFurthest",
                 7,
                 3,
                 {{"Score_Level7", 300}, {"Score_Level_Temp7", 300}, {"currentLevel", 12}},
                 {{"Score_Level7", 300}, {"Score_Level_Temp7", 200}, {"Level8", 1}, {"currentLevel", 12}}},
        PassCase{"HigherScoreReplacesBest",
                 7,
                 4,
                 {{"Score_Level7", 100}, {"currentLevel", 6}},
                 {{"Score_Level7", 300}, {"Score_Level_Temp7", 300}, {"Level8", 1}, {"currentLevel", 7}}},
        PassCase{
            "LastLevelOpensLevel281",
            280,
            4,
            {{"currentLevel", 279}},
            {{"Score_Level280", 300}, {"Score_Level_Temp280", 300}, {"Level281", 1}, {"currentLevel", 280}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The goal and a deadly contact start their routines; the dialogs come exactly 1 s and 2 s later.
struct TimingCase {
    const char* tag;
    // Seconds from the deciding contact to the dialog.
    float wait;
    const char* result;
};

class OutcomeTimingTest : public LevelOutcomeTest, public ::testing::WithParamInterface<TimingCase> {};

TEST_P(OutcomeTimingTest, DialogAppearsAfterExactlyTheWait) {
    World w;
    TraceLog trace;
    LoadScene(
        w, "Level3",
        {Ground(), BoyAt({0, -4 + kBoyFeet + 0.05f}), Mover("Thing", GetParam().tag, {0.5f, 0.5f}, true)});
    Boy* boy = Boy::Instance.get();
    // Gives him time to land, so the contact under test meets him on the ground.
    w.Run(0.5f);
    MoveTo(w.FindObject("Thing"), Vec2(boy->object().position()) + Vec2(0, -0.7f));
    // This flag turns true when the outcome is decided, well before a dialog is shown, so it marks
    // the start of the wait.
    ASSERT_TRUE(StepUntil(
        w, [&] { return boy->isPassorFailsDialogPopUp(); }, 3));
    const double decidedAt = w.timeExact();
    Object* dialog =
        std::string(GetParam().result) == "passed" ? boy->newLevelDialog() : boy->failLevelDialog();
    // Stops one frame short of the wait. For 1 s that is 59 steps of 1/60 s, each checked for an
    // early dialog, and the step after the loop is the 60th, which must show it. The 1e-6 keeps
    // rounding in the clock from adding a step, which would make the check inside fail.
    while (w.timeExact() + 1e-6 < decidedAt + GetParam().wait - 1.0 / 60.0) {
        w.Step(1);
        ASSERT_FALSE(dialog->activeSelf()) << "shown early at +" << w.timeExact() - decidedAt;
    }
    w.Step(1);
    EXPECT_TRUE(dialog->activeSelf());
    ASSERT_EQ(trace.Count("outcome"), 1);
    EXPECT_EQ(trace.Of("outcome")[0]["result"], GetParam().result);
    EXPECT_EQ(trace.Of("outcome")[0]["level"], 3);
    // The tolerance is far below one frame (about 0.0167 s), so an outcome a single frame off
    // fails.
    EXPECT_NEAR(trace.Of("outcome")[0]["t"].get<double>() - decidedAt, GetParam().wait, 1e-3);
    // A fail saves nothing; a pass saves its four values.
    EXPECT_EQ(Saved().size(), std::string(GetParam().result) == "passed" ? 4u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, OutcomeTimingTest,
                         ::testing::Values(TimingCase{"GameEnd", 1.0f, "passed"},
                                           TimingCase{"TriangleBarrier", 2.0f, "failed"},
                                           TimingCase{"Bullet", 2.0f, "failed"}),
                         [](const auto& info) { return std::string(info.param.tag); });

TEST_F(LevelOutcomeTest, DeathDuringThePassWaitChangesNothing) {
    World w;
    TraceLog trace;
    LoadScene(w, "Level5",
              {Ground(), BoyAt({0, -4 + kBoyFeet + 0.05f}), Mover("Goal", Tags::GameEnd, {0.5f, 0.5f}, true),
               Mover("Spikes", Tags::TriangleBarrier, {0.5f, 0.5f}, false)});
    Boy* boy = Boy::Instance.get();
    w.Run(0.5f);
    MoveTo(w.FindObject("Goal"), Vec2(boy->object().position()) + Vec2(0, -0.7f));
    w.Step(2);
    // Still inside the 1 s pass wait, so the spikes reach him after the goal has decided but
    // before the dialog is up.
    w.Run(0.4f);
    MoveTo(w.FindObject("Spikes"), Vec2(boy->object().position()) + Vec2(0, -0.7f));
    // Long enough for the pass dialog and also for a fail dialog, which would come 2 s after the
    // spikes if they counted.
    w.Run(3.0f);
    EXPECT_FALSE(boy->IsPlayerDead);
    EXPECT_TRUE(boy->newLevelDialog()->activeSelf());
    EXPECT_FALSE(boy->failLevelDialog()->activeSelf());
    ASSERT_EQ(trace.Count("outcome"), 1);
    EXPECT_EQ(trace.Of("outcome")[0]["result"], "passed");
    EXPECT_EQ(Saved().at("currentLevel"), 5);
}

} // namespace
} // namespace rs
