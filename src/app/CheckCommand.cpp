// `ropeshot check`: every scene and template decoded, then every level: idle it must not pass,
// its recorded solution must pass it with the best score and save the right progress, and it
// must play the same however it is entered; with --design also the level checks of
// LevelChecks.h that ask whether it is a puzzle (filler, robust, layout, distance, shortcut).
// --only names the checks to run.
#include "app/Command.h"
#include "app/CommandSupport.h"
#include "app/LevelChecks.h"
#include "engine/core/ContentDir.h"

#include "engine/core/Content.h"
#include "engine/core/ContentDir.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/sim/Check.h"
#include "engine/sim/Run.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <set>

namespace app {
namespace {

using levels::Check;
using CheckSet = std::set<Check>;

/// The facts of the level before `n`, when it is there to be played: a level before that cannot
/// be read or loaded reports itself, and this one counts as its chapter's opener and is
/// entered the other ways.
std::optional<levels::LevelFacts> PreviousLevel(int n) {
    if (n <= 1 || LevelLoadProblem(n - 1)) return std::nullopt;
    try {
        return levels::ReadLevelFacts(n - 1);
    } catch (const rs::ContentError&) {
        return std::nullopt;
    }
}

/// Every check of one level that runs inside the level (all but the distance to the others).
std::vector<std::string> CheckOneLevel(int n, const CheckSet& only) {
    const std::string scene = "Level" + std::to_string(n);
    if (auto problem = LevelLoadProblem(n)) return {scene + ": " + *problem};
    std::vector<std::string> out;
    levels::LevelFacts facts;
    try {
        facts = levels::ReadLevelFacts(n);
    } catch (const rs::ContentError& e) {
        return {scene + ": " + e.what()};
    }
    // Whatever one check meets is that check's failure; the others still run.
    auto run = [&](Check c, const std::function<std::vector<std::string>()>& check) {
        if (!only.count(c)) return;
        try {
            const std::vector<std::string> more = check();
            out.insert(out.end(), more.begin(), more.end());
        } catch (const std::exception& e) {
            out.push_back(scene + ": " + levels::CheckName(c) + ": " + e.what());
        }
    };
    run(Check::Solution, [&] { return rs::CheckLevel(ExpectationFor(n), facts.solution); });
    run(Check::Filler, [&] {
        return levels::OpensChapter(facts, PreviousLevel(n)) ? std::vector<std::string>()
                                                             : levels::CheckFiller(facts);
    });
    run(Check::Robust, [&] { return levels::CheckRobust(facts); });
    run(Check::Layout, [&] { return levels::CheckLayout(facts); });
    run(Check::Shortcut, [&] { return levels::CheckShortcut(facts); });
    run(Check::Entry, [&] { return levels::CheckEntry(facts, PreviousLevel(n)); });
    return out;
}

std::string CheckSetText(const CheckSet& only) {
    std::string s;
    for (Check c : only)
        s += (s.empty() ? "" : ",") + std::string(levels::CheckName(c));
    return s;
}

int RunCheck(int level, int jobs, bool noContent, const CheckSet& only) {
    rs::Log::SetQuiet(true);
    ScratchDataDir scratch;
    std::vector<std::string> failures;
    int passed = 0;
    int failed = 0;
    auto world = rs::MakeContentWorld();

    std::vector<int> levels = LevelNumbers(*world);
    if (level > 0) {
        if (std::find(levels.begin(), levels.end(), level) == levels.end()) {
            std::cout << "Level" << level << ": no such scene\n0 passed, 1 failed\n";
            return 1;
        }
        levels = {level};
    }
    std::vector<std::string> problems;
    if (!noContent) {
        problems = rs::CheckContent(
            *world, level > 0 ? std::optional<std::string>("Level" + std::to_string(level)) : std::nullopt);
        for (auto& p : problems)
            failures.push_back("content: " + p);
        failed += static_cast<int>(problems.size());
    }
    // A check that found no level to play has not passed.
    if (levels.empty()) {
        failures.push_back("no level in the content folder " + rs::ContentDir().string());
        ++failed;
    }

    // A level whose scene cannot be loaded fails on that one line: the content check's, when it
    // said it already (a template that several levels use is said once), else its own. The
    // other levels go on.
    std::vector<std::vector<std::string>> perLevel(levels.size());
    std::vector<bool> blocked(levels.size(), false);
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const auto problem = LevelLoadProblem(levels[i]);
        if (!problem) continue;
        blocked[i] = true;
        if (std::find(problems.begin(), problems.end(), *problem) == problems.end())
            perLevel[i].push_back("Level" + std::to_string(levels[i]) + ": " + *problem);
    }

    if (jobs > 1 && levels.size() > 1) {
        // Each level runs in a process of its own: the engine keeps one world, one trace and one
        // preference store per process, and a level that crashes takes only itself down.
        // The distances between levels are this process's to measure.
        CheckSet inLevel = only;
        inLevel.erase(Check::Distance);
        std::vector<std::vector<std::string>> workers;
        std::vector<std::size_t> workerLevel;
        for (std::size_t i = 0; i < levels.size(); ++i) {
            if (blocked[i]) continue;
            workers.push_back({"check", "--level", std::to_string(levels[i]), "--no-content", "--only",
                               CheckSetText(inLevel)});
            workerLevel.push_back(i);
        }
        const auto results = inLevel.empty() ? std::vector<ChildResult>() : RunSelfAll(workers, jobs);
        for (std::size_t k = 0; k < results.size(); ++k) {
            const ChildResult& c = results[k];
            const std::size_t i = workerLevel[k];
            const int n = levels[i];
            auto& out = perLevel[i];
            for (auto& line : Lines(c.output))
                if (line.find(" passed, ") == std::string::npos) out.push_back(line);
            if (c.exit.signal)
                out.push_back("Level" + std::to_string(n) + ": the check crashed (signal " +
                              std::to_string(c.exit.signal) + ")");
            else if (c.exit.code != 0 && out.empty())
                out.push_back("Level" + std::to_string(n) + ": the check failed (exit " +
                              std::to_string(c.exit.code) + ")");
        }
    } else {
        for (std::size_t i = 0; i < levels.size(); ++i)
            if (!blocked[i]) perLevel[i] = CheckOneLevel(levels[i], only);
    }
    if (only.count(Check::Distance)) {
        // Each level against all the others, so every one of them is read here.
        std::vector<std::string> distances;
        try {
            std::vector<int> measured = LevelNumbers(*world);
            std::erase_if(measured, [](int n) { return LevelLoadProblem(n).has_value(); });
            distances =
                levels::CheckDistances(measured, level > 0 ? std::optional<int>(level) : std::nullopt);
        } catch (const rs::ContentError& e) {
            failures.push_back(std::string("distance: ") + e.what());
            ++failed;
        }
        for (auto& line : distances) {
            const int n = std::stoi(line.substr(5)); // "Level<N>: ..."
            const auto at = std::find(levels.begin(), levels.end(), n);
            if (at != levels.end()) perLevel[static_cast<std::size_t>(at - levels.begin())].push_back(line);
        }
    }
    for (std::size_t i = 0; i < perLevel.size(); ++i) {
        const auto& lines = perLevel[i];
        if (lines.empty() && !blocked[i])
            ++passed;
        else if (!lines.empty())
            ++failed;
        failures.insert(failures.end(), lines.begin(), lines.end());
    }
    for (auto& f : failures)
        std::cout << f << '\n';
    std::cout << passed << " passed, " << failed << " failed\n";
    // A verdict nobody can read (standard output closed or on a full disk) is no pass.
    if (!std::cout.flush()) {
        std::cerr << "ropeshot check: cannot write the results: " << OutputProblem(errno) << '\n';
        return 2;
    }
    return failed == 0 ? 0 : 1;
}

} // namespace

Command AddCheckCommand(CLI::App& app) {
    struct Args {
        int level = 0, jobs = 1;
        bool noContent = false, design = false;
        std::vector<std::string> only;
    };
    auto a = std::make_shared<Args>();
    auto* cmd = app.add_subcommand("check", "Check all content and every level's solution");
    cmd->add_option("--level", a->level, "Only this level")->check(WholeNumber(1, 100000));
    cmd->add_option("--jobs", a->jobs, "Levels checked at once")->check(WholeNumber(1, 256));
    cmd->add_flag("--no-content", a->noContent, "Skip the content check")->group("");
    cmd->add_flag("--design", a->design,
                  "Also the design checks: filler, robust, layout, distance and shortcut");
    cmd->add_option("--only", a->only,
                    "Only these level checks: solution, filler, robust, layout, distance, shortcut, entry "
                    "(default: solution and entry, and with --design all)")
        ->delimiter(',');
    return {cmd, [a] {
                CheckSet only;
                for (auto& name : a->only) {
                    const auto c = levels::CheckFromName(name);
                    if (!c) {
                        std::cerr << "ropeshot check: --only: unknown check \"" << name << "\"\n";
                        return 2;
                    }
                    only.insert(*c);
                }
                if (only.empty()) only = {Check::Solution, Check::Entry};
                if (a->design && a->only.empty())
                    only = {Check::Solution, Check::Filler,   Check::Robust, Check::Layout,
                            Check::Distance, Check::Shortcut, Check::Entry};
                return RunCheck(a->level, a->jobs, a->noContent, only);
            }};
}

} // namespace app
