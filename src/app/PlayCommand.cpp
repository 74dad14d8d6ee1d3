// `ropeshot play`: the window and the play loop (App.cpp).
#include "app/App.h"
#include "app/Command.h"
#include "app/CommandSupport.h"

#include <memory>

namespace app {

Command AddPlayCommand(CLI::App& app) {
    struct Args {
        rs::PlayOptions play;
        std::string dataDir;
    };
    auto a = std::make_shared<Args>();
    auto* cmd = app.add_subcommand("play", "Open the window and play");
    cmd->add_option("--scene", a->play.scene, "First scene (default: the startup loading screen)")
        ->check(SceneName());
    cmd->add_option("--data-dir", a->dataDir, "Keep saved progress, logs and analytics here");
    cmd->add_flag("--fullscreen", a->play.fullscreen, "Start in fullscreen");
    cmd->add_option("--quit-after", a->play.quitAfter, "Quit after this many seconds (0: run until closed)")
        ->check(GameSeconds(true));
    return {cmd, [a] {
                if (!a->dataDir.empty()) a->play.dataDir = a->dataDir;
                return rs::RunPlay(a->play);
            }};
}

} // namespace app
