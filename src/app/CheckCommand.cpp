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
#include <iostream>
#include <memory>
#include <set>

namespace app {
namespace {

using levels::Check;
using CheckSet = std::set<Check>;

/// Every check of one level that runs inside the level (all but the distance to the others).
std::vector<std::string> CheckOneLevel(int n, const CheckSet& only) {
    std::vector<std::string> out;
    auto add = [&](std::vector<std::string> more) { out.insert(out.end(), more.begin(), more.end()); };
    levels::LevelFacts facts;
    try {
        facts = levels::ReadLevelFacts(n);
    } catch (const rs::ContentError& e) {
        return {"Level" + std::to_string(n) + ": " + e.what()};
    }
    if (only.count(Check::Solution)) add(rs::CheckLevel(ExpectationFor(n), facts.solution));
    if (only.count(Check::Filler)) {
        std::optional<levels::LevelFacts> previous;
        try {
            if (n > 1) previous = levels::ReadLevelFacts(n - 1);
        } catch (const rs::ContentError&) {
            // The level before reports its own file; this one counts as its chapter's opener.
        }
        if (!levels::OpensChapter(facts, previous)) add(levels::CheckFiller(facts));
    }
    if (only.count(Check::Robust)) add(levels::CheckRobust(facts));
    if (only.count(Check::Layout)) add(levels::CheckLayout(facts));
    if (only.count(Check::Shortcut)) add(levels::CheckShortcut(facts));
    if (only.count(Check::Entry)) {
        std::optional<levels::LevelFacts> previous;
        try {
            if (n > 1) previous = levels::ReadLevelFacts(n - 1);
        } catch (const rs::ContentError&) {
            // The level before reports its own file; this one is entered the other ways.
        }
        add(levels::CheckEntry(facts, previous));
    }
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
    if (!noContent) {
        auto problems = rs::CheckContent(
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

    std::vector<std::vector<std::string>> perLevel(levels.size());
    if (jobs > 1 && levels.size() > 1) {
        // Each level runs in a process of its own: the engine keeps one world, one trace and one
        // preference store per process, and a level that crashes takes only itself down.
        // The distances between levels are this process's to measure.
        CheckSet inLevel = only;
        inLevel.erase(Check::Distance);
        std::vector<std::vector<std::string>> workers;
        for (int n : levels)
            workers.push_back(
                {"check", "--level", std::to_string(n), "--no-content", "--only", CheckSetText(inLevel)});
        const auto results = inLevel.empty() ? std::vector<ChildResult>() : RunSelfAll(workers, jobs);
        for (std::size_t i = 0; i < results.size(); ++i) {
            const ChildResult& c = results[i];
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
            perLevel[i] = CheckOneLevel(levels[i], only);
    }
    if (only.count(Check::Distance)) {
        // Each level against all the others, so every one of them is read here.
        std::vector<std::string> distances;
        try {
            distances = levels::CheckDistances(LevelNumbers(*world),
                                               level > 0 ? std::optional<int>(level) : std::nullopt);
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
    for (auto& lines : perLevel) {
        if (lines.empty())
            ++passed;
        else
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
