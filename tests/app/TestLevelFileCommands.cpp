// The level tools given a player's level file in place of a level: `check FILE`, `solve FILE`,
// `rate FILE` and `sim --scene FILE`, run as the program itself.
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include "engine/core/ContentDir.h"
#include "engine/core/Registry.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace rs {
namespace {

struct Output {
    int code;
    std::string text;
};

// `args` is taken by value because the program's path goes in front of it. The output lands in a
// folder of this call's own, apart from the one where a test keeps its level file, and is read
// before that folder object goes out of scope.
Output Ropeshot(std::vector<std::string> args) {
    testing::TempDir dir;
    args.insert(args.begin(), ROPESHOT_BINARY);
    const int code = testing::Run(args, dir / "out.txt");
    return {code, testing::ReadFile(dir / "out.txt")};
}

/// The shipped Level 1 as a player's file, with or without its solution.
std::string LevelOneText(bool withSolution) {
    Json j = Json::parse(testing::ReadFile(ContentDir() / "levels" / "Level1.json"));
    if (!withSolution) j.erase("solution");
    return j.dump(1);
}

TEST(LevelFileCommands, EveryToolPlaysAPlayersLevelFile) {
    testing::TempDir dir;
    const std::string file = (dir / "mine.json").string();
    testing::WriteFile(file, LevelOneText(true));

    Output check = Ropeshot({"check", file});
    EXPECT_EQ(check.code, 0) << check.text;
    EXPECT_NE(check.text.find("1 passed, 0 failed"), std::string::npos) << check.text;

    // `sim` is given its input as a separate file, so the level's solution is written out by
    // itself.
    testing::WriteFile(dir / "solution.json", Json(Json::parse(LevelOneText(true))["solution"]).dump());
    Output sim = Ropeshot({"sim", "--scene", file, "--input", (dir / "solution.json").string()});
    EXPECT_EQ(sim.code, 0) << sim.text;
    // The result object is the first line of the output; with no newline, find gives npos and
    // substr takes the whole text. Parsing without exceptions turns bad JSON into a discarded
    // value, which the is_object assertion then reports together with the output.
    const Json end = Json::parse(sim.text.substr(0, sim.text.find('\n')), nullptr, false);
    ASSERT_TRUE(end.is_object()) << sim.text;
    EXPECT_EQ(end["result"], "pass");
    EXPECT_EQ(end["score"], 300);

    Output rate = Ropeshot({"rate", file, "--samples", "10"});
    EXPECT_EQ(rate.code, 0) << rate.text;
    EXPECT_NE(rate.text.find("\"difficulty\""), std::string::npos) << rate.text;
    EXPECT_NE(rate.text.find(file + ": arrow 1"), std::string::npos) << rate.text;
}

// The order of the steps matters, since one file goes through them: check refuses it unsolved,
// solve adds the solution in place, and check then accepts it.
TEST(LevelFileCommands, SolveWritesTheSolutionIntoTheFileAndCheckThenPassesIt) {
    testing::TempDir dir;
    const std::string file = (dir / "unsolved.json").string();
    testing::WriteFile(file, LevelOneText(false));
    Output before = Ropeshot({"check", file});
    EXPECT_EQ(before.code, 1);
    EXPECT_NE(before.text.find(file + ": no \"solution\""), std::string::npos) << before.text;

    Output solve = Ropeshot({"solve", file, "--jobs", "2", "--write"});
    // This is an ASSERT because the const Json read below must not be indexed with a missing key,
    // and a failed solve could leave "solution" out.
    ASSERT_EQ(solve.code, 0) << solve.text;
    EXPECT_NE(solve.text.find("wrote the solution into " + file), std::string::npos) << solve.text;
    const Json written = Json::parse(testing::ReadFile(file));
    EXPECT_EQ(written["solution"]["events"].size(), 1u);
    // Parsed values are compared, so the file's layout may change as long as the objects keep
    // their content and order.
    EXPECT_EQ(written["objects"], Json::parse(LevelOneText(false))["objects"]);

    Output after = Ropeshot({"check", file});
    EXPECT_EQ(after.code, 0) << after.text;
}

TEST(LevelFileCommands, AHostileFileIsRefusedByEveryToolWithItsLine) {
    testing::TempDir dir;
    struct Case {
        const char* what;
        std::string text;
        std::string expect;
    };
    // The expected line follows from the newlines in the text: one before the template, two before
    // the far position. 1e300 is a valid JSON number, though far past what a float holds, whereas
    // NaN is not JSON and fails in the parser.
    const std::vector<Case> cases = {
        {"a template outside the content folder",
         "{\"objects\": [\n {\"template\": \"../../etc/passwd\", \"name\": \"X\"}\n]}\n",
         "line 2: X: field \"template\""},
        {"a number past the world", "{\"objects\": [\n\n {\"name\": \"Far\", \"position\": [1e300, 0]}\n]}\n",
         "line 3: Far: field \"position\""},
        {"no JSON", "{\"objects\": [\n  {\"name\": NaN}\n]}\n", "not valid JSON: parse error at line 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = (dir / "hostile.json").string();
        testing::WriteFile(file, c.text);
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {"check", file}, {"solve", file}, {"rate", file}, {"sim", "--scene", file}}) {
            SCOPED_TRACE(args[0]);
            const Output o = Ropeshot(args);
            EXPECT_NE(o.code, 0) << o.text;
            EXPECT_NE(o.text.find(file + ": " + c.expect), std::string::npos) << o.text;
        }
    }
    // A folder, or a file that is not there, is no level file either.
    for (const std::string& file : {dir.path().string() + "/missing.json", dir.path().string()}) {
        // A path that cannot be read as a level must still be counted, as one failed level with
        // exit code 1.
        const Output o = Ropeshot({"check", file});
        EXPECT_EQ(o.code, 1) << o.text;
        EXPECT_NE(o.text.find("0 passed, 1 failed"), std::string::npos) << o.text;
    }
}

} // namespace
} // namespace rs
