// Level1 played in the real window with a scripted mouse: under a virtual X server, xdotool
// drags from the bow and lets go as the level's own solution does; the game must save the pass.
#include "engine/core/Content.h"
#include "engine/core/Object.h"
#include "engine/core/World.h"
#include "engine/draw/Camera.h"
#include "engine/services/PreferenceStore.h"
#include "engine/sim/Run.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace rs {
namespace {

namespace fs = std::filesystem;

bool Have(const char* tool) {
    return !testing::FindProgram(tool).empty();
}

TEST(PlayLevel1WithMouse, DragFromTheBowReleaseAndThePassIsSaved) {
    if (!Have("xvfb-run") || !Have("xdotool")) GTEST_SKIP() << "needs xvfb-run and xdotool";
    World probe;
    if (!probe.scenes().Resolve("Level1")) GTEST_SKIP() << "no Level1 in this build's content";

    // The level's solution, and where its bow stands in a 1280x720 window.
    const fs::path levelFile = probe.scenes().contentDir() / "levels" / "Level1.json";
    std::ifstream lf(levelFile);
    const Json level = Json::parse(lf);
    ASSERT_TRUE(level.contains("solution")) << levelFile;
    const InputTimeline solution = InputTimeline::Parse(level["solution"], levelFile.string());
    prefs::OpenInMemory();
    probe.mutableOptions().screenWidth = 1280;
    probe.mutableOptions().screenHeight = 720;
    probe.LoadSceneNow("Level1");
    probe.Step(1);
    Object* bow = probe.FindWithTag("Bow");
    ASSERT_NE(bow, nullptr);
    const Vec3 bowScreen = Camera::WorldToScreen(bow->position());
    prefs::Close();

    // The mouse script: shots name the world point of the release; the probe (a 1280x720
    // screen, y up) turns it into window pixels, which count y down.
    std::ostringstream script;
    script << "set -e\nWID=$(xdotool search --sync --onlyvisible --name Ropeshot | head -n1)\n"
           << "sleep 0.5\n";
    double now = 0.0;
    for (const SimEvent& e : solution.events) {
        ASSERT_EQ(e.kind, SimEvent::Kind::Shot) << "the mouse script plays shots only";
        const int x0 = static_cast<int>(bowScreen.x), y0 = 720 - static_cast<int>(bowScreen.y);
        const Vec3 to = Camera::WorldToScreen(Vec3(e.point, 0.0f));
        const Vec2 pull(to.x - bowScreen.x, to.y - bowScreen.y);
        if (e.t > now) script << "sleep " << (e.t - now) << "\n";
        script << "xdotool mousemove --window $WID " << x0 << " " << y0 << " mousedown 1\n";
        const int steps = 10;
        for (int i = 1; i <= steps; ++i) {
            const float f = static_cast<float>(i) / steps;
            script << "sleep " << e.hold / steps << "\nxdotool mousemove --window $WID "
                   << static_cast<int>(x0 + pull.x * f) << " " << static_cast<int>(y0 - pull.y * f) << "\n";
        }
        script << "xdotool mouseup 1\n";
        now = e.t + e.hold;
    }

    const testing::TempDir scratch("ropeshot-level1");
    const fs::path& dir = scratch.path();
    {
        std::ofstream s(dir / "mouse.sh");
        s << script.str();
    }
    {
        // The game runs long enough for the outcome (a second after reaching the goal) and
        // quits by itself; the mouse script runs beside it.
        std::ofstream s(dir / "run.sh");
        s << "SDL_AUDIODRIVER=dummy " << ROPESHOT_BINARY << " play --scene Level1 --data-dir '"
          << dir.string() << "' --quit-after " << (now + 14.0) << " &\nGAME=$!\nsh '"
          << (dir / "mouse.sh").string() << "' >'" << (dir / "mouse.log").string() << "' 2>&1\nwait $GAME\n";
    }
    // Two minutes at most: a window that never shows would leave the mouse script waiting.
    const int code = testing::Run({"xvfb-run", "-a", "-s", "-screen 0 1280x720x24", "timeout", "-k", "5",
                                   "120", "sh", (dir / "run.sh").string()},
                                  dir / "game.log");
    std::ifstream gl(dir / "game.log"), ml(dir / "mouse.log");
    std::stringstream logs;
    logs << gl.rdbuf() << ml.rdbuf();
    EXPECT_EQ(code, 0) << logs.str();

    // What the pass saved (the passed dialog is shown right after these writes).
    PreferenceStore store(dir / "progress.sqlite");
    EXPECT_GT(store.GetInt("Score_Level1", 0), 0) << logs.str();
    EXPECT_EQ(store.GetInt("Level2", 0), 1) << logs.str();
}

} // namespace
} // namespace rs
