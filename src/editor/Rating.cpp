/*
 * Plans the simulation runs that measure a level's difficulty and turns their results into a
 * figure. RatePlan plays the level up to each arrow in a fresh world; RatePlanner then draws
 * random shots in that world and, given a solution, sweeps its own aim over release times. Each
 * run is a full timeline with one shot changed. RateFrom pairs results with runs by index, so the
 * results must keep the plan's order.
 */
#include "editor/Rating.h"

#include "editor/LevelSight.h"
#include "engine/core/World.h"

#include <algorithm>
#include <cmath>

namespace rs::editor {

namespace {

/// Release times drawn or swept for an arrow: this long after the previous one (or the start).
constexpr double kEarliest = 0.25, kLatestRandom = 6.0, kLatestSweep = 8.0;
constexpr int kSweepFrames = 3;
constexpr double kFrame = 1.0 / 60.0;
/// Seconds a run may go on after its last shot before it counts as not passing.
constexpr double kSettle = 12.0;

// Rounds to the nearest 1/60 s: 1.004 s is 60.24 frames, so it becomes frame 60, or 1.0 s.
double OnFrame(double t) {
    return std::round(t / kFrame) * kFrame;
}

/// The solution with shot `k` released at `release` (absolute) towards `point`, and every event
/// after it moved by as much as that shot moved.
InputTimeline WithShot(const InputTimeline& base, std::size_t k, double release, Vec2 point) {
    InputTimeline tl = base;
    SimEvent& e = tl.events[k];
    // A shot leaves the bow at t + hold, so that sum is what has to land on `release`. A shot at
    // 1.0 held 0.5 and wanted at 2.0 gives a shift of 0.5.
    const double shift = release - (e.t + e.hold);
    for (std::size_t i = k; i < tl.events.size(); ++i)
        tl.events[i].t += shift;
    e.point = point;
    // A release sooner than the hold is long would start the pull before time 0. The hold is cut
    // by the excess, so the release stays put: t -0.2 with hold 0.5 becomes t 0 with hold 0.3.
    if (e.t < 0.0) {
        e.hold = std::max(0.0f, e.hold + static_cast<float>(e.t));
        e.t = 0.0;
    }
    return tl;
}

} // namespace

RatePlanner::RatePlanner(std::optional<InputTimeline> solution, int number, std::uint64_t seed, int samples)
    : solved_(solution.has_value()), number_(number), seed_(seed), samples_(samples) {
    if (solution) base_ = *solution;
    for (std::size_t i = 0; i < base_.events.size(); ++i)
        if (base_.events[i].kind == SimEvent::Kind::Shot) shots_.push_back(i);
    if (shots_.empty()) {
        // No solution to follow: a one-arrow draw against the level as it starts.
        SimEvent e;
        e.kind = SimEvent::Kind::Shot;
        base_.events.push_back(e);
        shots_.push_back(0);
    }
}

InputTimeline RatePlanner::Before(int k) const {
    InputTimeline before;
    before.events.assign(base_.events.begin(), base_.events.begin() + static_cast<std::ptrdiff_t>(shots_[k]));
    return before;
}

double RatePlanner::BeforeSeconds(int k) const {
    // The previous arrow's release, or the level's start for the first arrow; with kEarliest added
    // it is the soonest moment arrow k can be released.
    const double previous = k == 0 ? 0.0 : base_.events[shots_[k - 1]].t + base_.events[shots_[k - 1]].hold;
    return previous + kEarliest;
}

std::vector<RateRun> RatePlanner::Runs(int k, World& world) const {
    std::vector<RateRun> runs;
    const SimEvent& shot = base_.events[shots_[k]];
    const double previous = BeforeSeconds(k) - kEarliest;
    const std::vector<RopeSight> ropes = RopesInView(world);
    // The arrow's index is part of the seed, so an arrow's draws repeat from plan to plan and do
    // not depend on how many draws the arrows before it used.
    Draw draw(seed_ * 0x100000001b3ull + static_cast<std::uint64_t>(number_) * 131 +
              static_cast<std::uint64_t>(k));
    for (int s = 0; s < samples_; ++s) {
        const double release = OnFrame(draw.Uniform(kEarliest, kLatestRandom));
        // The solution's aim stays in place when no rope is in view or AimPoint finds no pull for
        // the target and speed.
        Vec2 point = shot.point;
        if (!ropes.empty()) {
            const RopeSight& r = ropes[draw.Index(ropes.size())];
            const Vec2 target = r.hook + (r.end - r.hook) * static_cast<float>(draw.Uniform(0.05, 0.95));
            const float speed = static_cast<float>(draw.Uniform(11.0, 22.0));
            const bool lofted = draw.Uniform(0.0, 1.0) < 0.5;
            if (auto p = AimPoint(world, target, speed, lofted)) point = *p;
        }
        runs.push_back({k, false, release, WithShot(base_, shots_[k], previous + release, point)});
    }
    if (!solved_) return runs;
    // Starts at frame 15 (0.25 s) and steps by 3 up to frame 480 (8.0 s), which makes 156 runs.
    // The 1e-9 keeps rounding from dropping the last one.
    for (int f = static_cast<int>(std::round(kEarliest / kFrame)); f * kFrame <= kLatestSweep + 1e-9;
         f += kSweepFrames)
        runs.push_back({k, true, f * kFrame, WithShot(base_, shots_[k], previous + f * kFrame, shot.point)});
    return runs;
}

std::vector<RateRun> RatePlan(const std::string& scene, const std::optional<InputTimeline>& solution,
                              int number, std::uint64_t seed, int samples, const WorldFactory& makeWorld) {
    const RatePlanner planner(solution, number, seed, samples);
    std::vector<RateRun> runs;
    for (int k = 0; k < planner.Arrows(); ++k) {
        // The ropes where the player sees them just before this arrow.
        auto world = makeWorld();
        SimOptions o;
        o.scene = scene;
        o.seconds = planner.BeforeSeconds(k);
        o.positionInterval = 0.0;
        // A playback that throws is not fatal: the arrow's runs are drawn from the world as far as
        // it got.
        try {
            RunSimulation(*world, o, planner.Before(k));
        } catch (const SimError&) {
        }
        auto mine = planner.Runs(k, *world);
        runs.insert(runs.end(), std::make_move_iterator(mine.begin()), std::make_move_iterator(mine.end()));
    }
    return runs;
}

double RateRunSeconds(const RateRun& run) {
    return run.timeline.EndTime() + kSettle;
}

Rating RateFrom(const std::vector<RateRun>& runs, const std::vector<bool>& passed, int samples) {
    Rating out;
    // Runs come arrow by arrow, so the last one holds the highest index.
    const int arrows = runs.empty() ? 0 : runs.back().arrow + 1;
    for (int k = 0; k < arrows; ++k) {
        ArrowRating a;
        // A window's start, while one is open (a plain pair: GCC 12's -O3 takes an optional's
        // value for uninitialised here).
        bool open = false;
        double openedAt = 0.0;
        double last = 0.0;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            if (runs[i].arrow != k) continue;
            if (!runs[i].sweep) {
                ++a.drawn;
                a.passed += passed[i];
                continue;
            }
            if (passed[i] && !open) {
                open = true;
                openedAt = runs[i].release;
            }
            // A window closes at the last release that passed, not at the failure: passes at 1.00
            // and 1.05 and a miss at 1.10 give 1.00 to 1.05.
            if (!passed[i] && open) {
                a.windows.emplace_back(openedAt, last);
                open = false;
            }
            last = runs[i].release;
        }
        if (open) a.windows.emplace_back(openedAt, last);
        a.share = a.drawn ? static_cast<double>(a.passed) / a.drawn : 0.0;
        out.share *= a.share;
        out.arrows.push_back(a);
    }
    // The floor keeps the logarithm finite. With 200 samples and 2 arrows it is 0.5 / 40000, so
    // the difficulty stops at about 4.9.
    const double floor = 0.5 / std::pow(std::max(1, samples), std::max(1, arrows));
    out.difficulty = -std::log10(std::max(out.share, floor));
    return out;
}

} // namespace rs::editor
