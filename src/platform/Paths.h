#pragma once
// Where the game keeps its files: the per-user data directory (progress, logs, analytics, push
// settings) and the read-only content directory (scenes, art, icons).

#include <filesystem>

namespace rs::paths {

/// Use `dir` as the data directory for the rest of the run (the `--data-dir` option). The directory
/// is created if it does not exist; a failure is logged and the path is still used.
void SetDataDir(std::filesystem::path dir);

/// Forget SetDataDir: the next DataDir() is the default one again (tests that used a temporary
/// directory).
void ClearDataDir();

/// The per-user data directory. Unless SetDataDir was called: SDL's preference path for
/// "Ropeshot", else $XDG_DATA_HOME/ropeshot, else ~/.local/share/ropeshot. Created on first use.
/// Thread-safe.
std::filesystem::path DataDir();

/// The content directory: $ROPESHOT_CONTENT if set, else the source tree's content/ folder.
std::filesystem::path ContentDir();

} // namespace rs::paths
