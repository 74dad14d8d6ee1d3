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

/// Release times drawn or swept for an arrow: this long after the previous one (or the start).
constexpr double kEarliest = 0.25, kLatestRandom = 6.0, kLatestSweep = 8.0;
constexpr int kSweepFrames = 3;

double OnFrame(double t) {
    return std::round(t / kFrame) * kFrame;
}

struct Run {
    int arrow = 0; // 0-based
    bool sweep = false;
    double release = 0.0; // after the previous arrow
    InputTimeline timeline;
};

/// The solution with shot `k` released at `release` (absolute) towards `point`, and every event
/// after it moved by as much as that shot moved.
InputTimeline WithShot(const InputTimeline& base, std::size_t k, double release, Vec2 point) {
    InputTimeline tl = base;
    SimEvent& e = tl.events[k];
    const double shift = release - (e.t + e.hold);
    for (std::size_t i = k; i < tl.events.size(); ++i)
        tl.events[i].t += shift;
    e.point = point;
    if (e.t < 0.0) {
        e.hold = std::max(0.0f, e.hold + static_cast<float>(e.t));
        e.t = 0.0;
    }
    return tl;
}

std::vector<Run> Plan(const LevelFacts& level, std::uint64_t seed, int samples) {
    std::vector<Run> runs;
    InputTimeline base;
    if (level.solution) base = *level.solution;
    std::vector<std::size_t> shots;
    for (std::size_t i = 0; i < base.events.size(); ++i)
        if (base.events[i].kind == SimEvent::Kind::Shot) shots.push_back(i);
    if (shots.empty()) {
        // No solution to follow: a one-arrow draw against the level as it starts.
        SimEvent e;
        e.kind = SimEvent::Kind::Shot;
        base.events.push_back(e);
        shots.push_back(0);
    }
    for (std::size_t k = 0; k < shots.size(); ++k) {
        const SimEvent& shot = base.events[shots[k]];
        const double previous = k == 0 ? 0.0 : base.events[shots[k - 1]].t + base.events[shots[k - 1]].hold;
        // The ropes where the player sees them just before this arrow.
        InputTimeline before;
        before.events.assign(base.events.begin(),
                             base.events.begin() + static_cast<std::ptrdiff_t>(shots[k]));
        auto world = MakeContentWorld();
        SimOptions o;
        o.scene = level.scene;
        o.seconds = previous + kEarliest;
        o.positionInterval = 0.0;
        try {
            RunSimulation(*world, o, before);
        } catch (const SimError&) {
        }
        const std::vector<RopeSight> ropes = RopesInView(*world);
        Draw draw(seed * 0x100000001b3ull + static_cast<std::uint64_t>(level.number) * 131 + k);
        for (int s = 0; s < samples; ++s) {
            const double release = OnFrame(draw.Uniform(kEarliest, kLatestRandom));
            Vec2 point = shot.point;
            if (!ropes.empty()) {
                const RopeSight& r = ropes[draw.Index(ropes.size())];
                const Vec2 target = r.hook + (r.end - r.hook) * static_cast<float>(draw.Uniform(0.05, 0.95));
                const float speed = static_cast<float>(draw.Uniform(11.0, 22.0));
                const bool lofted = draw.Uniform(0.0, 1.0) < 0.5;
                if (auto p = AimPoint(*world, target, speed, lofted)) point = *p;
            }
            runs.push_back(
                {static_cast<int>(k), false, release, WithShot(base, shots[k], previous + release, point)});
        }
        if (!level.solution) continue;
        for (int f = static_cast<int>(std::round(kEarliest / kFrame)); f * kFrame <= kLatestSweep + 1e-9;
             f += kSweepFrames)
            runs.push_back({static_cast<int>(k), true, f * kFrame,
                            WithShot(base, shots[k], previous + f * kFrame, shot.point)});
    }
    return runs;
}

bool Passes(const LevelFacts& level, const Run& run) {
    const SimResult r = PlayLevel(level.scene, run.timeline, run.timeline.EndTime() + kSettle);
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
        const std::vector<Run> runs = Plan(level, a.seed, a.samples);
        std::vector<int> passed(runs.size(), -1);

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

        const int arrows = runs.empty() ? 0 : runs.back().arrow + 1;
        Json out = {{"level", a.level}, {"seed", a.seed}, {"samples", a.samples}};
        if (!a.file.empty()) out = {{"file", a.file}, {"seed", a.seed}, {"samples", a.samples}};
        Json perArrow = Json::array();
        double share = 1.0;
        std::ostringstream human;
        human << (a.file.empty() ? level.scene : a.file) << ":";
        for (int k = 0; k < arrows; ++k) {
            int drawn = 0, hits = 0;
            Json windows = Json::array();
            std::optional<double> open;
            double last = 0.0;
            for (std::size_t i = 0; i < runs.size(); ++i) {
                if (runs[i].arrow != k) continue;
                if (!runs[i].sweep) {
                    ++drawn;
                    hits += passed[i];
                    continue;
                }
                if (passed[i] && !open) open = runs[i].release;
                if (!passed[i] && open) {
                    windows.push_back({Round(*open, 0.01), Round(last, 0.01)});
                    open.reset();
                }
                last = runs[i].release;
            }
            if (open) windows.push_back({Round(*open, 0.01), Round(last, 0.01)});
            const double s = drawn ? static_cast<double>(hits) / drawn : 0.0;
            share *= s;
            perArrow.push_back(
                {{"arrow", k + 1}, {"share", Round(s, 0.0001)}, {"passed", hits}, {"windows", windows}});
            human << " arrow " << k + 1 << " " << Pct(s) << " of " << drawn << " pass";
            if (level.solution) {
                human << ", windows";
                if (windows.empty()) human << " none";
                for (auto& w : windows)
                    human << " " << w[0].get<double>() << "-" << w[1].get<double>() << " s";
            }
            human << ";";
        }
        // Hardest is a share of zero: it counts as half a pass in all the draws.
        const double floor = 0.5 / std::pow(std::max(1, a.samples), std::max(1, arrows));
        out["arrows"] = perArrow;
        out["share"] = Round(share, 1e-6);
        out["difficulty"] = Round(-std::log10(std::max(share, floor)), 0.001);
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
