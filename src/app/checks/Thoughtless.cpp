// Thoughtless: a player who knows the controls and not the level. He taps the sticks he sees, or
// leaves them, whenever he likes, and shoots the ropes he sees anywhere along them, in any
// order, at any time, with as many arrows as the best score allows. A puzzle past its chapter's
// opener is one that such play seldom passes.
#include "app/LevelChecks.h"

#include "engine/core/World.h"
#include "engine/sim/Run.h"
#include "engine/sim/Solve.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>

namespace app::levels {

using namespace rs;

namespace {

/// When he acts: from a moment after the start to a while into the level.
constexpr double kEarliest = 0.25, kLatest = 6.0;
/// A shot's drag takes this long, and the next one cannot start before it is let go.
constexpr double kShotGap = 0.3;

double OnFrame(double t) {
    return std::round(t / kFrame) * kFrame;
}

std::string Share(double share) {
    std::ostringstream s;
    s << std::fixed << std::setprecision(4) << share;
    return s.str();
}

} // namespace

std::vector<std::string> CheckThoughtless(const LevelFacts& level, bool opensChapter, int samples,
                                          std::uint64_t seed, const WorldFactory& makeWorld, Rows* rows) {
    std::vector<std::string> failures;
    std::vector<RopeSight> ropes;
    std::vector<Vec2> sticks;
    std::vector<InputTimeline> tries;
    {
        auto world = StartedLevel(level.scene, makeWorld);
        ropes = RopesInView(*world);
        sticks = SticksInView(*world);
        Draw draw(seed * 0x100000001b3ull + static_cast<std::uint64_t>(level.number) * 7919);
        for (int s = 0; s < samples && !ropes.empty(); ++s) {
            std::vector<double> times;
            for (int a = 0; a < level.arrows; ++a)
                times.push_back(OnFrame(draw.Uniform(kEarliest, kLatest)));
            std::sort(times.begin(), times.end());
            for (std::size_t a = 1; a < times.size(); ++a)
                times[a] = std::max(times[a], OnFrame(times[a - 1] + kShotGap));
            std::vector<ShotPlan> shots;
            for (double t : times) {
                const RopeSight& r = ropes[draw.Index(ropes.size())];
                const Vec2 target = r.hook + (r.end - r.hook) * static_cast<float>(draw.Uniform(0.05, 0.95));
                const float speed = static_cast<float>(draw.Uniform(11.0, 22.0));
                const bool lofted = draw.Uniform(0.0, 1.0) < 0.5;
                const auto p = AimPoint(*world, target, speed, lofted);
                shots.push_back({t, p ? *p : target, 0.25f});
            }
            InputTimeline tl = TimelineOf(shots);
            for (Vec2 at : sticks) {
                if (draw.Uniform(0.0, 1.0) < 0.5) continue;
                for (const SimEvent& e : TapEvents(OnFrame(draw.Uniform(kEarliest, kLatest)), at))
                    tl.events.push_back(e);
            }
            std::stable_sort(tl.events.begin(), tl.events.end(),
                             [](const SimEvent& a, const SimEvent& b) { return a.t < b.t; });
            tries.push_back(std::move(tl));
        }
    }
    if (tries.empty()) return failures;
    int passed = 0;
    for (const InputTimeline& tl : tries)
        passed += PassesBest(level, PlayLevel(level.scene, tl, tl.EndTime() + kSettle, makeWorld)) ? 1 : 0;
    const double share = static_cast<double>(passed) / static_cast<double>(tries.size());
    if (rows) rows->push_back({"share", Share(share), std::to_string(tries.size()), std::to_string(passed)});
    if (!opensChapter && share > kThoughtlessMost)
        failures.push_back(level.scene + ": thoughtless: " + std::to_string(passed) + " of " +
                           std::to_string(tries.size()) + " thoughtless tries pass with " +
                           std::to_string(level.bestScore) + " (" + Fmt(share * 100.0) + "%, at most " +
                           Fmt(kThoughtlessMost * 100.0) + "%)");
    return failures;
}

} // namespace app::levels
