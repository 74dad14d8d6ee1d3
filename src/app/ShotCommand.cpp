// `ropeshot shot`: one frame of a scripted run, drawn off screen and saved as a PNG.
#include "app/App.h"
#include "app/Command.h"
#include "app/CommandSupport.h"

#include "engine/core/Limits.h"

#include <iostream>
#include <memory>

namespace app {

// Binds the options to a shared Args and returns the subcommand with an action that completes the
// ShotOptions and passes them to rs::RunShot. The options refer to those fields without owning
// them, so the pointer captured by the action has to keep them alive through parsing.
Command AddShotCommand(CLI::App& app) {
    struct Args {
        rs::ShotOptions shot;
        std::string input, out, size, dataDir;
    };
    auto a = std::make_shared<Args>();
    auto* cmd = app.add_subcommand("shot", "Run a scene in simulation mode and save one frame as a PNG");
    cmd->add_option("--scene", a->shot.scene, "Scene to run")->required()->check(SceneName());
    cmd->add_option("--input", a->input, "Input timeline (JSON)")->check(CLI::ExistingFile);
    cmd->add_option("--at", a->shot.at, "Game time of the frame, in seconds")
        ->required()
        ->check(GameSeconds(true));
    cmd->add_option("--out", a->out, "PNG file to write")->required();
    cmd->add_option("--size", a->size, "Picture size WxH, at most 8192x8192 (default 1280x720)");
    cmd->add_option("--data-dir", a->dataDir, "Data directory");
    cmd->add_flag("--debug", a->shot.debugView, "Draw the debug view (colliders, guides)");
    return {cmd, [a] {
                // A reference, so the edits below land in the same object that parsing filled with
                // the scene, time and debug flag.
                rs::ShotOptions& shot = a->shot;
                if (!a->input.empty()) shot.inputFile = a->input;
                shot.out = a->out;
                if (!a->dataDir.empty()) shot.dataDir = a->dataDir;
                // An empty size skips ParseSize and keeps the default width and height. Otherwise
                // the numbers go straight into shot, and a failed parse returns 2 before RunShot
                // can use them.
                if (!a->size.empty() && !ParseSize(a->size, shot.width, shot.height)) {
                    std::cerr << "ropeshot shot: --size expects WxH from 1x1 to " << rs::limits::kMaxShotSide
                              << "x" << rs::limits::kMaxShotSide << ", for example 1280x720\n";
                    return 2;
                }
                return rs::RunShot(shot);
            }};
}

} // namespace app
