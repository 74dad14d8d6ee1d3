// The walls between the source folders, read off the include lines. The walls are the folder
// table of docs/architecture.md: each row names a folder (or a library) and, in backticks in its
// "May include" cell, the folders and libraries it may include. This test reads that table, so
// the doc is the one place a wall is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Include {
    std::string file;   // relative to src/, e.g. "engine/core/World.cpp"
    std::string target; // what stands between the quotes or angle brackets
    bool quoted = true; // "..." (one of ours) rather than <...>
};

/// One row of the table: the start that its files and include lines share ("engine/core/",
/// "box2d/", "SDL") and the rows its files may include.
struct Wall {
    std::string name;
    std::vector<std::string> mayInclude;
};

std::vector<std::string> Split(const std::string& line, char sep) {
    std::vector<std::string> out;
    std::string cell;
    for (char ch : line) {
        if (ch == sep) {
            out.push_back(cell);
            cell.clear();
        } else {
            cell += ch;
        }
    }
    out.push_back(cell);
    return out;
}

std::vector<std::string> Backticked(const std::string& cell) {
    std::vector<std::string> out;
    const auto parts = Split(cell, '`');
    for (size_t i = 1; i < parts.size(); i += 2)
        out.push_back(parts[i]);
    return out;
}

/// The rows of the markdown table whose header has a "Folder" and a "May include" column.
std::vector<Wall> ReadWalls(std::istream& doc) {
    std::vector<Wall> walls;
    int folderCol = -1, mayCol = -1;
    for (std::string line; std::getline(doc, line);) {
        if (line.rfind("|", 0) != 0) {
            if (mayCol >= 0 && !walls.empty()) break; // the table ended
            folderCol = mayCol = -1;
            continue;
        }
        const auto cells = Split(line, '|');
        if (mayCol < 0) {
            for (size_t i = 0; i < cells.size(); ++i) {
                const auto c = std::regex_replace(cells[i], std::regex(R"(^\s+|\s+$)"), "");
                if (c == "Folder") folderCol = int(i);
                if (c == "May include") mayCol = int(i);
            }
            if (folderCol < 0) mayCol = -1;
            continue;
        }
        if (line.find("---") != std::string::npos && Backticked(line).empty()) continue; // |---|
        if (int(cells.size()) <= std::max(folderCol, mayCol)) continue;
        const auto name = Backticked(cells[folderCol]);
        if (name.empty()) continue;
        walls.push_back({name[0], Backticked(cells[mayCol])});
    }
    return walls;
}

std::vector<Wall> DocWalls() {
    std::ifstream doc(fs::path(ROPESHOT_SOURCE_DIR) / "docs" / "architecture.md");
    return ReadWalls(doc);
}

/// The row a path or include target belongs to: the longest row name it starts with.
const Wall* RowOf(const std::vector<Wall>& walls, const std::string& path) {
    const Wall* best = nullptr;
    for (const Wall& w : walls)
        if (path.rfind(w.name, 0) == 0 && (!best || w.name.size() > best->name.size())) best = &w;
    return best;
}

/// One line per include that the table does not allow; empty when the tree keeps every wall.
std::vector<std::string> Violations(const std::vector<Wall>& walls, const std::vector<Include>& includes) {
    std::vector<std::string> out;
    for (const Include& inc : includes) {
        const Wall* from = RowOf(walls, inc.file);
        if (!from) {
            out.push_back(inc.file + " is in no folder of the walls table");
            continue;
        }
        const Wall* to = RowOf(walls, inc.target);
        if (!to) {
            // Standard, system and everyone's libraries come in angle brackets; a quoted
            // include is one of ours and must name its folder.
            if (inc.quoted)
                out.push_back(inc.file + " includes " + inc.target +
                              ": no folder of the walls table holds it");
            continue;
        }
        if (to == from) continue;
        const auto& may = from->mayInclude;
        if (std::find(may.begin(), may.end(), to->name) == may.end())
            out.push_back(inc.file + " includes " + inc.target + ": " + from->name + " may not include " +
                          to->name);
    }
    return out;
}

std::vector<Include> IncludesOf(const std::string& rel, std::istream& in) {
    static const std::regex line(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<Include> out;
    for (std::string s; std::getline(in, s);) {
        std::smatch m;
        if (std::regex_search(s, m, line)) out.push_back({rel, m[2], m[1] == "\""});
    }
    return out;
}

std::vector<Include> TreeIncludes() {
    const fs::path src = fs::path(ROPESHOT_SOURCE_DIR) / "src";
    std::vector<Include> all;
    for (const auto& e : fs::recursive_directory_iterator(src)) {
        const auto ext = e.path().extension();
        if (!e.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
        std::ifstream in(e.path());
        // Paths are made relative to src/ and written with forward slashes, because the prefixes
        // in Violations are compared as plain text.
        auto incs = IncludesOf(fs::relative(e.path(), src).generic_string(), in);
        all.insert(all.end(), incs.begin(), incs.end());
    }
    return all;
}

std::string Lines(const std::vector<std::string>& v) {
    std::string all;
    for (const auto& s : v)
        all += s + "\n";
    return all;
}

TEST(EngineWalls, TheTableNamesEveryFolderAndOnlyRowsItHas) {
    const auto walls = DocWalls();
    std::set<std::string> names;
    for (const Wall& w : walls)
        names.insert(w.name);
    for (const char* folder :
         {"engine/core/", "engine/input/", "engine/audio/", "engine/draw/", "engine/physics/",
          "engine/services/", "engine/sim/", "engine/sdl/", "rules/", "messages/", "rope/", "bow/", "boy/",
          "hazards/", "screens/", "app/", "box2d/", "SDL"})
        EXPECT_TRUE(names.count(folder)) << "docs/architecture.md's folder table has no row " << folder;
    EXPECT_EQ(names.size(), walls.size()) << "a row appears twice";
    for (const Wall& w : walls)
        for (const auto& m : w.mayInclude)
            EXPECT_TRUE(names.count(m)) << w.name << " may include " << m << ", which is no row of the table";
}

TEST(EngineWalls, NoTwoFoldersMayIncludeEachOther) {
    // Each folder stands on those under it: the allowed includes go one way, with no circle.
    const auto walls = DocWalls();
    std::map<std::string, const Wall*> byName;
    for (const Wall& w : walls)
        byName[w.name] = &w;
    std::map<std::string, int> state; // 1 on the path, 2 done
    std::vector<std::string> path;
    std::function<void(const Wall&)> visit = [&](const Wall& w) {
        state[w.name] = 1;
        path.push_back(w.name);
        for (const auto& m : w.mayInclude) {
            if (!byName.count(m)) continue;
            if (state[m] == 1) {
                std::string circle;
                for (const auto& p : path)
                    circle += p + " -> ";
                ADD_FAILURE() << "the walls go round in a circle: " << circle << m;
            } else if (state[m] == 0) {
                visit(*byName[m]);
            }
        }
        path.pop_back();
        state[w.name] = 2;
    };
    for (const Wall& w : walls)
        if (state[w.name] == 0) visit(w);
}

TEST(EngineWalls, TheSourceTreeKeepsEveryWall) {
    const auto includes = TreeIncludes();
    ASSERT_GT(includes.size(), 100u) << "the source tree was not found";
    const auto walls = DocWalls();
    ASSERT_GT(walls.size(), 15u) << "docs/architecture.md's folder table was not found";
    const auto wrong = Violations(walls, includes);
    EXPECT_TRUE(wrong.empty()) << Lines(wrong);
}

TEST(EngineWalls, EachWallCatchesAWrongInclude) {
    // Each probe is one include line; `broken` is the rule the violation must name, empty for an
    // include the table allows.
    struct Probe {
        Include include;
        std::string broken;
    };
    const std::vector<Probe> probes = {
        // The engine's folders stand on those under them.
        {{"engine/core/World.cpp", "engine/physics/Physics.h"},
         "engine/core/ may not include engine/physics/"},
        {{"engine/input/Input.cpp", "engine/physics/Physics.h"},
         "engine/input/ may not include engine/physics/"},
        {{"engine/audio/Audio.cpp", "engine/draw/Camera.h"}, "engine/audio/ may not include engine/draw/"},
        {{"engine/draw/Camera.cpp", "engine/physics/Physics.h"},
         "engine/draw/ may not include engine/physics/"},
        {{"engine/services/Paths.cpp", "engine/draw/UI.h"}, "engine/services/ may not include engine/draw/"},
        {{"engine/sim/Run.cpp", "engine/sdl/Renderer.h"}, "engine/sim/ may not include engine/sdl/"},
        {{"engine/core/World.cpp", "engine/core/Content.h"}, ""},
        {{"engine/physics/Queries.cpp", "engine/draw/Camera.h"}, ""},
        {{"engine/sdl/Renderer.cpp", "engine/sim/Run.h"}, ""},
        // Libraries stay in their folders.
        {{"engine/draw/Camera.cpp", "box2d/box2d.h", false}, "engine/draw/ may not include box2d/"},
        {{"bow/Bow.cpp", "box2d/box2d.h", false}, "bow/ may not include box2d/"},
        {{"engine/services/Paths.cpp", "SDL.h", false}, "engine/services/ may not include SDL"},
        {{"engine/services/PreferenceStore.cpp", "box2d/box2d.h", false},
         "engine/services/ may not include box2d/"},
        {{"engine/draw/UI.cpp", "SDL_ttf.h", false}, "engine/draw/ may not include SDL"},
        {{"screens/PauseMenu.cpp", "SDL.h", false}, "screens/ may not include SDL"},
        {{"engine/core/Registry.cpp", "sqlite3.h", false}, "engine/core/ may not include sqlite3.h"},
        {{"engine/sim/Run.cpp", "CLI/CLI.hpp", false}, "engine/sim/ may not include CLI/"},
        {{"engine/physics/PhysicsInternal.h", "box2d/box2d.h", false}, ""},
        {{"engine/sdl/Window.cpp", "SDL_syswm.h", false}, ""},
        {{"engine/services/PreferenceStore.cpp", "sqlite3.h", false}, ""},
        {{"app/App.cpp", "SDL.h", false}, ""},
        {{"engine/core/Math.h", "glm/glm.hpp", false}, ""},
        {{"rope/Rope.cpp", "vector", false}, ""},
        // The engine never reaches into the game or the program.
        {{"engine/sim/Check.cpp", "rules/ScoreCalculator.h"}, "engine/sim/ may not include rules/"},
        {{"engine/sim/Monkey.cpp", "app/App.h"}, "engine/sim/ may not include app/"},
        {{"engine/physics/Contacts.cpp", "boy/Boy.h"}, "engine/physics/ may not include boy/"},
        // The game folders stand on the engine (never its SDL backends) and on each other one way.
        {{"screens/LevelManager.cpp", "engine/sdl/Renderer.h"}, "screens/ may not include engine/sdl/"},
        {{"rope/Rope.cpp", "app/App.h"}, "rope/ may not include app/"},
        {{"boy/Boy.cpp", "hazards/Bear.h"}, "boy/ may not include hazards/"},
        {{"rules/Names.cpp", "bow/Bow.h"}, "rules/ may not include bow/"},
        {{"rules/Const.cpp", "engine/draw/UI.h"}, "rules/ may not include engine/draw/"},
        {{"rope/Rope.cpp", "boy/Boy.h"}, "rope/ may not include boy/"},
        {{"bow/Bow.cpp", "screens/PauseMenu.h"}, "bow/ may not include screens/"},
        {{"messages/FireNotification.cpp", "screens/Mainmenu.h"}, "messages/ may not include screens/"},
        {{"hazards/Enemy.cpp", "screens/LevelHint.h"}, "hazards/ may not include screens/"},
        {{"screens/LevelHint.cpp", "hazards/Bear.h"}, "screens/ may not include hazards/"},
        {{"hazards/Bear.cpp", "boy/Boy.h"}, ""},
        {{"boy/Boy.cpp", "rope/RopeSetter.h"}, ""},
        {{"screens/LevelManager.cpp", "engine/draw/UI.h"}, ""},
        {{"app/CheckCommand.cpp", "rules/Names.h"}, ""},
        {{"app/LevelChecks.cpp", "hazards/MovingPlayer.h"}, ""},
        // A file or a header outside every row of the table.
        {{"tools/Helper.cpp", "engine/core/World.h"}, "tools/Helper.cpp is in no folder of the walls table"},
        {{"bow/Bow.cpp", "gadgets/Gadget.h"}, "no folder of the walls table holds it"},
    };
    const auto walls = DocWalls();
    ASSERT_FALSE(walls.empty());
    for (const Probe& p : probes) {
        const auto wrong = Violations(walls, {p.include});
        const std::string where = p.include.file + " -> " + p.include.target;
        if (p.broken.empty()) {
            EXPECT_TRUE(wrong.empty()) << where << ": " << Lines(wrong);
        } else {
            ASSERT_EQ(wrong.size(), 1u) << where << " broke no wall";
            EXPECT_NE(wrong[0].find(p.broken), std::string::npos) << where << ": " << wrong[0];
        }
    }
}

TEST(EngineWalls, TheTableIsReadFromItsMayIncludeColumn) {
    std::istringstream doc("# Doc\n\n| A | B |\n|---|---|\n| `x/` | `y/` |\n\n"
                           "Words with `code/` in them.\n\n"
                           "| Folder | What is there | May include |\n"
                           "|---|---|---|\n"
                           "| `lib/` | library: `lib/x.h` | none of ours |\n"
                           "| `low/` | the `Low` type | no other folder |\n"
                           "| `high/` | the `High` type | `low/` (for its type), `lib/` |\n"
                           "\nAfter the table: | `late/` | | `low/` |\n");
    const auto walls = ReadWalls(doc);
    ASSERT_EQ(walls.size(), 3u);
    EXPECT_EQ(walls[0].name, "lib/");
    EXPECT_TRUE(walls[0].mayInclude.empty());
    EXPECT_TRUE(walls[1].mayInclude.empty());
    EXPECT_EQ(walls[2].name, "high/");
    EXPECT_EQ(walls[2].mayInclude, (std::vector<std::string>{"low/", "lib/"}));
}

TEST(EngineWalls, IncludeLinesAreReadInEitherForm) {
    std::istringstream text(
        "#include \"engine/core/World.h\"\n  #  include <SDL.h>\n// #include not this\nint x;\n");
    const auto incs = IncludesOf("engine/core/X.cpp", text);
    ASSERT_EQ(incs.size(), 2u);
    EXPECT_EQ(incs[0].target, "engine/core/World.h");
    EXPECT_TRUE(incs[0].quoted);
    EXPECT_EQ(incs[1].target, "SDL.h");
    EXPECT_FALSE(incs[1].quoted);
}

} // namespace
