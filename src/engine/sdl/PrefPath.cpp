// SDL's per-user preference path as the data directory's default, set before main() runs so
// that every program linking the engine (the game, the tests, the tools) finds the same folder.
#include "engine/services/Paths.h"

#include <SDL.h>

namespace rs {
namespace {

std::optional<std::filesystem::path> SdlPrefPath() {
    // SDL_GetPrefPath works without SDL_Init and creates the directory itself.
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
