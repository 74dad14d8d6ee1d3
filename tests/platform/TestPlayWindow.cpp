// The real game window: `ropeshot play` started as a player would start it, on the display or
// under a virtual X server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

/// How to reach a display: nothing when there is one, xvfb-run when there is not, or nullopt.
std::optional<std::string> DisplayPrefix() {
    if (const char* d = std::getenv("DISPLAY"); d && *d) return std::string();
    if (std::system("command -v xvfb-run >/dev/null 2>&1") == 0) return std::string("xvfb-run -a -s '-screen 0 1600x900x24' ");
    return std::nullopt;
}

struct PlayRun {
    int exitCode = -1;
    std::string log;
};

PlayRun Play(const std::string& args) {
    const fs::path dir = fs::temp_directory_path() / ("ropeshot_play_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string cmd = *DisplayPrefix() + "env SDL_AUDIODRIVER=dummy " + ROPESHOT_BINARY + " play --data-dir '" +
                            dir.string() + "' " + args + " >'" + (dir / "out.txt").string() + "' 2>&1";
    const int status = std::system(cmd.c_str());
    PlayRun r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(dir / "out.txt");
    std::stringstream ss;
    ss << in.rdbuf();
    r.log = ss.str();
    fs::remove_all(dir);
    return r;
}

TEST(PlayWindowTest, OpensTheWindowPlaysAndQuitsCleanly) {
    if (!DisplayPrefix()) GTEST_SKIP() << "no display and no xvfb-run";
    const PlayRun r = Play("--scene render_basic --quit-after 2");
    EXPECT_EQ(r.exitCode, 0) << r.log;
    EXPECT_NE(r.log.find("window: renderer"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("[error]"), std::string::npos) << r.log;
}

TEST(PlayWindowTest, UnknownSceneIsAnErrorNotAnEmptyWindow) {
    if (!DisplayPrefix()) GTEST_SKIP() << "no display and no xvfb-run";
    const PlayRun r = Play("--scene NoSuchScene --quit-after 1");
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.log.find("no scene named \"NoSuchScene\""), std::string::npos) << r.log;
}

} // namespace
