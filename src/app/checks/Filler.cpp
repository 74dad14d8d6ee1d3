// Filler: a level that shooting every rope near its hook, one after the other, passes.
#include "app/LevelChecks.h"

#include "engine/core/World.h"
#include "engine/sim/Run.h"
#include "rules/ScoreCalculator.h"

#include <algorithm>

namespace app::levels {

using namespace rs;

std::vector<std::string> CheckFiller(const LevelFacts& level, const WorldFactory& makeWorld) {
    std::vector<std::string> failures;
    std::vector<RopeSight> ropes;
    std::vector<Vec2> aims;
    {
        auto world = StartedLevel(level.scene, makeWorld);
        ropes = RopesInView(*world);
        for (auto& r : ropes) {
            // The flight the solver tries first: flat, at 17 units a second.
            const auto p = AimPoint(*world, r.nearHook, 17.0f, false);
            aims.push_back(p ? *p : r.nearHook);
        }
    }
    if (ropes.empty()) return failures;
    struct Way {
        bool leftToRight;
        double gap, first;
    };
    std::vector<Way> ways;
    for (bool ltr : {true, false}) {
        if (!ltr && ropes.size() == 1) continue;
        for (double gap : {0.3, 1.5}) {
            if (gap > 0.3 && ropes.size() == 1) continue;
            for (double first : {0.3, 1.0, 2.0, 4.0})
                ways.push_back({ltr, gap, first});
        }
    }
    for (const Way& w : ways) {
        std::vector<ShotPlan> plan;
        for (std::size_t i = 0; i < ropes.size(); ++i) {
            const std::size_t k = w.leftToRight ? i : ropes.size() - 1 - i;
            plan.push_back({w.first + w.gap * static_cast<double>(i), aims[k], 0.25f});
        }
        const SimResult r = PlayLevel(level.scene, TimelineOf(plan), plan.back().t + kSettle, makeWorld);
        if (r.result != "pass") continue;
        // A player stops shooting once the boy is on his way to the goal: the arrows that count
        // are those let go before he reached it (the outcome comes one second after that).
        int before = 0;
        const auto outcomes = r.EventsOfType("outcome");
        const double reached = outcomes.empty() ? r.time : outcomes.front().value("t", r.time) - 1.0;
        for (const Json& s : r.EventsOfType("shot"))
            before += s.value("t", 0.0) <= reached + 1e-6 ? 1 : 0;
        if (std::max(r.score, ScoreCalculator::GetLevelScore(level.number, before)) < level.bestScore)
            continue;
        std::string how = ropes.size() == 1
                              ? "shooting its rope near the hook"
                              : "shooting its " + std::to_string(ropes.size()) + " ropes near their hooks " +
                                    (w.leftToRight ? "left to right" : "right to left") + ", " + Fmt(w.gap) +
                                    " s apart,";
        failures.push_back(level.scene + ": filler: passes with " + std::to_string(level.bestScore) + " by " +
                           how + " from " + Fmt(w.first) + " s");
        break;
    }
    return failures;
}

} // namespace app::levels
