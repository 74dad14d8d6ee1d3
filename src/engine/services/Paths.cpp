#include "engine/services/Paths.h"

#include "engine/core/Log.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <cstdlib>
#include <mutex>
#include <optional>
#include <system_error>

namespace rs::paths {
namespace {

// Never destroyed: the network and analytics threads may ask for the directory during exit.
std::mutex& DirMutex() {
    static auto* m = new std::mutex;
    return *m;
}

// The folder given on the command line; empty when none was.
std::optional<std::filesystem::path>& ChosenDataDir() {
    static auto* dir = new std::optional<std::filesystem::path>;
    return *dir;
}

// The platform's folder, found once. Kept apart from the chosen one: only a chosen folder keeps
// the cache inside it.
std::optional<std::filesystem::path>& FoundDataDir() {
    static auto* dir = new std::optional<std::filesystem::path>;
    return *dir;
}

void MakeDirectory(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        Log::Error("cannot create the data directory " + dir.string() + ": " + ec.message());
    }
}

PlatformDataDir& Platform() {
    static PlatformDataDir platform = nullptr;
    return platform;
}

// Runs with DirMutex held, so the platform callback must not call back into these functions: the
// mutex is not recursive.
std::filesystem::path DefaultDataDir() {
    if (PlatformDataDir platform = Platform())
        if (auto dir = platform()) return *dir;
    // A variable that is set but empty counts as unset, or the result would be the relative path
    // "ropeshot".
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        return std::filesystem::path(xdg) / "ropeshot";
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        return std::filesystem::path(home) / ".local" / "share" / "ropeshot";
    }
    return std::filesystem::current_path() / "ropeshot-data";
}

// The folders of the default data directory are made as needed, but never the home folder
// itself: a HOME that names no folder (a service account's "/nonexistent") is not ours to
// create, and the run keeps its progress in memory.
bool MayMakeDefault() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return true;
    const char* home = std::getenv("HOME");
    if (!home || !*home) return true;
    std::error_code ec;
    if (std::filesystem::is_directory(home, ec)) return true;
    Log::Error(std::string("the home folder ") + home +
               " does not exist; no data folder is made in it, and nothing is saved in this run");
    return false;
}

} // namespace

void SetPlatformDataDir(PlatformDataDir find) {
    std::lock_guard lock(DirMutex());
    Platform() = find;
}

void SetDataDir(std::filesystem::path dir) {
    MakeDirectory(dir);
    std::error_code ec;
    // Made absolute so that a later change of working directory does not move the data; if that
    // fails, the path is kept as given.
    auto absolute = std::filesystem::absolute(dir, ec);
    std::lock_guard lock(DirMutex());
    ChosenDataDir() = ec ? dir : absolute;
}

void ClearDataDir() {
    std::lock_guard lock(DirMutex());
    ChosenDataDir().reset();
    FoundDataDir().reset();
}

std::filesystem::path DataDir() {
    std::lock_guard lock(DirMutex());
    if (const auto& chosen = ChosenDataDir()) return *chosen;
    auto& dir = FoundDataDir();
    if (!dir) {
        dir = DefaultDataDir();
        if (MayMakeDefault()) MakeDirectory(*dir);
    }
    return *dir;
}

std::filesystem::path CacheDir() {
    {
        std::lock_guard lock(DirMutex());
        if (ChosenDataDir()) return *ChosenDataDir() / "cache";
    }
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / "ropeshot";
    if (const char* home = std::getenv("HOME"); home && *home) {
        // Like the data folder: a home that names no folder is not ours to create.
        std::error_code ec;
        if (!std::filesystem::is_directory(home, ec)) return {};
        return std::filesystem::path(home) / ".cache" / "ropeshot";
    }
    return DataDir() / "cache";
}

void KeepInBrowser([[maybe_unused]] const std::filesystem::path& file) {
#ifdef __EMSCRIPTEN__
    EM_ASM(
        {
            if (Module.ropeshotSaveNow) Module.ropeshotSaveNow(UTF8ToString($0));
        },
        file.c_str());
#endif
}

} // namespace rs::paths
