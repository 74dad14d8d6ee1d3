#pragma once
// The player's own levels: saving them beside the progress store, listing them for the level
// map, and sharing a proven level as a file or a short text code. A level is its JSON, in the
// format of the shipped level files; whatever comes in from outside passes the content reader's
// limits before anything is written.
#include "engine/core/Registry.h"
#include "engine/sim/Check.h"

#include <cstddef>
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
    /// Why the file cannot be played (it is damaged, or breaks a limit); empty when it can.
    std::string problem;
};

/// The longest share code read, in characters: far more than a level of the scene budget takes.
inline constexpr std::size_t kMaxCodeChars = 1u << 20;
/// A player's level's solution: at most this many events, over at most this many seconds. Proving
/// a level plays its solution once, so a code cannot make the game play for an hour.
inline constexpr std::size_t kMaxSolutionEvents = 200;
inline constexpr double kMaxSolutionSeconds = 120.0;
/// The longest title a level may carry, in bytes.
inline constexpr std::size_t kMaxTitleBytes = 200;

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

// ---- beyond the shared contract ----

/// SaveMyLevel that says why it refused (empty id returned).
std::string SaveMyLevel(const Json& level, const std::string& id, std::string* error);
/// A level file read through the content reader's limits (size, depth, every field, the scene
/// budget), proven or not: what the tools take. Refusals name the file and the line.
std::optional<Json> ReadLevelFile(const std::filesystem::path& file, std::string* error = nullptr);
/// A level's text read as ReadLevelFile reads a file; `display` names it in messages.
std::optional<Json> ReadLevel(const std::string& text, const std::string& display,
                              std::string* error = nullptr);
/// Why `level` cannot be played: one line naming `display` and, where `text` (the level as
/// read, if any) tells it, the line; nullopt when it can be.
std::optional<std::string> LevelProblem(const Json& level, const std::string& display,
                                        const std::string& text = {});
/// The share code of any level, proven or not: what ShareCode gives once the level is proven.
std::string CodeOf(const Json& level);
/// A share code of the current version around packed bytes as they are (see CodePack.h), with a
/// checksum that matches them: what a code of bytes no packer wrote looks like to the importer.
std::string CodeOfPacked(std::string_view packed);
/// The share code of the first version, the level's text unpacked, which every copy still reads.
std::string PlainCodeOf(const Json& level);
/// What the level check says against the stored solution; empty when the level is proven.
std::vector<std::string> ProofFailures(const Json& level);
/// What the level check asks of a player's level played as the scene "my/<id>": its solution
/// wins with the best score of its scale in at most `arrows` arrows and saves that score under
/// the level's own keys.
LevelExpectation MyLevelExpectation(const std::string& id, int arrows);
/// Writes `text` as the whole of `file` through a temporary file beside it and a rename.
bool WriteFileAtomically(const std::filesystem::path& file, const std::string& text,
                         std::string* error = nullptr);
/// The arrows the level's best score allows (meta "arrows", 1 to 3; 1 when absent).
int StarScale(const Json& level);
/// The level's title (meta "title", else "about"), or "Untitled level".
std::string TitleOf(const Json& level);
/// Whether `id` can name a saved level: 1 to 64 of a-z, 0-9, '-' and '_', not starting with
/// '-' or '_'. Nothing else ever becomes part of a path.
bool ValidId(const std::string& id);

} // namespace rs::editor
