// The editor in a real window: `ropeshot edit FILE` under a virtual X server, driven with the
// mouse and the keyboard by xdotool as a player drives it, and the file its Save writes.
#include "editor/LevelDocument.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace

// In a 1280x720 window (two thirds of the editor's 1920x1080 layout; window pixels, y down): the
// palette's goal at (146, 603), the level's point (3, -3.2) at (912, 543), Save at (901, 36).
TEST(EditorWindow, APiecePlacedWithTheMouseAndACopyUndoneWithTheKeysIsWhatSaveWrites) {
    if (rs::testing::FindProgram("xvfb-run").empty() || rs::testing::FindProgram("xdotool").empty())
        GTEST_SKIP() << "needs xvfb-run and xdotool";
    const rs::testing::TempDir scratch("ropeshot-edit");
    const fs::path dir = scratch.path();
    const fs::path level = dir / "mine.json";
    {
        std::ofstream s(dir / "run.sh");
        s << "D='" << dir.string() << "'\n"
          << "timeout -k 5 60 env SDL_AUDIODRIVER=dummy '" << ROPESHOT_BINARY
          << "' edit \"$D/mine.json\" --data-dir \"$D\" --size 1280x720 --trace \"$D/trace.jsonl\" "
             "--quit-after 30 &\nG=$!\n"
          // Waits (30 s at most) until the trace holds N events of a type.
          << "seen() { n=0; until [ \"$(grep -c \"\\\"type\\\":\\\"$1\\\"\" \"$D/trace.jsonl\" "
             "2>/dev/null)\" -ge \"$2\" ]"
          << " || [ $n -ge 300 ]; do sleep 0.1; n=$((n+1)); done; }\n"
          << "W=$(timeout 30 sh -c 'until xdotool search --onlyvisible --name \"^Ropeshot$\"; do sleep 0.1; "
             "done' | head -n 1)\n"
          << "seen scene_loaded 1; sleep 0.5\n"
          << "xdotool mousemove --window $W 146 603 click 1; sleep 0.3\n"
          << "xdotool mousemove --window $W 912 543 click 1; seen edit 1\n"
          << "xdotool key ctrl+d; seen edit 2\n"
          << "xdotool key ctrl+z; seen edit 3\n"
          << "xdotool key ctrl+shift+z; seen edit 4\n"
          << "xdotool key ctrl+z; seen edit 5\n"
          << "xdotool mousemove --window $W 901 36 click 1\n"
          << "n=0; until [ -f \"$D/mine.json\" ] || [ $n -ge 300 ]; do sleep 0.1; n=$((n+1)); done; sleep "
             "0.3\n"
          << "kill -TERM $G\n"
          << "wait $G\n";
    }
    const int code = rs::testing::Run(
        {"xvfb-run", "-a", "-s", "-screen 0 1600x900x24", "sh", (dir / "run.sh").string()}, dir / "out.txt");
    const std::string log = ReadAll(dir / "out.txt");
    ASSERT_EQ(code, 0) << log;
    ASSERT_TRUE(fs::exists(level)) << "Save writes the file the editor was opened on\n" << log;
    const std::string bytes = ReadAll(level);
    const nlohmann::json j = nlohmann::json::parse(bytes);
    ASSERT_EQ(j["objects"].size(), 1u) << bytes;
    EXPECT_EQ(j["objects"][0]["template"], "templates/goal");
    EXPECT_NEAR(j["objects"][0]["position"][0].get<double>(), 3.0, 0.051);
    EXPECT_NEAR(j["objects"][0]["position"][1].get<double>(), -3.2, 0.051);
    // The file is the editor's canonical one, and the level is among the player's own too.
    EXPECT_EQ(rs::editor::LevelDocument(j).Serialize(), bytes);
    bool saved = false;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir / "levels", ec))
        saved = saved || e.path().extension() == ".json";
    EXPECT_TRUE(saved) << log;
}
