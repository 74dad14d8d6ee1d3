#pragma once
// What the subcommands share: a scratch data directory, running this program again as a worker,
// a small thread pool, and the level files with what passing each must save.
#include "engine/sim/Check.h"
#include "engine/sim/Timeline.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace rs {
class World;
}

namespace app {

namespace fs = std::filesystem;

/// A data directory of its own for a run that must not touch the player's files (analytics and
/// logs go there); removed when the run ends.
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

struct ChildResult {
    int exitCode = -1;
    int signal = 0;
    std::string output;
};
/// Runs this program again with `args` (no shell) and collects what it prints.
ChildResult RunSelf(const std::vector<std::string>& args);

/// Runs `count` jobs on `jobs` threads; job i is `fn(i)`.
void Parallel(int count, int jobs, const std::function<void(int)>& fn);

/// The non-empty lines of `s`.
std::vector<std::string> Lines(const std::string& s);

/// Level numbers of the scenes named "Level<N>", ascending.
std::vector<int> LevelNumbers(rs::World& world);
fs::path LevelFile(int n);
/// What passing level `n` with its best score saves in a fresh store.
rs::LevelExpectation ExpectationFor(int n);

} // namespace app
