#pragma once
// Where the game keeps a player's files: the per-user data directory (progress, logs, analytics,
// push settings). The read-only content directory is engine/core/ContentDir.h.

#include <filesystem>
#include <optional>

namespace rs::paths {

/// Use `dir` as the data directory for the rest of the run (the `--data-dir` option). The directory
/// is created if it does not exist; a failure is logged and the path is still used.
void SetDataDir(std::filesystem::path dir);

/// Forget SetDataDir: the next DataDir() is the default one again (tests that used a temporary
/// directory).
void ClearDataDir();

/// Where the platform keeps per-user data for this game, or nullopt when it cannot say. The SDL
/// backend sets SDL's preference path here (engine/sdl/PrefPath.cpp).
using PlatformDataDir = std::optional<std::filesystem::path> (*)();
void SetPlatformDataDir(PlatformDataDir find);

/// The per-user data directory. Unless SetDataDir was called: the platform's directory (SDL's
/// preference path for "Ropeshot"), else $XDG_DATA_HOME/ropeshot, else ~/.local/share/ropeshot. Created on
/// first use. Thread-safe.
std::filesystem::path DataDir();

/// Where the game keeps what it can make again (rasterised art): the data directory's cache/
/// folder when a data directory was given with SetDataDir (a folder of its own for a test or a
/// second player keeps everything of that run together), else $XDG_CACHE_HOME/ropeshot, else
/// ~/.cache/ropeshot: never the default data directory, whose backups should not carry
/// hundreds of megabytes of pictures. Not created here. Empty when it would lie in a home folder
/// that does not exist (the cache then lives in memory for the run, as progress does).
std::filesystem::path CacheDir();

/// In a page, files live in memory: this sends `file` to the page's saved data (IndexedDB) before
/// it returns, so a write the game saw succeed outlives a tab closed right after it. Nothing on
/// the desktop.
void KeepInBrowser(const std::filesystem::path& file);

} // namespace rs::paths
