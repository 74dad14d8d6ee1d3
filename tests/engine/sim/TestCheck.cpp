// The level check on a stand-in level: a sound level passes, and each way a level can be wrong
// gives a line of its own.
#include "engine/sim/Check.h"

#include "TinyLevel.h"

#include <gtest/gtest.h>

namespace rs {
namespace {

using testing::Expect;
using testing::Shots;
using testing::TinyLevels;
using testing::TinyLevelScene;

// Feeds small made-up levels to CheckLevel and compares the complete list of failure lines, so an
// extra, missing or reordered line fails too. TinyLevels supplies the scenes by name, Shots turns
// JSON text into the input to play, and Expect(7, 300, 1) sets level 7, a best score of 300 and
// one arrow. An empty list means the level is sound.
TEST(SimulationCheck, ASoundLevelHasNoFailures) {
    auto make = TinyLevels({{"Level7", TinyLevelScene({})}});
    EXPECT_EQ(CheckLevel(Expect(7, 300, 1), Shots(R"([{"t":0.5,"shot":[-150,0]}])"), make),
              std::vector<std::string>{});
}

TEST(SimulationCheck, EachWayALevelCanBeWrongGivesItsOwnLine) {
    struct Case {
        const char* name;
        Json level;
        std::optional<std::string> solution;
        std::vector<std::string> failures;
    };
    // The shot to [-150,0] passes the plain level and [150,0] fails it. With cutsNeeded at 1 the
    // passing shot alone leaves the result at "none", but it passes after a first shot to [0,150].
    // That second arrow lowers the score to 200, which shows up in the score, the arrow count and
    // both saved score keys: four lines from one cause. An offset of 1 saves currentLevel as 7 + 1
    // = 8 and leaves the other keys right, hence a single line.
    const std::vector<Case> cases = {
        {"passes idle",
         TinyLevelScene({{"passIdle", true}}),
         R"([{"t":0.5,"shot":[-150,0]}])",
         {"Level7: passes with no input (after 1 s)"}},
        {"no solution", TinyLevelScene({}), std::nullopt, {"Level7: no \"solution\" in the level file"}},
        {"solution fails",
         TinyLevelScene({}),
         R"([{"t":0.5,"shot":[150,0]}])",
         {"Level7: the solution does not pass (result \"fail\" after 1 s, 1 arrows)"}},
        {"solution never ends",
         TinyLevelScene({{"cutsNeeded", 1}}),
         R"([{"t":0.5,"shot":[-150,0]}])",
         {"Level7: the solution does not pass (result \"none\" after 20.5 s, 1 arrows)"}},
        {"too many arrows",
         TinyLevelScene({{"cutsNeeded", 1}}),
         R"([{"t":0.5,"shot":[0,150]},{"t":1,"shot":[-150,0]}])",
         {"Level7: the solution scores 200, the best score is 300",
          "Level7: the solution uses 2 arrows; the best score needs at most 1",
          "Level7: \"Score_Level7\" is 200, expected 300",
          "Level7: \"Score_Level_Temp7\" is 200, expected 300"}},
        {"progress not saved",
         TinyLevelScene({{"saveProgress", false}}),
         R"([{"t":0.5,"shot":[-150,0]}])",
         {"Level7: \"Level8\" was not saved (expected 1)",
          "Level7: \"Score_Level7\" was not saved (expected 300)",
          "Level7: \"Score_Level_Temp7\" was not saved (expected 300)",
          "Level7: \"currentLevel\" was not saved (expected 7)"}},
        {"wrong value",
         TinyLevelScene({{"currentLevelOffset", 1}}),
         R"([{"t":0.5,"shot":[-150,0]}])",
         {"Level7: \"currentLevel\" is 8, expected 7"}},
        {"unusable input",
         TinyLevelScene({}),
         R"([{"t":0.5,"click":"Nothing"}])",
         {"Level7: solution: events[0]: click \"Nothing\": this run has no UI to click (no UI hook)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stays empty for the row without a solution, which is different from a solution with no
        // events.
        std::optional<InputTimeline> sol;
        if (c.solution) sol = Shots(*c.solution);
        EXPECT_EQ(CheckLevel(Expect(7, 300, 1), sol, TinyLevels({{"Level7", c.level}})), c.failures);
    }
}

TEST(SimulationCheck, AMissingSceneIsReportedNotThrown) {
    // The empty shot list still counts as a solution, so the one line expected is about the scene.
    // It comes from the idle run, and no second line follows for the solution.
    auto failures = CheckLevel(Expect(999, 300, 1), Shots("[]"), TinyLevels({}));
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], "Level999: idle run: unknown scene \"Level999\"");
}

} // namespace
} // namespace rs
