/*
 * Gives the subcommands their shared plumbing: checks on option text, a temporary data folder,
 * runs of this same program as child processes, and the link from level files to scenes. For
 * worker runs, RunWorkers builds one argument list per share, RunSelfAll puts the running
 * executable's path in front of each list, and rs::RunProcesses starts them. The validators hand
 * CLI11 an empty string to accept a value and a message to refuse it. OutputProblem depends on a
 * process-wide flag, so NoteStandardOutputClosed has to run before it for a closed output to be
 * named.
 */
#include "app/CommandSupport.h"

#include "editor/MyLevels.h"
#include "rules/Names.h"

#include "engine/core/Content.h"
#include "engine/core/ContentDir.h"
#include "engine/core/Limits.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "engine/services/Analytics.h"
#include "engine/services/Paths.h"
#include "engine/services/Process.h"
#include "engine/sim/Run.h"
#include "rules/Names.h"
#include "rules/ScoreCalculator.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <regex>
#include <sstream>

namespace app {

fs::path ScratchBase() {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (!ec) return base;
    // As the C library's own temporary files do: a TMPDIR that is not a folder is passed over.
    const char* named = std::getenv("TMPDIR");
    static std::once_flag told;
    // call_once keeps the message single even when several threads ask for a scratch folder
    // together; later calls return /tmp silently.
    std::call_once(told, [&] {
        std::cerr << "ropeshot: TMPDIR (" << (named ? named : "") << ") is not a folder (" << ec.message()
                  << "); using /tmp\n";
    });
    return "/tmp";
}

namespace {
// A plain bool without a lock, so it has to be set before other threads may read it.
bool& StandardOutputClosed() {
    static bool closed = false;
    return closed;
}
} // namespace

void NoteStandardOutputClosed() {
    StandardOutputClosed() = true;
}

std::string OutputProblem(int error) {
    // A closed standard output is held by a file that refuses every write, whose error (a full
    // device) would mislead: the caller closed it.
    if (StandardOutputClosed()) return "standard output is closed";
    return std::strerror(error);
}

bool ValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the sequence length: 0xC3 >> 5 is 6, so two bytes. A
        // continuation byte in lead position matches no case and yields 0, which is refused below.
        const std::size_t length = c < 0x80           ? 1
                                   : (c >> 5) == 0x6  ? 2
                                   : (c >> 4) == 0xe  ? 3
                                   : (c >> 3) == 0x1e ? 4
                                                      : 0;
        if (length == 0 || i + length > text.size()) return false;
        // The mask keeps the lead byte's payload bits, 0x1f for length 2. For C3 A9 this gives 3,
        // and the loop then makes (3 << 6) | 0x29 = 0xE9.
        std::uint32_t code = length == 1 ? c : c & (0x7f >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xc0) != 0x80) return false;
            code = (code << 6) | (next & 0x3f);
        }
        // Overlong forms, surrogates and values past the last code point are not UTF-8.
        static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        // The table is indexed by length. C0 80 decodes to 0, below the 0x80 that two bytes must
        // reach, so it is refused.
        if (code < kSmallest[length] || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff) return false;
        i += length;
    }
    return true;
}

ScratchDataDir::ScratchDataDir() {
    std::string pattern = (ScratchBase() / "ropeshot-sim-XXXXXX").string();
    // mkdtemp fills in the X's in place, so the string itself becomes the folder's name. On
    // failure path_ stays empty, the data directory is left as it was, and the destructor does
    // nothing.
    if (mkdtemp(pattern.data())) {
        path_ = pattern;
        rs::paths::SetDataDir(path_);
    }
}

ScratchDataDir::~ScratchDataDir() {
    if (path_.empty()) return;
    // The order matters: pending analytics are flushed while the scratch folder still exists and
    // is still the data directory, and only then is the setting cleared and the folder removed.
    rs::Analytics::Flush();
    rs::paths::ClearDataDir();
    std::error_code ec;
    fs::remove_all(path_, ec);
}

// Five digits at most keep stoi from overflowing. The outputs are written before the range test,
// so "0x720" returns false but leaves w at 0 and h at 720; text that does not match the pattern
// leaves both untouched.
bool ParseSize(const std::string& s, int& w, int& h) {
    std::smatch m;
    static const std::regex re(R"((\d{1,5})x(\d{1,5}))");
    if (!std::regex_match(s, m, re)) return false;
    w = std::stoi(m[1]);
    h = std::stoi(m[2]);
    // Larger pictures are more memory than one blit can address, and no screen shows them.
    return w > 0 && h > 0 && w <= rs::limits::kMaxShotSide && h <= rs::limits::kMaxShotSide;
}

CLI::Validator GameSeconds(bool zeroAllowed) {
    return CLI::Validator(
        [zeroAllowed](std::string& text) -> std::string {
            double v = 0.0;
            std::size_t used = 0;
            try {
                v = std::stod(text, &used);
            } catch (const std::exception&) {
                used = 0;
            }
            const std::string range = std::string(zeroAllowed ? "from 0 to " : "above 0, at most ") +
                                      rs::ShortNumber(rs::limits::kMaxRunSeconds);
            // stod stops at the first character it cannot use, so "5s" reads one of two characters
            // and is refused here without showing a value.
            if (used == 0 || used != text.size()) return "expected seconds " + range;
            // stod also accepts "inf" and "nan" in full. NaN fails every comparison, so without
            // the isfinite test it would pass as a valid time.
            if (!std::isfinite(v) || v < 0.0 || (!zeroAllowed && v == 0.0) || v > rs::limits::kMaxRunSeconds)
                return "expected seconds " + range + ", not " + rs::ShortNumber(v);
            return {};
        },
        "SECONDS");
}

CLI::Validator WholeNumber(int lo, int hi) {
    return CLI::Validator(
        [lo, hi](std::string& text) -> std::string {
            const std::string range =
                "expected a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
            double v = 0.0;
            std::size_t used = 0;
            try {
                v = std::stod(text, &used);
            } catch (const std::out_of_range&) {
                return range; // more digits than any double: no short form to show
            } catch (const std::exception&) {
                used = 0;
            }
            if (used == 0 || used != text.size()) return range;
            // stod reads "1e3" and "0x10" completely, so this pattern is what limits the option to
            // plain digits with an optional sign.
            const bool digits = std::regex_match(text, std::regex("[+-]?[0-9]+"));
            if (!digits || !(v >= lo && v <= hi)) return range + ", not " + rs::ShortNumber(v);
            return {};
        },
        "INT in [" + std::to_string(lo) + " - " + std::to_string(hi) + "]");
}

CLI::Validator SceneName() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            if (text.empty()) return "expected a scene name";
            // Scene names go into the trace and the result lines, which are JSON.
            if (!ValidUtf8(text)) return "the scene name is not valid UTF-8";
            return std::string();
        },
        "NAME");
}

namespace {

/// This program, as the system started it; empty when it cannot say.
std::string Self() {
    std::error_code ec;
    // The link names the executable whatever the current folder is or however the program was
    // called.
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : self.string();
}

std::vector<std::string> SelfWith(const std::string& self, const std::vector<std::string>& args) {
    std::vector<std::string> all{self};
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

} // namespace

std::vector<ChildResult> RunSelfAll(const std::vector<std::vector<std::string>>& argLists, int jobs) {
    const std::string self = Self();
    if (self.empty()) {
        ChildResult lost;
        lost.output = "cannot find the running program\n";
        // One result per list even on failure, so callers can still match results to their
        // argument lists by position.
        return std::vector<ChildResult>(argLists.size(), lost);
    }
    std::vector<std::vector<std::string>> commands;
    for (const auto& args : argLists)
        commands.push_back(SelfWith(self, args));
    return rs::RunProcesses(commands, jobs);
}

std::vector<ChildResult> RunWorkers(const std::vector<std::string>& args, int jobs) {
    std::vector<std::vector<std::string>> shares;
    for (int i = 0; i < jobs; ++i) {
        shares.push_back(args);
        // Shares count from 0: three jobs get "0/3", "1/3" and "2/3". With jobs at 0 no share is
        // built.
        shares.back().insert(shares.back().end(),
                             {"--worker", std::to_string(i) + "/" + std::to_string(jobs)});
    }
    return RunSelfAll(shares, jobs);
}

std::vector<std::string> Lines(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

/// Level numbers of the scenes named "Level<N>", ascending.
std::vector<int> LevelNumbers(rs::World& world) {
    // The whole name must match, without leading zeros: "Level12" counts, "Level012" and
    // "Level12b" do not. Four digits at most keep stoi in range.
    static const std::regex re(R"(Level([1-9][0-9]{0,3}))");
    std::vector<int> out;
    for (auto& name : world.scenes().SceneNames()) {
        std::smatch m;
        if (std::regex_match(name, m, re)) out.push_back(std::stoi(m[1]));
    }
    std::sort(out.begin(), out.end());
    return out;
}

fs::path LevelFile(int n) {
    return rs::ContentDir() / "levels" / ("Level" + std::to_string(n) + ".json");
}

std::optional<std::string> LevelLoadProblem(int n) {
    // Only ContentError becomes text; any other exception passes on to the caller.
    try {
        auto world = rs::MakeContentWorld();
        world->CheckScene(*world->scenes().Scene("Level" + std::to_string(n)));
        return std::nullopt;
    } catch (const rs::ContentError& e) {
        return std::string(e.what());
    }
}

/// What passing level `n` with its best score saves in a fresh store.
rs::LevelExpectation ExpectationFor(int n) {
    rs::LevelExpectation e;
    e.scene = "Level" + std::to_string(n);
    e.maxShots = rs::ScoreCalculator::BestScoreArrows(n);
    // The score depends on the arrow count, so maxShots is filled in first.
    e.score = rs::ScoreCalculator::GetLevelScore(n, e.maxShots);
    e.prefs[rs::PrefKeys::ScoreLevel(n)] = e.score;
    e.prefs[rs::PrefKeys::ScoreLevelTemp(n)] = e.score;
    // Passing level 12 opens level 13 while the current level stays 12. The last level gets no
    // special case.
    e.prefs[rs::PrefKeys::LevelOpen(n + 1)] = 1;
    e.prefs[rs::PrefKeys::CurrentLevel] = n;
    return e;
}

// With scene "my/x" and display "a/x.json", "my/x: bad" becomes "a/x.json: bad". A line that does
// not start with the scene comes back unchanged.
std::string LevelFileArg::Named(const std::string& line) const {
    if (line.compare(0, scene.size(), scene) == 0) return display + line.substr(scene.size());
    return line;
}

bool IsLevelFileArg(const std::string& arg) {
    std::error_code ec;
    // A name ending in ".json" counts even when no such file exists, so a mistyped path is treated
    // as a file and not as a scene.
    return (arg.size() > 5 && arg.compare(arg.size() - 5, 5, ".json") == 0) || fs::is_regular_file(arg, ec);
}

std::optional<LevelFileArg> UseLevelFile(const std::string& arg, std::string* error) {
    LevelFileArg f;
    f.file = arg;
    f.display = arg;
    auto level = rs::editor::ReadLevelFile(f.file, error);
    if (!level) return std::nullopt;
    // The scene is named after the file when its name could be a saved level's, so that what the
    // tool prints and what the level saves read alike; any other name plays as "my/file".
    const std::string stem = f.file.stem().string();
    f.id = rs::editor::ValidId(stem) ? stem : "file";
    f.scene = std::string(rs::kMyLevelScenePrefix) + f.id;
    // The level is moved out here, so the steps below read f.level. The scene is added last, once
    // the file has been read, and a failed read adds nothing.
    f.level = std::move(*level);
    f.arrows = rs::editor::StarScale(f.level);
    rs::AddContentScene(f.scene, f.level);
    return f;
}

} // namespace app
