// The real game window: `ropeshot play` started as a player would start it, on the display or
// under a virtual X server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

/// How to reach a display: nothing when there is one, xvfb-run when there is not, or nullopt.
std::optional<std::string> DisplayPrefix() {
    if (const char* d = std::getenv("DISPLAY"); d && *d) return std::string();
    if (std::system("command -v xvfb-run >/dev/null 2>&1") == 0)
        return std::string("xvfb-run -a -s '-screen 0 1600x900x24' ");
    return std::nullopt;
}

struct PlayRun {
    int exitCode = -1;
    std::string log;
    /// The game kept its log in the data directory it was given.
    bool loggedInDataDir = false;
};

/// Runs a shell script on one display (the test's own virtual X server when there is no
/// display). In the script, `play` runs the game's `play` with a data directory of its own and a
/// minute's limit: a window that never closes fails with exit code 124 and its log instead of
/// holding the test until CTest gives up on it.
PlayRun PlayScript(const std::string& script, bool ownDisplay = false) {
    const fs::path dir = fs::temp_directory_path() / ("ropeshot_play_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    {
        std::ofstream s(dir / "run.sh");
        s << "play() { timeout -k 5 60 env SDL_AUDIODRIVER=dummy '" << ROPESHOT_BINARY
          << "' play --data-dir '" << dir.string() << "' \"$@\"; }\n"
          << script << "\n";
    }
    const bool ownServer = ownDisplay && std::system("command -v xvfb-run >/dev/null 2>&1") == 0;
    const std::string prefix = ownServer ? "xvfb-run -a -s '-screen 0 1600x900x24' " : *DisplayPrefix();
    const std::string cmd =
        prefix + "sh '" + (dir / "run.sh").string() + "' >'" + (dir / "out.txt").string() + "' 2>&1";
    const int status = std::system(cmd.c_str());
    PlayRun r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(dir / "out.txt");
    std::stringstream ss;
    ss << in.rdbuf();
    r.log = ss.str();
    r.loggedInDataDir = fs::exists(dir / "ropeshot.log");
    fs::remove_all(dir);
    return r;
}

PlayRun Play(const std::string& args) {
    return PlayScript("play " + args);
}

TEST(PlayWindowTest, OpensTheWindowPlaysAndQuitsCleanly) {
    if (!DisplayPrefix()) GTEST_SKIP() << "no display and no xvfb-run";
    const PlayRun r = Play("--scene render_basic --quit-after 2");
    EXPECT_EQ(r.exitCode, 0) << r.log;
    EXPECT_NE(r.log.find("window: renderer"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("[error]"), std::string::npos) << r.log;
    EXPECT_TRUE(r.loggedInDataDir) << "the game's files belong in the data directory it was given";
}

TEST(PlayWindowTest, UnknownSceneIsAnErrorNotAnEmptyWindow) {
    if (!DisplayPrefix()) GTEST_SKIP() << "no display and no xvfb-run";
    const PlayRun r = Play("--scene NoSuchScene --quit-after 1");
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.log.find("no scene named \"NoSuchScene\""), std::string::npos) << r.log;
}

TEST(PlayWindowTest, TheLogSaysWhenEachSceneWasFirstDrawn) {
    // The default launch: the startup screen, then the main menu it loads, each logged once
    // with the milliseconds since the process started, in the order they were drawn. On a
    // display of its own, so that no other window takes the focus and pauses the game.
    if (!DisplayPrefix()) GTEST_SKIP() << "no display and no xvfb-run";
    const PlayRun r = PlayScript("play --quit-after 1", true);
    ASSERT_EQ(r.exitCode, 0) << r.log;
    std::vector<std::pair<std::string, long>> shown;
    std::istringstream lines(r.log);
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find("Displayed ");
        if (at == std::string::npos) continue;
        std::istringstream words(line.substr(at + 10));
        std::string scene, plus, unit;
        long ms = -1;
        words >> scene >> plus >> unit;
        if (plus.size() > 1 && plus[0] == '+') ms = std::strtol(plus.c_str() + 1, nullptr, 10);
        EXPECT_EQ(unit, "ms") << line;
        shown.emplace_back(scene, ms);
    }
    ASSERT_EQ(shown.size(), 2u) << r.log;
    EXPECT_EQ(shown[0].first, "Startup");
    EXPECT_EQ(shown[1].first, "MainMenu");
    EXPECT_GT(shown[0].second, 0);
    EXPECT_GE(shown[1].second, shown[0].second);
    // The closing line counts the frames the loop played.
    EXPECT_NE(r.log.find("play: "), std::string::npos);
    EXPECT_NE(r.log.find(" frames in "), std::string::npos) << r.log;
}

TEST(PlayWindowTest, QuitsOnTimeWhenAnotherWindowTakesTheFocusFirst) {
    // Another window mapped while this one is still loading takes the focus, so this one may
    // never get a live frame and shows its paused picture instead. A scripted run must still
    // end on time. The second window is one that fails at once (an unknown scene), started at
    // a few offsets from the first, since which one wins the focus depends on timing.
    if (!DisplayPrefix()) GTEST_SKIP() << "no display and no xvfb-run";
    for (const char* delay : {"0", "0.05", "0.15"}) {
        const PlayRun r =
            PlayScript("play --scene render_basic --quit-after 2 &\nFIRST=$!\nsleep " + std::string(delay) +
                       "\nplay --scene NoSuchScene --quit-after 1\nwait $FIRST");
        EXPECT_EQ(r.exitCode, 0) << "second window after " << delay << " s\n" << r.log;
    }
}

} // namespace
