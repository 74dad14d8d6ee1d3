// Bad content through every command that reads it: each case is one small bad level in a copy
// of the game's content, and every command that meets it (check in all its forms, solve, rate,
// sim, shot, and play on the player's road to the level) gives the one line that names the file
// and the field, goes on with the other levels, and never aborts.
#include "support/ChildProcess.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/UiClick.h"

#include "engine/core/Content.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "engine/services/PreferenceStore.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace rs {
namespace {

namespace fs = std::filesystem;

/// One bad level. `level` is the level file's text; `files` makes what it points at (in the
/// content folder `c`, with `outside` a folder beside it). `line` is the one failure line with
/// "{file}" for the level's file as the messages name it.
struct BadCase {
    const char* name; // also the seed's name in the content fuzzer's corpus
    const char* level;
    std::string line;
    std::function<void(const fs::path& c, const fs::path& outside, const fs::path& levelFile)> files;
    /// False for a mistake only the check sees (a picture field's file): play and sim load the
    /// level, and the picture is never read.
    bool refusedAtLoad = true;
};

void Link(const fs::path& target, const fs::path& at) {
    fs::create_directories(at.parent_path());
    fs::create_symlink(target, at);
}

const std::vector<BadCase>& Cases() {
    static const std::vector<BadCase> cases = {
        {"rope_of_500_links",
         R"({"objects": [{"template": "templates/rope", "components": [{"type": "Rope", "links": 500}]}]})",
         "{file}: Rope: field \"Rope.links\": 500 is outside 0 to 200"},
        {"layer_40", R"({"objects": [{"name": "Piece", "layer": 40}]})",
         "{file}: Piece: field \"layer\": expected a whole number from 0 to 31"},
        {"position_nan_string", R"({"objects": [{"name": "Piece", "position": ["NaN", 0]}]})",
         "{file}: Piece: field \"position\": expected numbers"},
        {"template_missing", R"({"objects": [{"name": "Piece", "template": "cases/nowhere"}]})",
         "{file}: Piece: field \"template\": unknown template \"cases/nowhere\""},
        {"template_climbs_out", R"({"objects": [{"name": "Piece", "template": "templates/../../x"}]})",
         "{file}: Piece: field \"template\": template path \"templates/../../x\" leaves the content folder"},
        {"template_absolute", R"({"objects": [{"name": "Piece", "template": "/etc/evil"}]})",
         "{file}: Piece: field \"template\": template path \"/etc/evil\" leaves the content folder"},
        {"include_absolute", R"({"include": ["/etc/evil"], "objects": []})",
         "{file}: field \"include\": \"/etc/evil\" leaves the content folder"},
        {"duplicate_ids", R"({"objects": [{"name": "A", "id": "x"}, {"name": "B", "id": "x"}]})",
         "{file}: B: field \"id\": duplicate id \"x\""},
        {"template_link_loop", R"({"objects": [{"name": "Piece", "template": "cases/loop"}]})",
         "{file}: Piece: field \"template\": template \"cases/loop\": content/cases/loop.json is a link that "
         "leads round in a loop"},
        {"template_fifo", R"({"objects": [{"name": "Piece", "template": "cases/fifo"}]})",
         "{file}: Piece: field \"template\": template \"cases/fifo\": content/cases/fifo.json is not a "
         "regular "
         "file"},
        {"template_link_to_dev_zero", R"({"objects": [{"name": "Piece", "template": "cases/zero"}]})",
         "{file}: Piece: field \"template\": template \"cases/zero\": content/cases/zero.json is a link out "
         "of "
         "the content folder"},
        {"template_link_out", R"({"objects": [{"name": "Piece", "template": "cases/outside"}]})",
         "{file}: Piece: field \"template\": template \"cases/outside\": content/cases/outside.json is a "
         "link "
         "out of the content folder"},
        {"include_link_loop", R"({"include": ["cases/loop"], "objects": []})",
         "{file}: field \"include\": content/cases/loop.json is a link that leads round in a loop"},
        {"template_past_the_size_limit", R"({"objects": [{"name": "Piece", "template": "cases/huge"}]})",
         "content/cases/huge.json: the file is larger than 16 MiB"},
        {"polygon_of_9_points",
         R"({"objects": [{"name": "Piece", "components": [{"type": "PolygonCollider2D", "points":
             [[0, 0], [1, 0], [2, 1], [2, 2], [1, 3], [0, 3], [-1, 2], [-1, 1], [-0.5, 0.5]]}]}]})",
         "{file}: Piece: field \"PolygonCollider2D.points\": 9 points; a polygon has 3 to 8"},
        {"polygon_of_equal_points",
         R"({"objects": [{"name": "Piece", "components": [{"type": "PolygonCollider2D", "points":
             [[1, 1], [1, 1], [1, 1]]}]}]})",
         "{file}: Piece: field \"PolygonCollider2D.points\": the points enclose no area"},
        {"edge_of_one_point",
         R"({"objects": [{"name": "Piece", "components": [{"type": "EdgeCollider2D", "points": [[0, 0]]}]}]})",
         "{file}: Piece: field \"EdgeCollider2D.points\": 1 point; an edge has at least 2"},
        {"hinge_to_its_own_body",
         R"({"objects": [{"name": "Piece", "id": "p", "components": [{"type": "Rigidbody2D"},
             {"type": "HingeJoint2D", "connectedBody": "@p"}]}]})",
         "{file}: Piece: field \"HingeJoint2D.connectedBody\": the joint's own body; a joint holds two "
         "bodies "
         "(unset, it holds its body to the world)"},
        {"picture_link_out",
         R"({"objects": [{"name": "Piece", "components": [{"type": "SpriteRenderer", "sprite": "art/outside"}]}]})",
         "{file}: Piece: field \"SpriteRenderer.sprite\": content/art/outside.svg is a link out of the "
         "content "
         "folder",
         nullptr, false},
        // Not a seed: the fault is the file itself, which a seed's bytes cannot be.
        {"", "", "{file}: a link that leads round in a loop",
         [](const fs::path&, const fs::path&, const fs::path& levelFile) {
             fs::remove(levelFile);
             fs::create_symlink(levelFile.filename(), levelFile);
         }},
    };
    return cases;
}

/// What the cases point at, beside their levels: links that loop or lead out, a FIFO, a file
/// past the size limit. The content fuzzer makes the same files.
void WriteCaseFiles(const fs::path& c, const fs::path& outside) {
    fs::create_directories(c / "cases");
    fs::create_directories(outside);
    testing::WriteFile(outside / "outside.json", R"({"name": "Outside"})");
    testing::WriteFile(outside / "outside.svg",
                       "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 1 1'/>");
    Link("loop.json", c / "cases" / "loop.json");
    ASSERT_EQ(mkfifo((c / "cases" / "fifo.json").c_str(), 0600), 0);
    Link("/dev/zero", c / "cases" / "zero.json");
    Link(outside / "outside.json", c / "cases" / "outside.json");
    Link(outside / "outside.svg", c / "art" / "outside.svg");
    std::ofstream huge(c / "cases" / "huge.json", std::ios::binary);
    huge << "{\"name\": \"" << std::string((16u << 20) + 16, 'x') << "\"}";
}

constexpr int kFirstBad = 2;
/// A good level after the bad ones, under its own number (its solution scores as that number does).
constexpr int kGoodAfter = 22;

int LevelOf(std::size_t i) {
    return kFirstBad + static_cast<int>(i);
}
std::string LevelFileName(int n) {
    return "content/levels/Level" + std::to_string(n) + ".json";
}
std::string LineOf(std::size_t i) {
    std::string line = Cases()[i].line;
    if (auto at = line.find("{file}"); at != std::string::npos)
        line.replace(at, 6, LevelFileName(LevelOf(i)));
    return line;
}

/// A copy of the game's content with Level1 and Level22 as the game has them and one bad level
/// for each case between them.
class BadContent {
  public:
    BadContent() : content_(dir_ / "content") {
        static_assert(kFirstBad + 20 <= kGoodAfter);
        const fs::path game = ROPESHOT_SOURCE_DIR "/content";
        fs::create_directories(content_);
        for (const char* part : {"scenes", "templates", "art", "animations", "audio"})
            fs::copy(game / part, content_ / part, fs::copy_options::recursive);
        fs::copy_file(game / "physics.json", content_ / "physics.json");
        fs::create_directories(content_ / "levels");
        for (int n : {1, kGoodAfter})
            fs::copy_file(game / "levels" / ("Level" + std::to_string(n) + ".json"),
                          content_ / "levels" / ("Level" + std::to_string(n) + ".json"));
        WriteCaseFiles(content_, dir_ / "outside");
        for (std::size_t i = 0; i < Cases().size(); ++i) {
            const fs::path file = content_ / "levels" / ("Level" + std::to_string(LevelOf(i)) + ".json");
            testing::WriteFile(file, Cases()[i].level);
            if (Cases()[i].files) Cases()[i].files(content_, dir_ / "outside", file);
        }
    }
    const fs::path& content() const { return content_; }
    const fs::path& dir() const { return dir_.path(); }

  private:
    testing::TempDir dir_{"ropeshot-bad-content"};
    fs::path content_;
};

struct Output {
    int code = -1;
    std::vector<std::string> lines;
};

Output Ropeshot(const BadContent& bad, std::vector<std::string> args) {
    testing::TempDir out;
    args.insert(args.begin(), {"env", "ROPESHOT_CONTENT=" + bad.content().string(), ROPESHOT_BINARY});
    Output o;
    o.code = testing::Run(args, out / "out.txt");
    std::istringstream in(testing::ReadFile(out / "out.txt"));
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) o.lines.push_back(line);
    return o;
}

std::string Show(const Output& o) {
    std::string s = "exit " + std::to_string(o.code) + ":\n";
    for (auto& l : o.lines)
        s += l + "\n";
    return s;
}

TEST(ContentLoaderCommands, CheckGivesEachBadLevelItsOneLineAndGoesOnWithTheOthers) {
    const BadContent bad;
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < Cases().size(); ++i)
        expected.push_back("content: " + LineOf(i));
    std::sort(expected.begin(), expected.end());
    const std::string counts = "2 passed, " + std::to_string(Cases().size()) + " failed";
    // The whole check, in one process and in worker processes: one line for each bad level (in
    // the order the content check meets the files), and the levels before and after them pass.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"check"}, std::vector<std::string>{"check", "--jobs", "3"}}) {
        Output o = Ropeshot(bad, args);
        EXPECT_EQ(o.code, 1) << Show(o);
        ASSERT_FALSE(o.lines.empty());
        EXPECT_EQ(o.lines.back(), counts) << Show(o);
        std::vector<std::string> found(o.lines.begin(), o.lines.end() - 1);
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected) << Show(o);
    }
    for (std::size_t i = 0; i < Cases().size(); ++i) {
        const std::string n = std::to_string(LevelOf(i));
        SCOPED_TRACE("Level" + n + ": " + LineOf(i));
        const std::vector<std::string> oneLevel = {"content: " + LineOf(i), "0 passed, 1 failed"};
        Output level = Ropeshot(bad, {"check", "--level", n});
        EXPECT_EQ(level.code, 1);
        EXPECT_EQ(level.lines, oneLevel) << Show(level);
        Output design = Ropeshot(bad, {"check", "--design", "--level", n});
        EXPECT_EQ(design.code, 1);
        EXPECT_EQ(design.lines, oneLevel) << Show(design);
        // A worker's own run (no content check before it) says the same of its level.
        Output worker = Ropeshot(bad, {"check", "--level", n, "--no-content"});
        EXPECT_EQ(worker.code, 1);
        EXPECT_EQ(worker.lines,
                  (std::vector<std::string>{"Level" + n + ": " + LineOf(i), "0 passed, 1 failed"}))
            << Show(worker);
    }
}

TEST(ContentLoaderCommands, TheCheckReadsEveryTemplateFileThroughTheSameLimits) {
    // The check reads every file among the templates, used or not: one past the size limit, a
    // FIFO, a link to a device or round in a loop is one line each, and nothing is read whole.
    const BadContent bad;
    const fs::path t = bad.content() / "templates" / "broken";
    fs::create_directories(t);
    {
        std::ofstream huge(t / "huge.json", std::ios::binary);
        huge << "{\"name\": \"" << std::string((16u << 20) + 16, 'x') << "\"}";
    }
    ASSERT_EQ(mkfifo((t / "fifo.json").c_str(), 0600), 0);
    Link("/dev/zero", t / "zero.json");
    Link("loop.json", t / "loop.json");
    Output o = Ropeshot(bad, {"check", "--level", "1"});
    EXPECT_EQ(o.code, 0);
    // --level checks only its own scene's content: the templates wait for the whole check.
    EXPECT_EQ(o.lines, std::vector<std::string>{"1 passed, 0 failed"}) << Show(o);
    o = Ropeshot(bad, {"check", "--jobs", "2"});
    EXPECT_EQ(o.code, 1);
    std::vector<std::string> templateLines;
    for (const auto& line : o.lines)
        if (line.find("templates/broken/") != std::string::npos) templateLines.push_back(line);
    EXPECT_EQ(templateLines,
              (std::vector<std::string>{
                  "content: content/templates/broken/fifo.json: not a regular file",
                  "content: content/templates/broken/huge.json: the file is larger than 16 MiB",
                  "content: content/templates/broken/loop.json: a link that leads round in a loop",
                  "content: content/templates/broken/zero.json: a link out of the content folder",
              }))
        << Show(o);
    EXPECT_EQ(o.lines.back(), "2 passed, " + std::to_string(Cases().size() + 4) + " failed") << Show(o);
}

TEST(ContentLoaderCommands, CheckWithTheDesignChecksGoesOnWithTheLevelsAroundTheBadOnes) {
    const BadContent bad;
    Output o = Ropeshot(bad, {"check", "--design", "--jobs", "4"});
    EXPECT_EQ(o.code, 1) << Show(o);
    ASSERT_FALSE(o.lines.empty());
    EXPECT_EQ(o.lines.back(), "2 passed, " + std::to_string(Cases().size()) + " failed") << Show(o);
    for (const auto& line : o.lines)
        EXPECT_EQ(line.find("crashed"), std::string::npos) << Show(o);
}

TEST(ContentLoaderCommands, SolveRateSimAndShotGiveTheOneLineAndStop) {
    const BadContent bad;
    for (std::size_t i = 0; i < Cases().size(); ++i) {
        const std::string n = std::to_string(LevelOf(i));
        SCOPED_TRACE("Level" + n + ": " + LineOf(i));
        const std::string line = LineOf(i);
        Output solve = Ropeshot(bad, {"solve", "--level", n, "--jobs", "2"});
        EXPECT_EQ(solve.code, 2);
        EXPECT_EQ(solve.lines, std::vector<std::string>{"ropeshot solve: " + line}) << Show(solve);
        Output rate = Ropeshot(bad, {"rate", "--level", n, "--samples", "1", "--jobs", "2"});
        EXPECT_EQ(rate.code, 2);
        EXPECT_EQ(rate.lines, std::vector<std::string>{"ropeshot rate: " + line}) << Show(rate);

        const fs::path png = bad.dir() / ("Level" + n + ".png");
        Output sim = Ropeshot(bad, {"sim", "--scene", "Level" + n, "--seconds", "1"});
        Output shot = Ropeshot(bad, {"shot", "--scene", "Level" + n, "--at", "0.5", "--out", png.string()});
        if (Cases()[i].refusedAtLoad) {
            EXPECT_EQ(sim.code, 2);
            EXPECT_EQ(sim.lines, std::vector<std::string>{"ropeshot sim: " + line}) << Show(sim);
            EXPECT_EQ(shot.code, 1);
            EXPECT_EQ(shot.lines, std::vector<std::string>{"[error] shot: " + line}) << Show(shot);
            EXPECT_FALSE(fs::exists(png));
        } else {
            // The level plays; the picture that leads out of the folder is never read.
            EXPECT_EQ(sim.code, 0) << Show(sim);
            EXPECT_EQ(shot.code, 0) << Show(shot);
            EXPECT_EQ(shot.lines,
                      std::vector<std::string>{"[error] renderer: cannot read picture "
                                               "content/art/outside.svg: a link out of the content "
                                               "folder"})
                << Show(shot);
            EXPECT_TRUE(fs::exists(png));
        }
    }
}

TEST(ContentLoaderCommands, PlayFromTheLevelMapStaysOnTheMapWithTheOneLine) {
    // The player's road: the level map, a click on the level's button. The bad level is
    // refused with its line and the map stays, live: the next button still opens its level.
    const BadContent bad;
    setenv("ROPESHOT_CONTENT", bad.content().c_str(), 1);
    prefs::OpenInMemory();
    for (std::size_t i = 0; i < Cases().size(); ++i) {
        if (!Cases()[i].refusedAtLoad) continue;
        const std::string n = std::to_string(LevelOf(i));
        SCOPED_TRACE("Level" + n);
        World w;
        w.LoadSceneNow("LevelMap");
        w.Step(1);
        testing::LogCapture log;
        ASSERT_TRUE(testing::Click(w, "LevelButton" + n));
        w.Step(2);
        EXPECT_EQ(w.activeSceneName(), "LevelMap");
        EXPECT_EQ(log.Errors(), std::vector<std::string>{"content: " + LineOf(i)});
        ASSERT_TRUE(testing::Click(w, "LevelButton" + std::to_string(kGoodAfter)));
        w.Step(2);
        EXPECT_EQ(w.activeSceneName(), "Level" + std::to_string(kGoodAfter));
    }
    prefs::Close();
    unsetenv("ROPESHOT_CONTENT");
}

/// Where a click on the named button of the level map lands in a 1280x720 game window, in the
/// window's pixels (y down), as xdotool takes it.
std::optional<std::pair<int, int>> MapButtonInWindow(const std::string& button) {
    WorldOptions o;
    o.screenWidth = 1280;
    o.screenHeight = 720;
    World w(o);
    w.LoadSceneNow("LevelMap");
    w.Step(1);
    const auto point = w.hooks.uiScreenPointOf ? w.hooks.uiScreenPointOf(w, button) : std::nullopt;
    if (!point || point->x < 0 || point->x >= 1280 || point->y < 0 || point->y >= 720) return std::nullopt;
    return std::make_pair(static_cast<int>(point->x), static_cast<int>(720.0f - point->y));
}

TEST(ContentLoaderCommands, PlayInAWindowRefusesTheBadLevelAndGoesOn) {
    // The game as a player starts it, in a real window: each bad level asked for on the command
    // line ends the run with its line; on the level map, a click on a bad level's button (its
    // file a link that loops, a template that is a FIFO) keeps the map with the level's line,
    // and the good level after it still opens.
    const bool display = std::getenv("DISPLAY") && *std::getenv("DISPLAY");
    const bool xvfb = !testing::FindProgram("xvfb-run").empty();
    if (!xvfb && !display) GTEST_SKIP() << "no display and no xvfb-run";
    if (testing::FindProgram("xdotool").empty()) GTEST_SKIP() << "no xdotool";
    const BadContent bad;
    setenv("ROPESHOT_CONTENT", bad.content().c_str(), 1);
    prefs::OpenInMemory();
    const std::size_t loopCase = Cases().size() - 1, fifoCase = 9;
    ASSERT_EQ(std::string(Cases()[fifoCase].name), "template_fifo");
    std::vector<std::pair<std::size_t, std::pair<int, int>>> clicks;
    for (std::size_t i : {loopCase, fifoCase}) {
        const auto at = MapButtonInWindow("LevelButton" + std::to_string(LevelOf(i)));
        ASSERT_TRUE(at) << "LevelButton" << LevelOf(i) << " is not on the first screen of the map";
        clicks.emplace_back(i, *at);
    }
    const auto good = MapButtonInWindow("LevelButton" + std::to_string(kGoodAfter));
    ASSERT_TRUE(good);
    prefs::Close();
    unsetenv("ROPESHOT_CONTENT");

    const fs::path& d = bad.dir();
    std::ostringstream script;
    script << "export ROPESHOT_CONTENT='" << bad.content().string() << "' SDL_AUDIODRIVER=dummy\n"
           << "play() { timeout -k 5 60 '" << ROPESHOT_BINARY << "' play --data-dir '"
           << (d / "data").string() << "' --size 1280x720 \"$@\"; }\n";
    for (std::size_t i = 0; i < Cases().size(); ++i)
        if (Cases()[i].refusedAtLoad)
            script << "play --scene Level" << LevelOf(i) << " --quit-after 1 > '" << (d / "direct").string()
                   << i << ".txt' 2>&1; echo $? >> '" << (d / "direct").string() << i << ".txt'\n";
    script << "play --scene LevelMap --trace '" << (d / "trace.jsonl").string() << "' --quit-after 8 > '"
           << (d / "map.txt").string() << "' 2>&1 &\nG=$!\n"
           << "W=$(timeout 30 sh -c 'until xdotool search --onlyvisible --name \"^Ropeshot$\"; do sleep 0.1; "
              "done' | head -n 1)\n"
           << "n=0; until grep -q scene_loaded '" << (d / "trace.jsonl").string()
           << "' 2>/dev/null || [ $n -ge 300 ]; do sleep 0.1; n=$((n+1)); done; sleep 1\n";
    for (const auto& [i, at] : clicks)
        script << "xdotool mousemove --window $W " << at.first << " " << at.second << " click 1; sleep 1\n";
    script << "xdotool mousemove --window $W " << good->first << " " << good->second << " click 1\nwait $G\n";
    testing::WriteFile(d / "run.sh", script.str());
    std::vector<std::string> argv;
    if (!display || xvfb) argv = {"xvfb-run", "-a", "-s", "-screen 0 1600x900x24"};
    argv.insert(argv.end(), {"sh", (d / "run.sh").string()});
    ASSERT_EQ(testing::Run(argv, d / "out.txt"), 0) << testing::ReadFile(d / "out.txt");

    for (std::size_t i = 0; i < Cases().size(); ++i) {
        if (!Cases()[i].refusedAtLoad) continue;
        const std::string out = testing::ReadFile(d / ("direct" + std::to_string(i) + ".txt"));
        EXPECT_NE(out.find("[error] " + LineOf(i) + "\n"), std::string::npos) << out;
        EXPECT_EQ(out.substr(out.rfind('\n', out.size() - 2) + 1), "1\n") << out;
    }
    const std::string map = testing::ReadFile(d / "map.txt");
    std::size_t errors = 0;
    for (std::size_t at = map.find("[error]"); at != std::string::npos; at = map.find("[error]", at + 1))
        ++errors;
    EXPECT_EQ(errors, clicks.size()) << map;
    for (const auto& [i, at] : clicks)
        EXPECT_NE(map.find("[error] content: " + LineOf(i) + "\n"), std::string::npos) << map;
    std::vector<std::string> scenes;
    std::istringstream trace(testing::ReadFile(d / "trace.jsonl"));
    for (std::string line; std::getline(trace, line);) {
        const Json e = Json::parse(line, nullptr, false);
        if (e.is_object() && e.value("type", "") == "scene_loaded") scenes.push_back(e.value("scene", ""));
    }
    EXPECT_EQ(scenes, (std::vector<std::string>{"LevelMap", "Level" + std::to_string(kGoodAfter)})) << map;
}

TEST(ContentLoaderCommands, EveryCaseSeedsTheContentFuzzer) {
    // What a seed holds is the case's level file as it is: the fuzzer starts from every case.
    const fs::path corpus = ROPESHOT_SOURCE_DIR "/tests/fuzz/corpus/FuzzContent";
    for (const BadCase& c : Cases()) {
        if (!*c.name) continue;
        const std::string seed = testing::ReadFile(corpus / (std::string(c.name) + ".json"));
        EXPECT_EQ(Json::parse(seed, nullptr, false), Json::parse(c.level)) << c.name;
    }
}

} // namespace
} // namespace rs
