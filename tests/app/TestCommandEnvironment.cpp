// The commands run where the caller's environment may be wrong: a TMPDIR that is not there, a
// content folder that is missing or empty, a scene name that is not text. Each is one clear line
// naming what is wrong, and a run that found nothing to check has not passed.
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sstream>

namespace rs {
namespace {

struct Outcome {
    int code;
    std::string output; // standard output and error together
};

/// Runs the program with `env` set (a value of nullopt unsets the variable) for the child only.
Outcome Ropeshot(std::vector<std::string> args,
                 const std::vector<std::pair<std::string, std::optional<std::string>>>& env) {
    testing::TempDir dir;
    std::vector<std::string> argv = {"env"};
    for (const auto& [name, value] : env) {
        if (value) {
            argv.push_back(name + "=" + *value);
        } else {
            argv.push_back("-u");
            argv.push_back(name);
        }
    }
    argv.push_back(ROPESHOT_BINARY);
    argv.insert(argv.end(), args.begin(), args.end());
    const int code = testing::Run(argv, dir / "out.txt");
    return {code, testing::ReadFile(dir / "out.txt")};
}

TEST(CommandEnvironment, EachWrongPlaceIsOneLineNamingIt) {
    testing::TempDir dir;
    const std::string missing = (dir / "not-there").string();
    std::filesystem::create_directories(dir / "empty-content");
    const std::string empty = (dir / "empty-content").string();
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::optional<std::string>>> env;
        int code;
        std::vector<std::string> lines; // each somewhere in the output
    };
    const std::string tmpLine =
        "TMPDIR (" + missing + ") is not a folder (No such file or directory); using /tmp";
    const Case cases[] = {
        {"check with TMPDIR missing",
         {"check", "--level", "1"},
         {{"TMPDIR", missing}},
         0,
         {tmpLine, "1 passed, 0 failed"}},
        {"solve with TMPDIR missing",
         {"solve", "--level", "1"},
         {{"TMPDIR", missing}},
         0,
         {tmpLine, "\"found\":true"}},
        {"rate with TMPDIR missing",
         {"rate", "--level", "1", "--samples", "20"},
         {{"TMPDIR", missing}},
         0,
         {tmpLine, "\"level\":1"}},
        {"sim with TMPDIR missing",
         {"sim", "--scene", "Level1", "--seconds", "1"},
         {{"TMPDIR", missing}},
         0,
         {tmpLine, "\"type\":\"end\""}},
        {"check of a missing content folder",
         {"check"},
         {{"ROPESHOT_CONTENT", missing}},
         1,
         {"ropeshot: the content folder " + missing + " does not exist"}},
        {"sim in a missing content folder",
         {"sim", "--scene", "Level1"},
         {{"ROPESHOT_CONTENT", missing}},
         1,
         {"the content folder " + missing + " does not exist"}},
        {"check of an empty content folder",
         {"check"},
         {{"ROPESHOT_CONTENT", empty}},
         1,
         {"no level in the content folder " + empty, "0 passed, 1 failed"}},
        {"sim in an empty content folder",
         {"sim", "--scene", "Level1"},
         {{"ROPESHOT_CONTENT", empty}},
         2,
         {"ropeshot sim: unknown scene \"Level1\", and the content folder " + empty + " holds no scene"}},
        {"a scene name that is not UTF-8",
         {"sim", "--scene", "Level\xff"},
         {},
         105,
         {"the scene name is not valid UTF-8"}},
        {"a cut UTF-8 sequence in shot",
         {"shot", "--scene", "\xc3", "--at", "0", "--out", (dir / "x.png").string()},
         {},
         105,
         {"the scene name is not valid UTF-8"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome r = Ropeshot(c.args, c.env);
        EXPECT_EQ(r.code, c.code) << r.output;
        for (const std::string& line : c.lines)
            EXPECT_NE(r.output.find(line), std::string::npos) << "missing: " << line << "\nin: " << r.output;
        EXPECT_EQ(r.output.find("terminate called"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("[json.exception"), std::string::npos) << r.output;
    }
    EXPECT_FALSE(std::filesystem::exists(missing)) << "a missing folder is reported, never made";
}

} // namespace
} // namespace rs
