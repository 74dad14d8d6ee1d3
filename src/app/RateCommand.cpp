// `ropeshot rate --level N [--jobs J] [--seed S] [--samples K]`: how hard a level is, measured by playing it.
// For each arrow of the stored solution, the earlier arrows are shot as the solution shoots them and this one
// is drawn at random (release time after the previous arrow, a rope, a point along it, a launch speed, flat
// or lofted), the later ones following at the solution's own spacing; the share of draws that pass with the
// best score is that arrow's figure, and the product over the arrows the level's. The release-time windows
// come from the solution's own aim for that arrow, released at every third frame of the 8 s after the
// previous arrow.
#include "app/Command.h"
#include "app/CommandSupport.h"
#include "app/LevelChecks.h"

#include "editor/Rating.h"

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/sim/Run.h"
#include "engine/sim/Solve.h"
#include "engine/sim/Timeline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>

namespace app::levels {

using namespace rs;

namespace {

struct RateOptions {
    int level = 0;
    /// A player's level file, in place of `level`.
    std::string file;
    int jobs = 1;
    std::uint64_t seed = 1;
    /// Random draws per arrow.
    int samples = 200;
    /// "I/J": one worker process's share of the runs.
    std::string worker;
};

using editor::RateRun;

bool Passes(const LevelFacts& level, const RateRun& run) {
    const SimResult r = PlayLevel(level.scene, run.timeline, editor::RateRunSeconds(run));
    return r.result == "pass" && r.score >= level.bestScore;
}

std::string Pct(double share) {
    std::ostringstream s;
    s << std::fixed << std::setprecision(1) << share * 100.0 << "%";
    return s.str();
}

/// `v` to `unit` (a power of ten below 1), as the nearest double to the decimal it reads as.
double Round(double v, double unit) {
    const double per = std::round(1.0 / unit);
    return std::round(v * per) / per;
}

int RunRate(const RateOptions& a) {
    Log::SetQuiet(true);
    ScratchDataDir scratch;
    try {
        LevelFacts level;
        std::vector<std::string> workerArgs = {"rate", "--level", std::to_string(a.level)};
        if (!a.file.empty()) {
            std::string error;
            const auto f = UseLevelFile(a.file, &error);
            if (!f) {
                std::cerr << "ropeshot rate: " << error << '\n';
                return 2;
            }
            level = LevelFactsOf(0, f->level, f->display);
            level.scene = f->scene;
            level.arrows = f->arrows;
            level.bestScore = 300;
            workerArgs = {"rate", a.file};
        } else {
            if (const auto problem = LevelLoadProblem(a.level)) {
                std::cerr << "ropeshot rate: " << *problem << '\n';
                return 2;
            }
            level = ReadLevelFacts(a.level);
        }
        const std::vector<RateRun> runs =
            editor::RatePlan(level.scene, level.solution, level.number, a.seed, a.samples);
        std::vector<bool> passed(runs.size(), false);

        if (!a.worker.empty()) {
            int worker = 0, workers = 1;
            if (std::sscanf(a.worker.c_str(), "%d/%d", &worker, &workers) != 2 || workers < 1) {
                std::cerr << "ropeshot rate: --worker expects I/J\n";
                return 2;
            }
            std::string bits;
            for (std::size_t i = 0; i < runs.size(); ++i)
                if (static_cast<int>(i % static_cast<std::size_t>(workers)) == worker)
                    bits += Passes(level, runs[i]) ? '1' : '0';
            std::cout << bits << '\n';
            return 0;
        }
        if (a.jobs > 1) {
            workerArgs.insert(workerArgs.end(),
                              {"--seed", std::to_string(a.seed), "--samples", std::to_string(a.samples)});
            const auto results = RunWorkers(workerArgs, a.jobs);
            std::vector<std::string> bits(results.size());
            for (std::size_t i = 0; i < results.size(); ++i)
                for (auto& line : Lines(results[i].output))
                    bits[i] = line;
            std::vector<std::size_t> at(bits.size(), 0);
            for (std::size_t i = 0; i < runs.size(); ++i) {
                const std::size_t w = i % bits.size();
                if (at[w] >= bits[w].size()) {
                    std::cerr << "ropeshot rate: a worker did not finish\n";
                    return 2;
                }
                passed[i] = bits[w][at[w]++] == '1';
            }
        } else {
            for (std::size_t i = 0; i < runs.size(); ++i)
                passed[i] = Passes(level, runs[i]);
        }

        const editor::Rating rating = editor::RateFrom(runs, passed, a.samples);
        Json out = {{"level", a.level}, {"seed", a.seed}, {"samples", a.samples}};
        if (!a.file.empty()) out = {{"file", a.file}, {"seed", a.seed}, {"samples", a.samples}};
        Json perArrow = Json::array();
        std::ostringstream human;
        human << (a.file.empty() ? level.scene : a.file) << ":";
        for (std::size_t k = 0; k < rating.arrows.size(); ++k) {
            const editor::ArrowRating& r = rating.arrows[k];
            Json windows = Json::array();
            for (auto& [from, to] : r.windows)
                windows.push_back({Round(from, 0.01), Round(to, 0.01)});
            perArrow.push_back({{"arrow", k + 1},
                                {"share", Round(r.share, 0.0001)},
                                {"passed", r.passed},
                                {"windows", windows}});
            human << " arrow " << k + 1 << " " << Pct(r.share) << " of " << r.drawn << " pass";
            if (level.solution) {
                human << ", windows";
                if (windows.empty()) human << " none";
                for (auto& w : windows)
                    human << " " << w[0].get<double>() << "-" << w[1].get<double>() << " s";
            }
            human << ";";
        }
        out["arrows"] = perArrow;
        out["share"] = Round(rating.share, 1e-6);
        out["difficulty"] = Round(rating.difficulty, 0.001);
        const double share = rating.share;
        std::cout << out.dump() << '\n';
        human << " level " << Pct(share) << " (difficulty " << out["difficulty"].get<double>() << ")";
        std::cout << human.str() << '\n';
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "ropeshot rate: " << e.what() << '\n';
        return 2;
    }
}

} // namespace

} // namespace app::levels

namespace app {

Command AddRateCommand(CLI::App& app) {
    auto a = std::make_shared<levels::RateOptions>();
    auto* cmd = app.add_subcommand("rate", "Measure how hard a level is with random shots through the game");
    cmd->add_option("file", a->file, "A level file (a player's own) to rate in place of --level");
    cmd->add_option("--level", a->level, "Level to rate")->check(WholeNumber(1, 100000));
    cmd->add_option("--jobs", a->jobs, "Processes")->check(WholeNumber(1, 256));
    cmd->add_option("--seed", a->seed, "Seed of the random shots (default 1)");
    cmd->add_option("--samples", a->samples, "Random shots per arrow (default 200)")
        ->check(WholeNumber(1, 100000));
    cmd->add_option("--worker", a->worker, "I/J: one worker's share of the runs")->group("");
    return {cmd, [a] {
                if ((a->level == 0) == a->file.empty()) {
                    std::cerr << "ropeshot rate: give --level N or a level file\n";
                    return 2;
                }
                return levels::RunRate(*a);
            }};
}

} // namespace app
