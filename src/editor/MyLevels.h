#pragma once
// The player's own levels: saving them beside the progress store, listing them for the level
// map, and sharing a proven level as a file or a short text code. A level is its JSON, in the
// format of the shipped level files; whatever comes in from outside passes the content reader's
// limits before anything is written.
#include "engine/core/Registry.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace rs {
class World;
}

namespace rs::editor {

struct MyLevel {
    std::string id;
    std::string title;
    std::filesystem::path file;
    int stars = 0;
    bool proven = false;
};

/// The player's levels: files of the content format in <data dir>/levels/ on the desktop, the saved
/// data in the page. Listing never throws; a damaged file is listed as damaged, not skipped silently.
std::vector<MyLevel> ListMyLevels();
/// Saves (creates or replaces) a level; returns its id. Refuses what the content reader refuses.
std::string SaveMyLevel(const Json& level, const std::string& id = {});
std::optional<Json> LoadMyLevel(const std::string& id, std::string* error = nullptr);
bool DeleteMyLevel(const std::string& id);
/// A stored solution that passes the level check (only such a level may be shared).
bool IsProven(const Json& level);
/// Sharing. Export refuses an unproven level (error set). Import goes through the content reader's
/// limits and the hardening checks; a hostile file or code gives a clear error (with its line where
/// there is one) and changes nothing.
std::optional<std::string> ShareCode(const Json& level, std::string* error = nullptr);
std::optional<Json> ImportCode(const std::string& code, std::string* error = nullptr);
bool ExportFile(const Json& level, const std::filesystem::path& file, std::string* error = nullptr);
std::optional<Json> ImportFile(const std::filesystem::path& file, std::string* error = nullptr);
/// Registers a user level as a playable scene and returns its scene name ("my/<id>").
std::string RegisterMyLevelScene(World& world, const std::string& id, const Json& level);

} // namespace rs::editor
