// The walls between the engine's folders, read off the include lines: the core stands alone,
// Box2D stays in the physics bridge, SDL in its backends (and the program), the services use
// neither, the engine never reaches into the game, and the game never into the SDL backends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Include {
    std::string file;   // relative to src/, e.g. "engine/core/World.cpp"
    std::string target; // what stands between the quotes or angle brackets
};

// Passing position 0 to rfind allows a match only at the very start, so "src/engine/x.h" does not
// start with "engine/".
bool StartsWith(const std::string& s, const std::string& prefix) {
    return s.rfind(prefix, 0) == 0;
}

// This serves for both sides of an include, the including file and its target. The closing slash
// in each name keeps a folder such as "bowls/" from passing for "bow/". The program's own "app/"
// is not in the list, so the callers test for it separately.
bool InGame(const std::string& path) {
    for (const char* dir : {"rules/", "bow/", "rope/", "boy/", "hazards/", "screens/", "messages/"})
        if (StartsWith(path, dir)) return true;
    return false;
}

/// One line per include that crosses a wall; empty when the tree keeps them all.
std::vector<std::string> Violations(const std::vector<Include>& includes) {
    std::vector<std::string> out;
    for (const Include& inc : includes) {
        const std::string& f = inc.file;
        const std::string& t = inc.target;
        // The conditions below exclude one another, either by target or by the folder of the
        // including file, so one include adds at most one line. A target in "engine/sdl/", for
        // example, is judged by the first rule for a core file and by the last for a game file.
        auto wrong = [&](const std::string& why) { out.push_back(f + " includes " + t + ": " + why); };
        const bool engine = StartsWith(f, "engine/");
        if (StartsWith(f, "engine/core/") && StartsWith(t, "engine/") && !StartsWith(t, "engine/core/"))
            wrong("the core includes no other engine folder");
        if (StartsWith(t, "box2d/") && !StartsWith(f, "engine/physics/"))
            wrong("only the physics bridge includes Box2D");
        // The prefix has no slash because SDL's headers are matched by name: it covers both
        // "SDL.h" and "SDL_ttf.h".
        if (StartsWith(t, "SDL") && !StartsWith(f, "engine/sdl/") && !StartsWith(f, "app/"))
            wrong("only the SDL backends and the program include SDL");
        if (engine && (InGame(t) || StartsWith(t, "app/")))
            wrong("the engine includes no game or program header");
        if (InGame(f) && (StartsWith(t, "engine/sdl/") || StartsWith(t, "app/")))
            wrong("the game includes no SDL backend or program header");
    }
    return out;
}

std::vector<Include> IncludesOf(const std::string& rel, std::istream& in) {
    // The anchor at the line start keeps commented-out includes from matching. The first capture
    // is the target without its quotes or brackets. Being static, the expression is compiled once
    // for the whole tree.
    static const std::regex line(R"(^\s*#\s*include\s*[<"]([^>"]+)[>"])");
    std::vector<Include> out;
    for (std::string s; std::getline(in, s);) {
        std::smatch m;
        // The match points into s, so the target is copied into a string before the next line
        // overwrites it.
        if (std::regex_search(s, m, line)) out.push_back({rel, m[1]});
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

TEST(EngineWalls, TheSourceTreeKeepsEveryWall) {
    const auto includes = TreeIncludes();
    // With no includes there would be no violations either, and the test would pass without having
    // checked anything. The minimum count rules that out.
    ASSERT_GT(includes.size(), 100u) << "the source tree was not found";
    const auto wrong = Violations(includes);
    std::string all;
    for (const auto& w : wrong)
        all += w + "\n";
    EXPECT_TRUE(wrong.empty()) << all;
}

TEST(EngineWalls, EachWallCatchesAWrongInclude) {
    struct Case {
        Include include;
        bool allowed;
    };
    // The allowed rows matter as much as the refused ones: they show that a rule does not also
    // block the folder it makes an exception for.
    const std::vector<Case> cases = {
        {{"engine/core/World.cpp", "engine/physics/Physics.h"}, false},
        {{"engine/core/World.cpp", "engine/core/Content.h"}, true},
        {{"engine/draw/Camera.cpp", "box2d/box2d.h"}, false},
        {{"engine/physics/Step.cpp", "box2d/box2d.h"}, true},
        {{"bow/Bow.cpp", "box2d/box2d.h"}, false},
        {{"engine/services/Paths.cpp", "SDL.h"}, false},
        {{"engine/services/PreferenceStore.cpp", "box2d/box2d.h"}, false},
        {{"engine/draw/UI.cpp", "SDL_ttf.h"}, false},
        {{"engine/sdl/Window.cpp", "SDL.h"}, true},
        {{"app/App.cpp", "SDL.h"}, true},
        {{"engine/sim/Check.cpp", "rules/ScoreCalculator.h"}, false},
        {{"engine/sim/Monkey.cpp", "app/App.h"}, false},
        {{"screens/LevelManager.cpp", "engine/sdl/Renderer.h"}, false},
        {{"screens/LevelManager.cpp", "engine/draw/UI.h"}, true},
        {{"app/CheckCommand.cpp", "rules/Names.h"}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Violations({c.include}).empty(), c.allowed) << c.include.file << " -> " << c.include.target;
}

// The text holds a quoted include, a bracketed one with spaces around the hash sign, and a
// commented one that must be skipped, hence two results.
TEST(EngineWalls, IncludeLinesAreReadInEitherForm) {
    std::istringstream text(
        "#include \"engine/core/World.h\"\n  #  include <SDL.h>\n// #include not this\nint x;\n");
    const auto incs = IncludesOf("engine/core/X.cpp", text);
    ASSERT_EQ(incs.size(), 2u);
    EXPECT_EQ(incs[0].target, "engine/core/World.h");
    EXPECT_EQ(incs[1].target, "SDL.h");
}

} // namespace
