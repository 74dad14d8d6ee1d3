// Where the content is read from: an override, an installed prefix (wherever it was moved), or
// the source tree for a program run from its build tree.
#include "engine/core/ContentDir.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

/// A scratch tree with two installed prefixes (one with its program in bin/, one in games/ as
/// Debian keeps games), a build tree with no content beside it, and a source tree.
class ContentDirTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* dir : {"usr/bin", "usr/share/ropeshot", "opt/moved/games",
                                "opt/moved/share/ropeshot", "src/build", "src/content"})
            fs::create_directories(root_ / dir);
        for (const char* program : {"usr/bin/ropeshot", "opt/moved/games/ropeshot", "src/build/ropeshot"})
            std::ofstream(root_ / program) << "";
    }
    rs::testing::TempDir scratch_{"ropeshot-contentdir"};
    fs::path root_ = scratch_.path();
};

TEST_F(ContentDirTest, OverrideThenInstalledBesideTheProgramThenSourceTree) {
    const fs::path fromBin = "../share/ropeshot";
    struct Case {
        const char* what;
        std::string override;
        std::string program; // relative to the scratch root; empty: the program's file is not known
        std::string expected;
    };
    const Case cases[] = {
        {"installed in a prefix", "", "usr/bin/ropeshot", "usr/share/ropeshot"},
        {"a prefix moved elsewhere, program in games/", "", "opt/moved/games/ropeshot",
         "opt/moved/share/ropeshot"},
        {"run from the build tree: nothing installed beside it", "", "src/build/ropeshot", "src/content"},
        {"the program's file unknown", "", "", "src/content"},
        {"the override wins over an installed prefix", "/elsewhere/content", "usr/bin/ropeshot",
         "/elsewhere/content"},
        {"the override wins over the source tree", "/elsewhere/content", "src/build/ropeshot",
         "/elsewhere/content"},
    };
    for (const Case& c : cases) {
        const fs::path program = c.program.empty() ? fs::path() : root_ / c.program;
        const fs::path expected = c.expected.front() == '/' ? fs::path(c.expected) : root_ / c.expected;
        EXPECT_EQ(rs::FindContentDir(c.override, program, fromBin, root_ / "src"), expected) << c.what;
    }
}

TEST(ContentDirOfThisProgramTest, TheTestsReadTheSourceTreeUnlessTold) {
    // The tests run from the build tree, where nothing is installed beside them.
    unsetenv("ROPESHOT_CONTENT");
    EXPECT_EQ(rs::ContentDir(), fs::path(ROPESHOT_SOURCE_DIR) / "content");
    setenv("ROPESHOT_CONTENT", "/elsewhere/content", 1);
    EXPECT_EQ(rs::ContentDir(), fs::path("/elsewhere/content")) << "the override is read at every call";
    unsetenv("ROPESHOT_CONTENT");
}

} // namespace
