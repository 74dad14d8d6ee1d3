// `ropeshot check`: every scene and template decoded, then every level: idle it must not pass,
// and its recorded solution must pass it with the best score and save the right progress.
#include "app/Command.h"
#include "app/CommandSupport.h"

#include "engine/core/Content.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/sim/Check.h"
#include "engine/sim/Run.h"

#include <algorithm>
#include <iostream>
#include <memory>

namespace app {
namespace {

std::vector<std::string> CheckOneLevel(int n) {
    std::optional<rs::InputTimeline> solution;
    try {
        solution = LevelSolution(n);
    } catch (const rs::ContentError& e) {
        return {"Level" + std::to_string(n) + ": " + e.what()};
    }
    return rs::CheckLevel(ExpectationFor(n), solution);
}

int RunCheck(int level, int jobs, bool noContent) {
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

    std::vector<std::vector<std::string>> perLevel(levels.size());
    if (jobs > 1 && levels.size() > 1) {
        // Each level runs in a process of its own: the engine keeps one world, one trace and one
        // preference store per process, and a level that crashes takes only itself down.
        Parallel(static_cast<int>(levels.size()), jobs, [&](int i) {
            const int n = levels[static_cast<std::size_t>(i)];
            ChildResult c = RunSelf({"check", "--level", std::to_string(n), "--no-content"});
            auto& out = perLevel[static_cast<std::size_t>(i)];
            for (auto& line : Lines(c.output))
                if (line.find(" passed, ") == std::string::npos) out.push_back(line);
            if (c.signal)
                out.push_back("Level" + std::to_string(n) + ": the check crashed (signal " +
                              std::to_string(c.signal) + ")");
            else if (c.exitCode != 0 && out.empty())
                out.push_back("Level" + std::to_string(n) + ": the check failed (exit " +
                              std::to_string(c.exitCode) + ")");
        });
    } else {
        for (std::size_t i = 0; i < levels.size(); ++i)
            perLevel[i] = CheckOneLevel(levels[i]);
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
    return failed == 0 ? 0 : 1;
}

} // namespace

Command AddCheckCommand(CLI::App& app) {
    struct Args {
        int level = 0, jobs = 1;
        bool noContent = false;
    };
    auto a = std::make_shared<Args>();
    auto* cmd = app.add_subcommand("check", "Check all content and every level's solution");
    cmd->add_option("--level", a->level, "Only this level")->check(CLI::Range(1, 100000));
    cmd->add_option("--jobs", a->jobs, "Levels checked at once")->check(CLI::Range(1, 256));
    cmd->add_flag("--no-content", a->noContent, "Skip the content check")->group("");
    return {cmd, [a] { return RunCheck(a->level, a->jobs, a->noContent); }};
}

} // namespace app
