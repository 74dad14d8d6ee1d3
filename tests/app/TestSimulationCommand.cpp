// The `ropeshot sim`, `check`, `solve` and `rate` commands, run as the program itself.
#include "support/ChildProcess.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include "engine/core/Registry.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>

namespace rs {
namespace {

// What one run of the program left behind. The exit code tells success from the kinds of failure,
// and the text is kept as separate lines so that a test can compare a whole run with one list.
struct Output {
    int code;
    // Blank lines are dropped and line ends removed. Standard error is mixed in, so a test that
    // expects one line also proves that no warning was printed beside it.
    std::vector<std::string> lines;
};

/// Runs the ropeshot program (standard output and error together), optionally over another
/// content folder.
Output Ropeshot(std::vector<std::string> args, const std::filesystem::path& content = {}) {
    // A fresh folder for each call holds the output file, so two runs within one test never read
    // each other's text.
    testing::TempDir dir;
    // The variable is set in the test process itself, for the child to inherit. An empty path
    // leaves it alone, and the program then finds its content in its usual way.
    if (!content.empty()) setenv("ROPESHOT_CONTENT", content.c_str(), 1);
    // The program's path goes in front as the first argument. The vector is taken by value, so a
    // caller can use its own list again for another run, as the rate test does.
    args.insert(args.begin(), ROPESHOT_BINARY);
    const int code = testing::Run(args, dir / "out.txt");
    // Without this, later runs in the same test process that name no content folder would still
    // get this one, which may already be deleted.
    if (!content.empty()) unsetenv("ROPESHOT_CONTENT");
    Output o{code, {}};
    // The text is read only after the run has returned its exit code, and before the temporary
    // folder goes out of scope.
    std::istringstream in(testing::ReadFile(dir / "out.txt"));
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) o.lines.push_back(line);
    return o;
}

// Runs the same scene with the same recorded press twice, each into its own trace file, and
// requires the two files to match byte for byte. Anything that varies between runs, such as a
// clock time or a memory address in a trace line, would break this.
TEST(SimulationCommand, SimPrintsTheEndLineAndWritesTheSameTraceEveryTime) {
    testing::TempDir dir;
    testing::WriteFile(
        dir / "pushes.json",
        R"({"events":[{"t":0.5,"pointer":"down","pos":[900,300]},{"t":0.6,"pointer":"up","pos":[900,300]}]})");
    std::string traces[2];
    for (int i = 0; i < 2; ++i) {
        const auto trace = dir / ("trace" + std::to_string(i) + ".jsonl");
        Output o = Ropeshot({"sim", "--scene", "core_tumble", "--input", (dir / "pushes.json").string(),
                             "--seconds", "2", "--trace", trace.string()});
        ASSERT_EQ(o.code, 0);
        // With the trace going to a file, the end line is all that may be printed. The assertion
        // also guards the access to the first line below.
        ASSERT_EQ(o.lines.size(), 1u);
        const Json end = Json::parse(o.lines[0]);
        EXPECT_EQ(end["type"], "end");
        // Two seconds give 120 frames, so the simulation steps 60 frames for each second asked
        // for.
        EXPECT_EQ(end["frames"], 120);
        EXPECT_EQ(end["result"], "none");
        traces[i] = testing::ReadFile(trace);
        EXPECT_EQ(Json::parse(traces[i].substr(0, traces[i].find('\n')))["type"], "scene_loaded");
        // Cuts out the trace's last line with its line end. The search starts at size - 2 to step
        // over the final line end: for "a\nb\n", of size 4, it starts at index 2, finds the line
        // end at 1 and keeps "b\n". Had the trace a single line, the search would find nothing,
        // and npos + 1 wraps to 0, which keeps the whole text.
        EXPECT_EQ(traces[i].substr(traces[i].rfind('\n', traces[i].size() - 2) + 1), o.lines[0] + "\n");
    }
    EXPECT_EQ(traces[0], traces[1]);

    // With "-" the trace is the standard output, ending in the end line.
    Output toStdout = Ropeshot({"sim", "--scene", "core_tumble", "--seconds", "1", "--trace", "-"});
    ASSERT_EQ(toStdout.code, 0);
    // At least one trace line has to come before the end line; the end line alone would mean that
    // the trace never reached standard output.
    ASSERT_GE(toStdout.lines.size(), 2u);
    EXPECT_EQ(Json::parse(toStdout.lines.back())["type"], "end");
}

// Bad input ends with exit code 2 and exactly one line, which names the command and then the
// problem. For a file, the line also gives its path and the index of the faulty event.
TEST(SimulationCommand, SimNamesTheProblemAndFailsOnBadInput) {
    testing::TempDir dir;
    // The event is well-formed JSON and lacks only its position, so the message must come from the
    // check of the fields and not from the JSON parser.
    testing::WriteFile(dir / "bad.json", R"({"events":[{"t":1,"pointer":"down"}]})");
    Output bad = Ropeshot({"sim", "--scene", "core_tumble", "--input", (dir / "bad.json").string()});
    EXPECT_EQ(bad.code, 2);
    ASSERT_EQ(bad.lines.size(), 1u);
    EXPECT_EQ(bad.lines[0],
              "ropeshot sim: " + (dir / "bad.json").string() + ": events[0]: field \"pos\" is missing");

    Output noScene = Ropeshot({"sim", "--scene", "NoSuchScene"});
    EXPECT_EQ(noScene.code, 2);
    ASSERT_EQ(noScene.lines.size(), 1u);
    EXPECT_EQ(noScene.lines[0], "ropeshot sim: unknown scene \"NoSuchScene\"");
}

// Builds a small content folder where every file but one fails for lack of a solution or for a
// wrong field, then compares the whole output. Content problems come first, then levels by number,
// then the totals.
TEST(SimulationCommand, CheckReportsEveryFailureInLevelOrderWhateverTheJobs) {
    testing::TempDir dir;
    const auto content = dir / "content";
    std::filesystem::create_directories(content / "scenes");
    std::filesystem::create_directories(content / "levels");
    // A scene that loads without trouble but stores no solution, so the levels made from it fail
    // for that reason alone.
    const std::string camera = R"({"objects":[{"name":"Main Camera","components":[{"type":"Camera"}]}]})";
    // The size is text where a number belongs. This is the one content problem, and it is reported
    // under the scene's path and the object's name.
    testing::WriteFile(
        content / "scenes" / "Menu.json",
        R"({"objects":[{"name":"Title","components":[{"type":"Camera","orthographicSize":"big"}]}]})");
    // Level 10 is here for the order: sorted as text, "Level10" would come before "Level2", while
    // the expected list has it last.
    for (int n : {1, 2, 10})
        testing::WriteFile(content / "levels" / ("Level" + std::to_string(n) + ".json"), camera);
    // This level does have a solution, but with a key name the program does not know. It must be
    // reported in its place between levels 2 and 10, and must not stop the levels after it.
    testing::WriteFile(content / "levels" / "Level3.json",
                       R"({"objects":[], "solution": {"events":[{"t":1,"key":"Esc"}]}})");

    // One content line and four level lines make the 5 failures in the last line.
    const std::vector<std::string> expected = {
        "content: content/scenes/Menu.json: Title: field \"Camera.orthographicSize\": expected a number",
        "Level1: no \"solution\" in the level file",
        "Level2: no \"solution\" in the level file",
        "Level3: content/levels/Level3.json: solution: events[0]: field \"key\": unknown key \"Esc\"",
        "Level10: no \"solution\" in the level file",
        "0 passed, 5 failed",
    };
    Output one = Ropeshot({"check"}, content);
    EXPECT_EQ(one.code, 1);
    EXPECT_EQ(one.lines, expected);
    // With three jobs the levels can finish in any order, yet the report must be the same list,
    // line for line.
    Output three = Ropeshot({"check", "--jobs", "3"}, content);
    EXPECT_EQ(three.code, 1);
    EXPECT_EQ(three.lines, expected);

    // Naming a level narrows the run to it: the problem in Menu.json is no longer listed, and the
    // total falls from 5 to 1.
    Output single = Ropeshot({"check", "--level", "2"}, content);
    EXPECT_EQ(single.code, 1);
    EXPECT_EQ(single.lines,
              (std::vector<std::string>{"Level2: no \"solution\" in the level file", "0 passed, 1 failed"}));
    // A level that does not exist counts as a failed level, with exit code 1 and a verdict, and
    // not as a wrong command line, which gives 2.
    Output missing = Ropeshot({"check", "--level", "4"}, content);
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.lines, (std::vector<std::string>{"Level4: no such scene", "0 passed, 1 failed"}));

    // A check by a name it does not know runs none of them.
    Output unknown = Ropeshot({"check", "--only", "solution,filer"}, content);
    // One of the two names is known, but the wrong one refuses the whole command: exit code 2, and
    // no verdict line that could be taken for a result.
    EXPECT_EQ(unknown.code, 2);
    EXPECT_EQ(unknown.lines, std::vector<std::string>{"ropeshot check: --only: unknown check \"filer\""});
}

// Checks the output meant for other tools: the numbers as JSON, and the robust check as rows
// parted by tabs. The same level is run with its stored solution and with a hopeless one, so both
// outcomes of a row are seen.
TEST(SimulationCommand, CheckAnswersTheLevelToolsInRows) {
    // The game's numbers the tools aim with, as one JSON line.
    Output numbers = Ropeshot({"check", "--numbers"});
    ASSERT_EQ(numbers.code, 0);
    ASSERT_EQ(numbers.lines.size(), 1u);
    const Json n = Json::parse(numbers.lines[0]);
    EXPECT_NEAR(n["gravity"][1].get<double>(), -9.81, 1e-4);
    EXPECT_NEAR(n["speed_per_pull"].get<double>(), 7.5, 1e-4); // bow force 1.5 over arrow mass 0.2
    EXPECT_EQ(n["bow"], Json::array({-7.0, -3.0}));

    // Level 1's stored solution holds every nudge; a shot far over the rope holds none, and the
    // failure comes as a row of its own after the variants.
    struct Case {
        const char* what;
        std::string solution; // a timeline file's text, empty for the stored one
        // Serves twice: as the expected exit code and as the expected number of "fail" rows, since
        // the failing case gives code 1 and a single such row.
        int code;
        // The word that must follow "variant" in each of the case's variant rows.
        const char* variants;
    };
    testing::TempDir dir;
    const std::vector<Case> cases = {
        {"the stored solution", "", 0, "pass"},
        {"a shot far over the rope", R"({"events":[{"t":1.0,"shot":[-9.5,-6.5]}]})", 1, "fail"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"check", "--level",       "1", "--no-content", "--only", "robust",
                                         "--tsv", "--hand-frames", "2"};
        // The stored solution is tried when no option is given; otherwise the timeline is handed
        // over in a file, and the level file stays as it is.
        if (!c.solution.empty()) {
            testing::WriteFile(dir / "try.json", c.solution);
            args.push_back("--solution");
            args.push_back((dir / "try.json").string());
        }
        Output o = Ropeshot(args);
        EXPECT_EQ(o.code, c.code) << c.what;
        int variants = 0, fails = 0;
        for (const auto& line : o.lines) {
            // A search from the end that may only match at position 0 is a test for how the line
            // starts.
            if (line.rfind("Level1\trobust\tvariant\t", 0) == 0) {
                ++variants;
                // The prefix is 22 characters long: "Level1", "robust" and "variant" make 19, and
                // three tabs follow them. What starts at 22 is the result, cut to the length of
                // the expected word.
                EXPECT_EQ(line.substr(22, std::string(c.variants).size()), c.variants)
                    << c.what << ": " << line;
            }
            if (line.rfind("Level1\trobust\tfail\tLevel1: robust: ", 0) == 0) ++fails;
        }
        // One shot and a hand of two frames: 4 releases, 8 pulls, 16 of both.
        EXPECT_EQ(variants, 28) << c.what;
        EXPECT_EQ(fails, c.code) << c.what;
    }
}

// Follows a level from unsolved to solved: the check fails, the solver writes its shot into the
// level file, and the same check passes. The order matters, as the first check proves that the
// later pass comes from what the solver wrote.
TEST(SimulationCommand, SolveWritesAShotThatTheCheckThenAccepts) {
    // A copy of the game's content with one small level: a boy on one rope, the goal to his
    // right, the bow at the left.
    testing::TempDir dir;
    const auto content = dir / "content";
    // The level below is built from templates, which have to be found in the same content folder,
    // so the whole folder is copied. Working on a copy also keeps the written solution out of the
    // source tree.
    std::filesystem::copy(ROPESHOT_SOURCE_DIR "/content", content, std::filesystem::copy_options::recursive);
    std::filesystem::create_directories(content / "levels");
    const auto level = content / "levels" / "Level1.json";
    // Replaces the copied level 1. The rope refers to the boy as "@boy", which is the "id" given
    // to him further down, so renaming one means renaming the other.
    testing::WriteFile(level, R"({
  "comment": "one rope",
  "objects": [
    {"name": "Main Camera", "tag": "MainCamera", "components": [{"type": "Camera", "orthographicSize": 5}]},
    {"name": "Ground", "tag": "ground", "position": [0, -4.5], "components": [{"type": "BoxCollider2D", "size": [40, 1], "friction": 0.6}]},
    {"template": "templates/rope", "name": "Rope1", "position": [-1, 3.5], "components": [{"type": "Rope", "boy": "@boy"}]},
    {"template": "templates/boy", "id": "boy", "position": [-1, 1.646]},
    {"template": "templates/goal", "position": [5, -3.2]},
    {"template": "templates/level/bow", "position": [-7, -3]}
  ]
})");
    Output unsolved = Ropeshot({"check", "--level", "1"}, content);
    EXPECT_EQ(unsolved.lines,
              (std::vector<std::string>{"Level1: no \"solution\" in the level file", "0 passed, 1 failed"}));

    Output solved = Ropeshot({"solve", "--level", "1", "--jobs", "2", "--write"}, content);
    ASSERT_EQ(solved.code, 0) << testing::ReadFile(level);
    ASSERT_GE(solved.lines.size(), 1u);
    // Only the first line is taken as JSON, so the solver may print more lines after it.
    const Json found = Json::parse(solved.lines[0]);
    EXPECT_TRUE(found["found"].get<bool>());
    EXPECT_EQ(found["score"], 300);
    EXPECT_EQ(found["shots"].size(), 1u);

    const std::string text = testing::ReadFile(level);
    EXPECT_LT(text.find("\"comment\""), text.find("\"objects\"")); // the file keeps its order
    EXPECT_NE(text.find("\"solution\""), std::string::npos);
    Output checked = Ropeshot({"check", "--level", "1"}, content);
    EXPECT_EQ(checked.code, 0);
    // The verdict must be the only line: a failure would add its own line before it.
    EXPECT_EQ(checked.lines, std::vector<std::string>{"1 passed, 0 failed"});
}

// Covers a level that needs two kinds of move. The solver has to find one tap and one shot, write
// both to the level file, and have the check accept them.
TEST(SimulationCommand, SolveTapsAStickInTheWayAndWritesTheTap) {
    // The same small level with a stick standing across the boy's way to the goal: no shot
    // passes it alone; a tap slides the stick away.
    testing::TempDir dir;
    const auto content = dir / "content";
    std::filesystem::copy(ROPESHOT_SOURCE_DIR "/content", content, std::filesystem::copy_options::recursive);
    const auto level = content / "levels" / "Level1.json";
    testing::WriteFile(level, R"({
  "comment": "one rope, a stick in the way",
  "objects": [
    {"name": "Main Camera", "tag": "MainCamera", "components": [{"type": "Camera", "orthographicSize": 5}]},
    {"name": "Ground", "tag": "ground", "position": [0, -4.5], "components": [{"type": "BoxCollider2D", "size": [40, 1], "friction": 0.6}]},
    {"template": "templates/rope", "name": "Rope1", "position": [-1, 3.5], "components": [{"type": "Rope", "boy": "@boy"}]},
    {"template": "templates/boy", "id": "boy", "position": [-1, 1.646]},
    {"template": "templates/stick", "name": "Stick", "position": [2, -2.4], "rotation": 90},
    {"name": "StickManager", "components": [{"type": "StickManager"}]},
    {"template": "templates/goal", "position": [5, -3.2]},
    {"template": "templates/level/bow", "position": [-7, -3]}
  ]
})");
    Output solved = Ropeshot({"solve", "--level", "1", "--jobs", "2", "--write"}, content);
    ASSERT_EQ(solved.code, 0) << solved.lines.size();
    const Json found = Json::parse(solved.lines[0]);
    EXPECT_TRUE(found["found"].get<bool>());
    // The list under "shots" holds taps as well as shots, told apart by the field each entry has.
    // Counting them by field leaves their order open.
    const Json& moves = found["shots"];
    EXPECT_EQ(std::count_if(moves.begin(), moves.end(), [](const Json& m) { return m.contains("tap"); }), 1)
        << moves.dump();
    EXPECT_EQ(std::count_if(moves.begin(), moves.end(), [](const Json& m) { return m.contains("shot"); }), 1)
        << moves.dump();
    // The level's solution has the tap as a press and its release, and passes the check.
    const Json written = Json::parse(testing::ReadFile(level));
    // A single tap in the solver's answer becomes two pointer events in the level file, which is
    // why 2 is expected here against 1 above.
    const Json& events = written["solution"]["events"];
    EXPECT_EQ(
        std::count_if(events.begin(), events.end(), [](const Json& e) { return e.contains("pointer"); }), 2)
        << events.dump();
    Output checked = Ropeshot({"check", "--level", "1"}, content);
    EXPECT_EQ(checked.lines, std::vector<std::string>{"1 passed, 0 failed"});
}

// Rates the game's own level 1 with a fixed seed, then checks the figures against each other and
// against the solution stored in the level file. The test therefore depends on that level keeping
// one arrow, with its shot as the first event.
TEST(SimulationCommand, RateMeasuresTheShareOfRandomShotsAndTheWindowOfTheSolution) {
    const Json level = Json::parse(testing::ReadFile(ROPESHOT_SOURCE_DIR "/content/levels/Level1.json"));
    const Json& shot = level["solution"]["events"][0];
    // The arrow leaves when the hold is over, not when the event starts: a shot at 1.0 held for
    // 0.5 is released at 1.5. A shot without "hold" leaves at its own time.
    const double release = shot["t"].get<double>() + shot.value("hold", 0.0);

    const std::vector<std::string> args = {"rate", "--level", "1", "--samples", "30", "--seed", "7"};
    Output one = Ropeshot(args);
    ASSERT_EQ(one.code, 0);
    ASSERT_EQ(one.lines.size(), 2u);
    const Json r = Json::parse(one.lines[0]);
    EXPECT_EQ(r["level"], 1);
    EXPECT_EQ(r["samples"], 30);
    ASSERT_EQ(r["arrows"].size(), 1u);
    const Json& arrow = r["arrows"][0];
    // The share may be printed with few digits, so the product is rounded rather than cut off: 7
    // of 30 printed as 0.2333 gives 6.999, which a plain cast would turn into 6.
    EXPECT_EQ(arrow["passed"].get<int>(), static_cast<int>(std::lround(arrow["share"].get<double>() * 30)));
    EXPECT_GT(arrow["passed"].get<int>(), 0) << "some random shots cut level 1's one rope";
    EXPECT_LT(arrow["passed"].get<int>(), 30) << "and some miss it";
    // The difficulty is the negative base-10 logarithm of the share: a share of 0.1 gives 1, a
    // share of 0.01 gives 2, and a level that every shot passes gives 0.
    EXPECT_NEAR(r["difficulty"].get<double>(), -std::log10(r["share"].get<double>()), 1e-3);
    // The solution's own release lies in one of the windows (swept every third frame).
    bool inside = false;
    // Each window is a pair of first and last release time. The slack of 0.05 seconds is the step
    // of the sweep, three frames at 60 a second, because the true edge can lie up to one step
    // outside the last release tried.
    for (auto& w : arrow["windows"])
        inside = inside || (w[0].get<double>() - 0.05 <= release && release <= w[1].get<double>() + 0.05);
    EXPECT_TRUE(inside) << "release " << release << " not in " << arrow["windows"].dump();
    EXPECT_EQ(one.lines[1].rfind("Level1: arrow 1 ", 0), 0u) << one.lines[1];

    // The same seed draws the same shots, however many processes share them.
    std::vector<std::string> shared = args;
    // Only the number of jobs differs from the first run, so a difference in the lines could come
    // only from how the samples are shared out.
    shared.insert(shared.end(), {"--jobs", "3"});
    EXPECT_EQ(Ropeshot(args).lines, one.lines);
    EXPECT_EQ(Ropeshot(shared).lines, one.lines);
}

// Gives each command values that are too large, not a number, or impossible to write, and expects
// a failure that says so in a short line. The last part closes standard output to see that a lost
// result is not reported as success.
TEST(SimulationCommand, OptionsPastTheLimitsAreRefusedWithAShortClearError) {
    testing::TempDir dir;
    testing::WriteFile(dir / "far.json", R"({"events":[{"t":1e9,"key":"Escape"}]})");
    // 1e39 fits in a double but is above the largest float, about 3.4e38, so it parses as JSON and
    // has to be refused by a check of its own.
    testing::WriteFile(dir / "wide.json", R"({"events":[{"t":1,"shot":[1e39,0]}]})");
    // A 1 and 300 zeros is 1e300, which a double can still hold. Written twice in a row it becomes
    // a number of 602 digits, far above the double limit of about 1.8e308, so the JSON parser
    // itself refuses it.
    const std::string digits300 = "1" + std::string(300, '0');
    testing::WriteFile(dir / "overflow.json", R"({"events":[{"t":)" + digits300 + digits300 + "}]}");
    const std::string png = (dir / "x.png").string();
    struct Case {
        const char* what;
        std::vector<std::string> args;
        // A piece that one of the printed lines must contain; the line may have more before and
        // after it.
        std::string message;
    };
    // The device files stand in for hard conditions: /dev/zero can be read without end, so its
    // size must be limited while reading, and /dev/full refuses each write with "No space left on
    // device".
    const std::vector<Case> cases = {
        {"a picture over two gigabytes",
         {"shot", "--scene", "core_tumble", "--at", "0", "--out", png, "--size", "30000x30000"},
         "ropeshot shot: --size expects WxH from 1x1 to 8192x8192"},
        {"a frame a billion seconds in",
         {"shot", "--scene", "core_tumble", "--at", "1e9", "--out", png},
         "--at: expected seconds from 0 to 3600, not 1e+09"},
        {"a run of nan seconds",
         {"sim", "--scene", "core_tumble", "--seconds", "nan"},
         "--seconds: expected seconds above 0, at most 3600, not nan"},
        {"a run longer than the longest",
         {"sim", "--scene", "core_tumble", "--seconds", "1e300"},
         "--seconds: expected seconds above 0, at most 3600, not 1e+300"},
        {"no scene name", {"sim", "--scene", ""}, "--scene: expected a scene name"},
        {"an endless input file",
         {"sim", "--scene", "core_tumble", "--input", "/dev/zero"},
         "ropeshot sim: /dev/zero: the file is larger than 16 MiB"},
        {"an event a billion seconds away",
         {"sim", "--scene", "core_tumble", "--input", (dir / "far.json").string()},
         "events[0]: field \"t\": 1e+09 is past the longest run, 3600 seconds"},
        {"a shot past the world",
         {"sim", "--scene", "core_tumble", "--input", (dir / "wide.json").string()},
         "events[0]: field \"shot\": [1e+39, 0] is outside the world"},
        {"a trace to a full disk",
         {"sim", "--scene", "core_tumble", "--seconds", "1", "--trace", "/dev/full"},
         "ropeshot sim: cannot write the trace file /dev/full: No space left on device"},
        {"a picture to a full disk",
         {"shot", "--scene", "core_tumble", "--at", "0", "--out", "/dev/full"},
         "renderer: cannot save /dev/full: No space left on device"},
        {"a number no double holds",
         {"sim", "--scene", "core_tumble", "--input", (dir / "overflow.json").string()},
         "not valid JSON: [json.exception.out_of_range.406] number overflow parsing "
         "'10000000000000000000000000000000...'"},
        {"a level number of 300 digits",
         {"check", "--level", digits300},
         "--level: expected a whole number from 1 to 100000, not 1e+300"},
        {"no jobs at all", {"check", "--jobs", "0"}, "--jobs: expected a whole number from 1 to 256, not 0"},
        {"a level number that is not whole",
         {"solve", "--level", "1.5"},
         "--level: expected a whole number from 1 to 100000, not 1.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Output o = Ropeshot(c.args);
        EXPECT_NE(o.code, 0);
        // Stops the case here if nothing was printed, since the message at the end of the loop
        // reads the first line.
        ASSERT_FALSE(o.lines.empty());
        bool found = false;
        for (auto& line : o.lines) {
            found = found || line.find(c.message) != std::string::npos;
            // Keeps long input from being echoed in full: the level number of 300 zeros has to
            // appear as 1e+300, and the overflowing number cut short with dots.
            EXPECT_LT(line.size(), 200u) << line;
        }
        EXPECT_TRUE(found) << o.lines.front();
    }
    // The cases that name this picture are refused for their size or time, and must not leave a
    // file behind.
    EXPECT_FALSE(std::filesystem::exists(png));

    // Standard output closed: the end line or the verdict cannot be written, and the run says so.
    for (const char* run : {"sim --scene core_tumble --seconds 1",
                            "sim --scene core_tumble --seconds 1 --trace -", "check --level 1"}) {
        SCOPED_TRACE(run);
        // The shell closes standard output with ">&-" and then becomes the program through exec,
        // so the exit code is the program's own. "$0" is the program's path, quoted to stay whole;
        // $1 is left unquoted on purpose, so that the shell splits the command into separate
        // arguments.
        std::vector<std::string> args = {"sh", "-c", "exec \"$0\" $1 >&-", ROPESHOT_BINARY, run};
        const int code = testing::Run(args, dir / "closed.txt");
        // The simulation or the check itself went well, but its result reached nobody, so the run
        // must not end with 0.
        EXPECT_EQ(code, 2);
        // Said as it is: the caller closed it; the disk is not full.
        EXPECT_NE(testing::ReadFile(dir / "closed.txt").find(": standard output is closed"),
                  std::string::npos)
            << testing::ReadFile(dir / "closed.txt");
    }
}

// Gives the simulation two kinds of unusable progress store and looks for the same message in two
// places: on the console behind the command's name, and in the trace as a log event of level
// "error".
TEST(SimulationCommand, SimWithADataDirReportsEveryStoreProblemInTheTraceAndOnStderr) {
    testing::TempDir dir;
    struct Case {
        const char* what;
        // Called inside the loop, just before its own run, and not while the table is built. It
        // makes the broken files and returns their path.
        std::function<std::filesystem::path()> prepare; // the --data-dir to give
        // The two problems differ in weight: a store that cannot be used at all ends the run with
        // 3, while a damaged one is reported and the run still ends with 0.
        int code;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"a data directory that is a file",
         [&] {
             testing::WriteFile(dir / "plain-file", "not a folder");
             return dir / "plain-file";
         },
         3, "cannot use preference store " + (dir / "plain-file" / "progress.sqlite").string()},
        {"a damaged store",
         [&] {
             std::filesystem::create_directories(dir / "damaged");
             // The file has the store's name but is filled with one letter, so it lacks the header
             // an SQLite database starts with.
             testing::WriteFile(dir / "damaged" / "progress.sqlite", std::string(4096, 'x'));
             return dir / "damaged";
         },
         0, "preference store " + (dir / "damaged" / "progress.sqlite").string() + " is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto dataDir = c.prepare();
        const auto trace = dir / "trace.jsonl";
        Output o = Ropeshot({"sim", "--scene", "core_tumble", "--seconds", "0.5", "--data-dir",
                             dataDir.string(), "--trace", trace.string()});
        EXPECT_EQ(o.code, c.code);
        // Exactly one report is allowed, so a problem that was printed again on each access to the
        // store would fail here.
        EXPECT_EQ(testing::CountLines(o.lines, "ropeshot sim: " + c.line), 1u);
        bool traced = false;
        std::istringstream in(testing::ReadFile(trace));
        for (std::string line; std::getline(in, line);) {
            // Each trace line has to parse, even after the run that ends with 3; a line cut off
            // halfway would throw here and fail the test.
            const Json e = Json::parse(line);
            // Only the start of the logged line is compared, so details may follow the expected
            // text.
            traced = traced || (e["type"] == "log" && e["level"] == "error" &&
                                e["line"].get<std::string>().rfind(c.line, 0) == 0);
        }
        EXPECT_TRUE(traced) << testing::ReadFile(trace);
    }
}

// Puts one fault in each of several content files, beside one scene with none, and compares the
// full report. Each message has to give the file, the field and, for lists, the index of the bad
// entry.
TEST(SimulationCommand, CheckFindsBrokenFilesBesideTheScenes) {
    testing::TempDir dir;
    const auto content = dir / "content";
    // There is no "levels" folder, which is a failure of its own and gives the line before the
    // totals.
    for (const char* sub : {"scenes", "animations", "art", "audio"})
        std::filesystem::create_directories(content / sub);
    // The one picture that exists. Scenes and animations name it without ".svg", so a reference to
    // "art/dot" is correct and only the intended faults are reported.
    testing::WriteFile(content / "art" / "dot.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>");
    // The first pair is valid even though it names one layer twice; the second fails because 40 is
    // above the highest layer, 31. The message therefore points to index 1.
    testing::WriteFile(content / "physics.json", R"({"ignoreLayerCollisions": [[8, 8], [8, 40]]})");
    testing::WriteFile(content / "animations" / "spin.json",
                       R"({"states": {"go": {"frames": ["art/dot"], "fps": -4}}})");
    // The first frame exists and the second does not, which shows that the check goes on past a
    // good entry.
    testing::WriteFile(content / "animations" / "gone.json",
                       R"({"states": {"go": {"frames": ["art/dot", "art/nowhere"]}}})");
    // Writes a scene with a single object called "Piece" around the given component, so the scenes
    // differ only in that component and in the file's name.
    auto scene = [&](const std::string& name, const std::string& component) {
        testing::WriteFile(content / "scenes" / (name + ".json"),
                           R"({"objects": [{"name": "Piece", "components": [)" + component + "]}]}");
    };
    // This scene is correct and must not show up in the report; it would, if the check rejected
    // good references too.
    scene("Fine", R"({"type": "SpriteRenderer", "sprite": "art/dot"})");
    scene("NoPicture", R"({"type": "SpriteRenderer", "sprite": "art/nothing"})");
    scene("NoSound", R"({"type": "AudioSource", "clip": "audio/silence.ogg"})");
    scene("NoController", R"({"type": "Animator", "controller": "animations/none"})");
    // This path and the absolute one below must be refused for leaving the content folder, with
    // that reason and not as a missing file.
    scene("Climbs", R"({"type": "SpriteRenderer", "sprite": "../../secret"})");
    scene("Absolute", R"({"type": "Image", "sprite": "/etc/hostname"})");
    scene("NoAction", R"({"type": "Button", "onClick": ["Mainmenu.StartGaem"]})");

    // Scenes come first, sorted by name and not in the order they were written above, then the
    // physics file, then the animations by name. Six scenes, one physics file, two animations and
    // the lack of levels make the 10 failures.
    const std::vector<std::string> expected = {
        "content: content/scenes/Absolute.json: Piece: field \"Image.sprite\": \"/etc/hostname\" leaves the "
        "content folder",
        "content: content/scenes/Climbs.json: Piece: field \"SpriteRenderer.sprite\": \"../../secret\" "
        "leaves "
        "the content folder",
        "content: content/scenes/NoAction.json: Piece: field \"Button.onClick[0]\": unknown action "
        "\"Mainmenu.StartGaem\": no behaviour declares it",
        "content: content/scenes/NoController.json: Piece: field \"Animator.controller\": no file "
        "content/animations/none.json",
        "content: content/scenes/NoPicture.json: Piece: field \"SpriteRenderer.sprite\": no file "
        "content/art/nothing.svg",
        "content: content/scenes/NoSound.json: Piece: field \"AudioSource.clip\": no file "
        "content/audio/silence.ogg",
        "content: content/physics.json: field \"ignoreLayerCollisions[1]\": expected a pair of layers from 0 "
        "to "
        "31, such as [8, 9]",
        "content: content/animations/gone.json: field \"states.go.frames[1]\": no picture "
        "content/art/nowhere.svg",
        "content: content/animations/spin.json: field \"states.go.fps\": -4 is outside 0.001 to 1000",
        "no level in the content folder " + content.string(),
        "0 passed, 10 failed",
    };
    Output o = Ropeshot({"check"}, content);
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.lines, expected);
}

} // namespace
} // namespace rs
