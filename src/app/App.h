#pragma once
// The `ropeshot` subcommands that the engine provides; src/app/main.cpp parses the command line
// and calls these.
#include "engine/core/Content.h"

#include <filesystem>
#include <optional>
#include <string>

namespace rs {

struct PlayOptions {
    std::string scene = kStartupScene;
    std::optional<std::filesystem::path> dataDir;
    /// Fullscreen from the start; otherwise as the player left the game last time.
    bool fullscreen = false;
    /// The window's size; 0 takes the size the player left it at last time (1280x720 at first).
    int width = 0;
    int height = 0;
    /// Quit after this many seconds (scripted runs under Xvfb); 0 runs until closed.
    float quitAfter = 0.0f;
    /// Write every trace event as a JSON line to this file, or to standard output for "-" (a
    /// page's standard output is its console: the browser test follows the game there).
    std::optional<std::filesystem::path> trace;
};
/// Opens the window and plays until the player quits. Returns the process exit code.
int RunPlay(const PlayOptions& options);

struct ShotOptions {
    std::string scene;
    std::optional<std::filesystem::path> inputFile;
    float at = 0.0f;
    std::filesystem::path out;
    int width = 1280;
    int height = 720;
    std::optional<std::filesystem::path> dataDir;
    bool debugView = false;
};
/// Runs the scene in simulation mode to `at` seconds and writes that frame as a PNG, drawn with
/// SDL's software renderer and no display.
int RunShot(const ShotOptions& options);

} // namespace rs
