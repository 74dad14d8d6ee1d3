// The game's text font is found by family through fontconfig: DejaVu Sans where it is installed,
// the closest face with an error line naming it where it is not, and no text (but a working
// game) with an error line where the system has no font at all.
#include "engine/sdl/Fonts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

TEST(GameFont, IsDejaVuSansRegularAndBoldOnThisSystem) {
    EXPECT_EQ(fs::path(rs::GameFontFile(false)).filename(), "DejaVuSans.ttf");
    EXPECT_EQ(fs::path(rs::GameFontFile(true)).filename(), "DejaVuSans-Bold.ttf");
}

/// A screenshot of the main menu (which has text) taken by the program under a fontconfig set-up
/// of the test's own; what the program printed, and whether it wrote the picture.
class GameFontOfTheProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("ropeshot_fonts_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "fonts");
    }
    void TearDown() override { fs::remove_all(dir_); }

    /// `fontDirs` is the config's <dir> lines; empty, a config that knows no font.
    std::string Shot(const std::string& fontDirs, int& code) {
        std::ofstream(dir_ / "fonts.conf")
            << "<?xml version=\"1.0\"?>\n<fontconfig>" << fontDirs << "<cachedir>"
            << (dir_ / "cache").string() << "</cachedir></fontconfig>\n";
        const std::string command = "cd '" + dir_.string() + "' && FONTCONFIG_FILE='" +
                                    (dir_ / "fonts.conf").string() +
                                    "' SDL_AUDIODRIVER=dummy '" ROPESHOT_BINARY
                                    "' shot --scene MainMenu --at 0.1 --out menu.png > out.txt 2>&1";
        code = std::system(command.c_str());
        std::stringstream out;
        out << std::ifstream(dir_ / "out.txt").rdbuf();
        return out.str();
    }
    fs::path dir_;
};

TEST_F(GameFontOfTheProgram, WithoutDejaVuSansTheClosestFaceIsNamedAndWithoutAnyFontTextIsOff) {
    struct Case {
        const char* what;
        bool anotherFamily; // a folder holding only DejaVu Serif
        std::string said;
    };
    const Case cases[] = {
        {"only another family installed", true,
         "DejaVu Sans regular is not installed (Debian: fonts-dejavu-core); using DejaVu Serif"},
        {"no font at all", false, "text is off, fontconfig finds no font for DejaVu Sans regular"},
    };
    const fs::path serif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
    ASSERT_TRUE(fs::is_regular_file(serif)) << "fonts-dejavu-core holds the serif face too";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_ / "fonts");
        fs::create_directories(dir_ / "fonts");
        if (c.anotherFamily) fs::copy_file(serif, dir_ / "fonts/DejaVuSerif.ttf");
        int code = -1;
        const std::string out =
            Shot(c.anotherFamily ? "<dir>" + (dir_ / "fonts").string() + "</dir>" : std::string(), code);
        EXPECT_NE(out.find(c.said), std::string::npos) << out;
        EXPECT_EQ(code, 0) << out;
        EXPECT_TRUE(fs::is_regular_file(dir_ / "menu.png")) << "the game runs on without its font";
        fs::remove(dir_ / "menu.png");
    }
}

} // namespace
