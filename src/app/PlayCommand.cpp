// `ropeshot play`: the window and the play loop (App.cpp).
#include "app/App.h"
#include "app/Command.h"
#include "app/CommandSupport.h"

#include <iostream>
#include <memory>

namespace app {

// Declares the options of the subcommand and returns it with an action that completes the settings
// and hands them to rs::RunPlay, whose result the action returns. CLI11 fills the shared Args
// while parsing, after this function has returned, so the action's copy of the pointer is what
// keeps the bound fields alive.
Command AddPlayCommand(CLI::App& app) {
    struct Args {
        rs::PlayOptions play;
        std::string dataDir, trace, size;
    };
    auto a = std::make_shared<Args>();
    auto* cmd = app.add_subcommand("play", "Open the window and play");
    cmd->add_option("--scene", a->play.scene, "First scene (default: the startup loading screen)")
        ->check(SceneName());
    cmd->add_option("--data-dir", a->dataDir, "Keep saved progress, logs and analytics here");
    cmd->add_flag("--fullscreen", a->play.fullscreen, "Start in fullscreen");
    cmd->add_option("--quit-after", a->play.quitAfter, "Quit after this many seconds (0: run until closed)")
        ->check(GameSeconds(true));
    cmd->add_option("--trace", a->trace, "Write the trace as JSON lines to FILE, or - for standard output");
    cmd->add_option("--size", a->size, "Window size WxH (default: the last one, else 1280x720)");
    return {cmd, [a] {
                // An empty string counts as not given and leaves the default in PlayOptions alone.
                if (!a->dataDir.empty()) a->play.dataDir = a->dataDir;
                if (!a->trace.empty()) a->play.trace = a->trace;
                if (!a->size.empty()) {
                    // Parsed into locals, so width and height change only as a pair: 1280x720 sets
                    // 1280 and 720, while a bad size returns 2 before RunPlay is called.
                    int w = 0, h = 0;
                    if (!ParseSize(a->size, w, h)) {
                        std::cerr << "ropeshot play: --size expects WxH, for example 1280x720\n";
                        return 2;
                    }
                    a->play.width = w;
                    a->play.height = h;
                }
                return rs::RunPlay(a->play);
            }};
}

} // namespace app
