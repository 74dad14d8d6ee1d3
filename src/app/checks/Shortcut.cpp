// Shortcut: one arrow must not pass a level whose scale asks for two or three.
#include "app/LevelChecks.h"

#include "engine/core/World.h"
#include "engine/sim/Run.h"

namespace app::levels {

using namespace rs;

std::vector<std::string> CheckShortcut(const LevelFacts& level, const WorldFactory& makeWorld, Rows* rows) {
    std::vector<std::string> failures;
    if (level.arrows < 2) return failures;
    std::vector<ShotPlan> tries;
    {
        auto world = StartedLevel(level.scene, makeWorld);
        for (auto& rope : RopesInView(*world))
            for (float f : {0.1f, 0.3f, 0.5f, 0.7f, 0.85f}) {
                const Vec2 target = rope.hook + (rope.end - rope.hook) * f;
                for (float speed : {11.0f, 13.0f, 15.0f, 17.0f, 19.0f, 21.0f})
                    for (bool lofted : {false, true})
                        if (auto p = AimPoint(*world, target, speed, lofted))
                            for (double t : {0.5, 1.7, 2.9})
                                tries.push_back({t, *p, 0.25f});
            }
    }
    int passed = 0;
    std::optional<ShotPlan> example;
    for (auto& s : tries) {
        const SimResult r = PlayLevel(level.scene, TimelineOf({s}), s.t + kSettle, makeWorld);
        if (r.result == "pass") {
            ++passed;
            if (rows)
                rows->push_back({"pass", Fmt(s.t), std::to_string(s.point.x), std::to_string(s.point.y)});
            if (!example) example = s;
        }
    }
    if (passed > 0)
        failures.push_back(level.scene + ": shortcut: " + std::to_string(passed) + " of " +
                           std::to_string(tries.size()) + " single arrows pass it (e.g. released at " +
                           Fmt(example->t) + " s towards [" + Fmt(example->point.x) + ", " +
                           Fmt(example->point.y) + "]), where its scale asks for " +
                           std::to_string(level.arrows));
    return failures;
}

} // namespace app::levels
