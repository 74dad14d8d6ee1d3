#pragma once
// What the subcommands share: a scratch data directory, running this program again as workers,
// and the level files with what passing each must save.
#include "engine/services/Process.h"
#include "engine/sim/Check.h"
#include "engine/sim/Timeline.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rs {
class World;
}

namespace app {

namespace fs = std::filesystem;

/// A data directory of its own for a run that must not touch the player's files (analytics and
/// logs go there); removed when the run ends.
/// The folder for scratch files: TMPDIR's, or /tmp (said once) when TMPDIR is not a folder.
fs::path ScratchBase();
/// Said by main when the caller started the program with standard output closed.
void NoteStandardOutputClosed();
/// Why standard output could not be written: "standard output is closed", or `error`'s text.
std::string OutputProblem(int error);
/// True when `text` is well-formed UTF-8.
bool ValidUtf8(std::string_view text);

class ScratchDataDir {
  public:
    ScratchDataDir();
    ~ScratchDataDir();
    ScratchDataDir(const ScratchDataDir&) = delete;
    ScratchDataDir& operator=(const ScratchDataDir&) = delete;

  private:
    fs::path path_;
};

/// "WxH" into `w` and `h`; false when it is not that, or larger than limits::kMaxShotSide.
bool ParseSize(const std::string& s, int& w, int& h);

/// Seconds of game time, above 0 (or from 0 when `zeroAllowed`) and at most
/// limits::kMaxRunSeconds; the message shows the value as a short number, whatever was typed.
CLI::Validator GameSeconds(bool zeroAllowed);
/// A whole number from `lo` to `hi`; the message shows a value out of range as a short number
/// (1e+300), not as every digit that was typed.
CLI::Validator WholeNumber(int lo, int hi);
/// A scene option must name something: an empty name would run an empty world.
CLI::Validator SceneName();

using ChildResult = rs::ProcessResult;
/// Runs this program again (no shell) once for each list of arguments, at most `jobs` at once,
/// and collects what each prints; the results are in the order of the lists.
std::vector<ChildResult> RunSelfAll(const std::vector<std::vector<std::string>>& argLists, int jobs);
/// Runs `jobs` workers of one search at once: this program with `args` and "--worker I/J" for
/// each share I of J; the results in the order of the shares.
std::vector<ChildResult> RunWorkers(const std::vector<std::string>& args, int jobs);

/// The non-empty lines of `s`.
std::vector<std::string> Lines(const std::string& s);

/// Level numbers of the scenes named "Level<N>", ascending.
std::vector<int> LevelNumbers(rs::World& world);
fs::path LevelFile(int n);
/// Why level `n`'s scene cannot be loaded (its file, its includes and templates, every field
/// decoded, the files its fields name), or nullopt when it can: the one line a command gives
/// for such a level, which has nothing else to check or play.
std::optional<std::string> LevelLoadProblem(int n);
/// What passing level `n` with its best score saves in a fresh store.
rs::LevelExpectation ExpectationFor(int n);

/// A player's level file given to a tool in place of a level: read through the content reader's
/// limits (its size, depth, every field, the scene budget) and played as the scene "my/<name>"
/// in every world the tool makes from then on.
struct LevelFileArg {
    fs::path file;
    /// The file as the caller named it: what the tool's lines start with.
    std::string display;
    std::string id;
    std::string scene;
    rs::Json level;
    /// The arrows its best score allows (meta "arrows").
    int arrows = 1;
    /// `line` of a check about the scene, told about the file ("my/x: ..." as "file.json: ...").
    std::string Named(const std::string& line) const;
};
/// True when `arg` names a level file rather than a scene: it ends in ".json" or is a file.
bool IsLevelFileArg(const std::string& arg);
/// Reads the level file `arg` and adds its scene to every world; nullopt with the reason (the
/// file and its line) in `error`.
std::optional<LevelFileArg> UseLevelFile(const std::string& arg, std::string* error);

} // namespace app
