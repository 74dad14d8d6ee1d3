// `ropeshot check`: every scene and template decoded, then every level: idle it must not pass,
// its recorded solution must pass it with the best score and save the right progress, and it
// must play the same however it is entered; with --design also the level checks of
// LevelChecks.h that ask whether it is a puzzle (filler, robust, layout, distance, shortcut,
// timing, and the thoughtless player on the levels marked as past him).
// --only names the checks to run.
#include "app/Command.h"
#include "app/CommandSupport.h"
#include "app/LevelChecks.h"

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

/// How `ropeshot check` runs: the checks, the hand of the robust check, the thoughtless
/// player's tries, and a solution to check in place of the stored one.
struct CheckOptions {
    CheckSet only;
    levels::Hand hand;
    int samples = 200;
    std::uint64_t seed = 1;
    std::string solution;
    bool tsv = false;
};

/// What the checks of one level found: failure lines ("Level<N>: <check>: ...") and, for --tsv,
/// rows of measures ("Level<N>", check, fields...).
struct LevelOutcome {
    std::vector<std::string> failures;
    levels::Rows rows;
};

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
LevelOutcome CheckOneLevel(int n, const CheckOptions& o) {
    LevelOutcome out;
    const CheckSet& only = o.only;
    const std::string scene = "Level" + std::to_string(n);
    if (auto problem = LevelLoadProblem(n)) {
        out.failures.push_back(scene + ": " + *problem);
        return out;
    }
    levels::LevelFacts facts;
    try {
        facts = levels::ReadLevelFacts(n);
        if (!o.solution.empty()) facts.solution = rs::InputTimeline::Load(o.solution);
    } catch (const rs::ContentError& e) {
        out.failures.push_back(scene + ": " + e.what());
        return out;
    }
    auto rowsOf = [&](Check c, levels::Rows& rows) {
        for (auto& r : rows) {
            r.insert(r.begin(), levels::CheckName(c));
            r.insert(r.begin(), facts.scene);
            out.rows.push_back(std::move(r));
        }
    };
    // Whatever one check meets is that check's failure; the others still run.
    auto run = [&](Check c, const std::function<std::vector<std::string>(levels::Rows*)>& check) {
        if (!only.count(c)) return;
        levels::Rows rows;
        try {
            const std::vector<std::string> more = check(&rows);
            out.failures.insert(out.failures.end(), more.begin(), more.end());
        } catch (const std::exception& e) {
            out.failures.push_back(scene + ": " + levels::CheckName(c) + ": " + e.what());
        }
        rowsOf(c, rows);
    };
    const std::optional<levels::LevelFacts> previous = PreviousLevel(n);
    const bool opens = levels::OpensChapter(facts, previous);
    run(Check::Solution, [&](levels::Rows*) { return rs::CheckLevel(ExpectationFor(n), facts.solution); });
    run(Check::Filler,
        [&](levels::Rows*) { return opens ? std::vector<std::string>() : levels::CheckFiller(facts); });
    run(Check::Robust, [&](levels::Rows* rows) {
        return levels::CheckRobust(facts, rs::MakeContentWorld, o.hand, o.tsv ? rows : nullptr);
    });
    run(Check::Layout, [&](levels::Rows*) { return levels::CheckLayout(facts); });
    run(Check::Shortcut, [&](levels::Rows* rows) {
        return levels::CheckShortcut(facts, rs::MakeContentWorld, o.tsv ? rows : nullptr);
    });
    run(Check::Timing, [&](levels::Rows* rows) {
        return levels::CheckTiming(facts, rs::MakeContentWorld, o.tsv ? rows : nullptr);
    });
    run(Check::Thoughtless, [&](levels::Rows* rows) {
        return levels::CheckThoughtless(facts, opens, o.samples, o.seed, rs::MakeContentWorld, rows);
    });
    run(Check::Thoughtful, [&](levels::Rows* rows) {
        if (!facts.thoughtful) return std::vector<std::string>();
        return levels::CheckThoughtless(facts, false, o.samples, o.seed, rs::MakeContentWorld, rows);
    });
    run(Check::Entry, [&](levels::Rows*) { return levels::CheckEntry(facts, previous); });
    return out;
}

std::string CheckSetText(const CheckSet& only) {
    std::string s;
    for (Check c : only)
        s += (s.empty() ? "" : ",") + std::string(levels::CheckName(c));
    return s;
}

std::vector<std::string> Split(const std::string& line, char by) {
    std::vector<std::string> out(1);
    for (char c : line)
        if (c == by)
            out.emplace_back();
        else
            out.back() += c;
    return out;
}

/// A failure line as a --tsv row: the level, the check (the word after the level), "fail", the line.
std::string FailureRow(const std::string& line) {
    const auto colon = line.find(": ");
    const std::string level = line.substr(0, colon);
    std::string check = "content";
    if (colon != std::string::npos) {
        const auto next = line.find(':', colon + 2);
        if (next != std::string::npos) check = line.substr(colon + 2, next - colon - 2);
    }
    return level + "\t" + check + "\tfail\t" + line;
}

std::string Joined(const std::vector<std::string>& fields) {
    std::string s;
    for (auto& f : fields)
        s += (s.empty() ? "" : "\t") + f;
    return s;
}

int RunCheck(int level, int jobs, bool noContent, const CheckOptions& options) {
    rs::Log::SetQuiet(true);
    ScratchDataDir scratch;
    const CheckSet& only = options.only;
    std::vector<std::string> failures;
    std::vector<std::string> measures;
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
    std::vector<LevelOutcome> perLevel(levels.size());
    std::vector<bool> blocked(levels.size(), false);
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const auto problem = LevelLoadProblem(levels[i]);
        if (!problem) continue;
        blocked[i] = true;
        if (std::find(problems.begin(), problems.end(), *problem) == problems.end())
            perLevel[i].failures.push_back("Level" + std::to_string(levels[i]) + ": " + *problem);
    }

    if (jobs > 1 && levels.size() > 1) {
        // Each level runs in a process of its own: the engine keeps one world, one trace and one
        // preference store per process, and a level that crashes takes only itself down. The
        // child answers in rows, which keep its failures apart from its measures. The distances
        // between levels are this process's to measure.
        CheckSet inLevel = only;
        inLevel.erase(Check::Distance);
        std::vector<std::vector<std::string>> workers;
        std::vector<std::size_t> workerLevel;
        for (std::size_t i = 0; i < levels.size(); ++i) {
            if (blocked[i]) continue;
            workers.push_back({"check", "--level", std::to_string(levels[i]), "--no-content", "--tsv",
                               "--only", CheckSetText(inLevel), "--hand-frames",
                               std::to_string(options.hand.frames), "--hand-aim",
                               levels::Fmt(options.hand.aim), "--samples", std::to_string(options.samples),
                               "--seed", std::to_string(options.seed)});
            workerLevel.push_back(i);
        }
        const auto results = inLevel.empty() ? std::vector<ChildResult>() : RunSelfAll(workers, jobs);
        for (std::size_t k = 0; k < results.size(); ++k) {
            const ChildResult& c = results[k];
            const std::size_t i = workerLevel[k];
            const int n = levels[i];
            auto& out = perLevel[i];
            for (auto& line : Lines(c.output)) {
                const auto fields = Split(line, '\t');
                if (fields.size() < 3) continue; // the child's count
                if (fields[2] == "fail" && fields.size() >= 4)
                    out.failures.push_back(fields[3]);
                else
                    out.rows.push_back(fields);
            }
            if (c.exit.signal)
                out.failures.push_back("Level" + std::to_string(n) + ": the check crashed (signal " +
                                       std::to_string(c.exit.signal) + ")");
            else if (c.exit.code != 0 && out.failures.empty())
                out.failures.push_back("Level" + std::to_string(n) + ": the check failed (exit " +
                                       std::to_string(c.exit.code) + ")");
        }
    } else {
        for (std::size_t i = 0; i < levels.size(); ++i)
            if (!blocked[i]) perLevel[i] = CheckOneLevel(levels[i], options);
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
            if (at != levels.end())
                perLevel[static_cast<std::size_t>(at - levels.begin())].failures.push_back(line);
        }
    }
    for (std::size_t i = 0; i < perLevel.size(); ++i) {
        const LevelOutcome& outcome = perLevel[i];
        if (outcome.failures.empty() && !blocked[i])
            ++passed;
        else if (!outcome.failures.empty())
            ++failed;
        failures.insert(failures.end(), outcome.failures.begin(), outcome.failures.end());
        for (auto& r : outcome.rows)
            measures.push_back(Joined(r));
    }
    if (options.tsv) {
        for (auto& m : measures)
            std::cout << m << '\n';
        for (auto& f : failures)
            std::cout << FailureRow(f) << '\n';
    } else {
        for (auto& f : failures)
            std::cout << f << '\n';
        // The thoughtless player's share is what that check is for: it is shown, pass or fail.
        for (auto& outcome : perLevel)
            for (auto& r : outcome.rows)
                if (r.size() >= 5 && r[1] == "thoughtless" && r[2] == "share")
                    std::cout << r[0] << ": thoughtless: " << r[5] << " of " << r[4] << " tries pass\n";
    }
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
        bool noContent = false, design = false, numbers = false;
        std::vector<std::string> only;
        CheckOptions options;
    };
    auto a = std::make_shared<Args>();
    auto* cmd = app.add_subcommand("check", "Check all content and every level's solution");
    cmd->add_option("--level", a->level, "Only this level")->check(WholeNumber(1, 100000));
    cmd->add_option("--jobs", a->jobs, "Levels checked at once")->check(WholeNumber(1, 256));
    cmd->add_flag("--no-content", a->noContent, "Skip the content check")->group("");
    cmd->add_flag("--design", a->design,
                  "Also the design checks: filler, robust, layout, distance, shortcut, timing and "
                  "thoughtful");
    cmd->add_option("--only", a->only,
                    "Only these level checks: solution, filler, robust, layout, distance, shortcut, entry, "
                    "thoughtless, timing, thoughtful (default: solution and entry, and with --design "
                    "all but thoughtless)")
        ->delimiter(',');
    cmd->add_flag("--tsv", a->options.tsv,
                  "Rows of tab-separated fields: level, check, then \"fail\" and the failure, or a measure");
    cmd->add_option("--hand-frames", a->options.hand.frames,
                    "Robust: frames a release may be early or late (default 3)")
        ->check(WholeNumber(0, 60));
    cmd->add_option("--hand-aim", a->options.hand.aim,
                    "Robust: world units a pull point may be off (default 0.1)")
        ->check(CLI::Range(0.0, 2.0));
    cmd->add_option("--samples", a->options.samples, "Thoughtless: random tries per level (default 200)")
        ->check(WholeNumber(1, 100000));
    cmd->add_option("--seed", a->options.seed, "Thoughtless: seed of the random tries (default 1)");
    cmd->add_option("--solution", a->options.solution,
                    "With --level: check this timeline file in place of the level's stored solution")
        ->check(CLI::ExistingFile);
    cmd->add_flag("--numbers", a->numbers,
                  "Print the game's numbers the level tools aim and tap with, as JSON, and stop");
    return {cmd, [a] {
                if (a->numbers) {
                    rs::Log::SetQuiet(true);
                    ScratchDataDir scratch;
                    std::cout << levels::GameNumbers().dump() << '\n';
                    return 0;
                }
                if (!a->options.solution.empty() && a->level == 0) {
                    std::cerr << "ropeshot check: --solution needs --level\n";
                    return 2;
                }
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
                    only = {Check::Solution, Check::Filler, Check::Robust, Check::Layout,    Check::Distance,
                            Check::Shortcut, Check::Timing, Check::Entry,  Check::Thoughtful};
                a->options.only = only;
                return RunCheck(a->level, a->jobs, a->noContent, a->options);
            }};
}

} // namespace app
