// Where the content is read from: an override, an installed prefix (wherever it was moved), or
// the source tree for a program run from its build tree, and never the source tree for any other.
#include "engine/core/ContentDir.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

/// A scratch tree with two installed prefixes (one with its program in bin/, one in games/ as
/// Debian keeps games), a prefix whose content was removed, a build tree with no content beside
/// it, and a source tree.
class ContentDirTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* dir : {"usr/bin", "usr/share/ropeshot", "opt/moved/games",
                                "opt/moved/share/ropeshot", "opt/bare/bin", "src/build", "src/content"})
            fs::create_directories(root_ / dir);
        for (const char* program :
             {"usr/bin/ropeshot", "opt/moved/games/ropeshot", "opt/bare/bin/ropeshot", "src/build/ropeshot"})
            std::ofstream(root_ / program) << "";
    }
    rs::testing::TempDir scratch_{"ropeshot-contentdir"};
    fs::path root_ = scratch_.path();
};

TEST_F(ContentDirTest, OverrideThenInstalledBesideTheProgramThenOnlyInItsBuildTreeTheSource) {
    const fs::path fromBin = "../share/ropeshot";
    struct Case {
        const char* what;
        std::string override;
        std::string program; // relative to the scratch root; empty: the program's file is not known
        bool found;
        std::string dir; // empty: none
        std::vector<std::string> lookedIn;
    };
    const Case cases[] = {
        {"installed in a prefix", "", "usr/bin/ropeshot", true, "usr/share/ropeshot", {"usr/share/ropeshot"}},
        {"a prefix moved elsewhere, program in games/",
         "",
         "opt/moved/games/ropeshot",
         true,
         "opt/moved/share/ropeshot",
         {"opt/moved/share/ropeshot"}},
        {"run from the build tree: nothing installed beside it",
         "",
         "src/build/ropeshot",
         true,
         "src/content",
         {"src/share/ropeshot", "src/content"}},
        {"an installed prefix without its content never reads the source tree",
         "",
         "opt/bare/bin/ropeshot",
         false,
         "opt/bare/share/ropeshot",
         {"opt/bare/share/ropeshot"}},
        {"the program's file unknown", "", "", false, "", {}},
        {"the override wins over an installed prefix",
         "/elsewhere/content",
         "usr/bin/ropeshot",
         true,
         "/elsewhere/content",
         {"/elsewhere/content"}},
        {"the override wins over the source tree",
         "/elsewhere/content",
         "src/build/ropeshot",
         true,
         "/elsewhere/content",
         {"/elsewhere/content"}},
    };
    const auto at = [&](const std::string& rel) {
        return rel.empty() ? fs::path() : rel.front() == '/' ? fs::path(rel) : root_ / rel;
    };
    for (const Case& c : cases) {
        const auto where =
            rs::FindContent(c.override, at(c.program), fromBin, root_ / "src/build", root_ / "src");
        EXPECT_EQ(where.found, c.found) << c.what;
        EXPECT_EQ(where.dir, at(c.dir)) << c.what;
        std::vector<fs::path> lookedIn;
        for (const std::string& dir : c.lookedIn)
            lookedIn.push_back(at(dir));
        EXPECT_EQ(where.lookedIn, lookedIn) << c.what;
    }
}

TEST_F(ContentDirTest, TheBuildTreeIsRecognisedThroughALink) {
    // A build tree reached by another name (a link, a ".." in the path) is still the build tree.
    fs::create_directory_symlink(root_ / "src", root_ / "checkout");
    const auto where = rs::FindContent("", root_ / "checkout/build/ropeshot", "../share/ropeshot",
                                       root_ / "src/x/../build", root_ / "src");
    EXPECT_TRUE(where.found);
    EXPECT_EQ(where.dir, root_ / "src/content");
}

TEST_F(ContentDirTest, TheMissingContentMessageNamesEveryFolderLookedIn) {
    const auto where = rs::FindContent("", root_ / "opt/bare/bin/ropeshot", "../share/ropeshot",
                                       root_ / "src/build", root_ / "src");
    const std::string message = rs::MissingContentMessage(where);
    EXPECT_NE(message.find((root_ / "opt/bare/share/ropeshot").string()), std::string::npos) << message;
    EXPECT_NE(message.find("ROPESHOT_CONTENT"), std::string::npos) << message;
    EXPECT_EQ(message.find((root_ / "src/content").string()), std::string::npos) << message;
}

TEST(ContentDirOfThisProgramTest, TheTestsReadTheSourceTreeUnlessTold) {
    // The tests run from the build tree, where nothing is installed beside them.
    unsetenv("ROPESHOT_CONTENT");
    EXPECT_EQ(rs::ContentDir(), fs::path(ROPESHOT_SOURCE_DIR) / "content");
    EXPECT_TRUE(rs::FindContent().found);
    setenv("ROPESHOT_CONTENT", "/elsewhere/content", 1);
    EXPECT_EQ(rs::ContentDir(), fs::path("/elsewhere/content")) << "the override is read at every call";
    unsetenv("ROPESHOT_CONTENT");
}

} // namespace
