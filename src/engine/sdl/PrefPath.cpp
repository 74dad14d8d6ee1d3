// SDL's per-user preference path as the data directory's default, set before main() runs so
// that every program linking the engine (the game, the tests, the tools) finds the same folder.
#include "engine/services/Paths.h"

#include <SDL.h>

namespace rs {
namespace {

std::optional<std::filesystem::path> SdlPrefPath() {
    // SDL_GetPrefPath works without SDL_Init and creates the directory itself, the home folder
    // included when it is not there: such a home is left to the default's rule (Paths.cpp).
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    std::error_code ec;
    if ((!xdg || !*xdg) && home && *home && !std::filesystem::is_directory(home, ec)) return std::nullopt;
    char* pref = SDL_GetPrefPath("Ropeshot", "Ropeshot");
    if (!pref) return std::nullopt;
    std::filesystem::path dir(pref);
    SDL_free(pref);
    // SDL ends the path with a separator; drop it so file names join cleanly.
    return dir.parent_path();
}

[[maybe_unused]] const bool kRegistered = (paths::SetPlatformDataDir(&SdlPrefPath), true);

} // namespace
} // namespace rs
