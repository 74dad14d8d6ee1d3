/*
 * Searches for bow shots that pass a scene by playing candidates through the simulation and
 * comparing the results. Solve replays the shots chosen so far, asks CandidatePoints for release
 * points around the bow, and tries them at the listed release times, with TimelineOf turning each
 * plan into input. CandidatePoints mixes ballistic pulls from AimPulls with a fixed grid. The
 * search is greedy: one prefix survives a depth and the other candidates are dropped for good.
 */
#include "engine/sim/Solve.h"

#include "engine/core/Content.h"
#include "engine/core/Object.h"
#include "engine/core/World.h"
#include "engine/draw/Camera.h"
#include "engine/physics/Physics.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace rs {

InputTimeline TimelineOf(const std::vector<ShotPlan>& shots) {
    InputTimeline tl;
    int i = 0;
    for (auto& s : shots) {
        SimEvent e;
        e.kind = SimEvent::Kind::Shot;
        // Plans name the release; the timeline event starts the drag `hold` earlier.
        e.t = std::max(0.0, s.t - s.hold);
        // Recomputed from the clamped start so that the release stays at s.t: t 0.1 with hold 0.25
        // starts at 0 and drags for 0.1 s.
        e.hold = static_cast<float>(s.t - e.t);
        e.point = s.point;
        e.index = i++;
        tl.events.push_back(e);
    }
    return tl;
}

// Splits the offset to the target into side and up parts relative to gravity, solves the launch
// angle there for each pull length, then rotates the result back. The formula has no drag term.
std::vector<Vec2> AimPulls(Vec2 from, Vec2 to, Vec2 gravity, float speedPerPull,
                           const std::vector<float>& pullLengths) {
    std::vector<Vec2> out;
    if (speedPerPull <= 0.0f) return out;
    // Work in a frame where gravity points straight down with magnitude g.
    const float g = glm::length(gravity);
    const Vec2 down = g > 0 ? gravity / g : Vec2(0, -1);
    const Vec2 side(-down.y, down.x); // "x" of the rotated frame
    const Vec2 d = to - from;
    const float x = glm::dot(d, side);
    const float y = -glm::dot(d, down);
    const Vec2 up = -down;
    for (float len : pullLengths) {
        const float v = speedPerPull * len;
        if (v <= 0) continue;
        // Launch directions in the rotated frame (x towards the target's side, y up).
        std::vector<Vec2> dirs;
        if (g <= 0.0f) {
            if (glm::length(d) > 0) dirs.push_back(Vec2(x, y) / glm::length(d));
        } else {
            const float v2 = v * v;
            const float ax = std::fabs(x);
            // Discriminant of the trajectory equation in tan(angle). With g 10, v 10, x 5 and y 0
            // it is 10000 - 2500 = 7500, so r is about 86.6 and the tangents 13.4/50 and 186.6/50
            // give 15 and 75 degrees.
            const float disc = v2 * v2 - g * (g * ax * ax + 2.0f * y * v2);
            if (disc < 0) continue; // out of reach at this speed
            const float r = std::sqrt(disc);
            const float sx = x < 0 ? -1.0f : 1.0f;
            // With almost no sideways distance the angle formula degenerates. A target above gets
            // one vertical shot, a target below gets none.
            if (ax < 1e-6f) {
                if (y > 0) dirs.emplace_back(0.0f, 1.0f);
            } else {
                for (float tanNum : {v2 - r, v2 + r}) {
                    const float a = std::atan2(tanNum, g * ax);
                    dirs.emplace_back(sx * std::cos(a), std::sin(a));
                    if (r < 1e-6f) break; // one grazing solution
                }
            }
        }
        // The arrow flies opposite to the pull.
        for (Vec2 dl : dirs)
            out.push_back(-(side * dl.x + up * dl.y) * len);
    }
    return out;
}

std::vector<Vec2> CandidatePoints(World& world, const SolveSpec& spec) {
    std::vector<Vec2> points;
    // Without a bow there are no candidates, and Solve ends at that depth.
    Object* bow = world.FindWithTag("Bow");
    if (!bow) return points;
    const Vec2 from(bow->position());
    const float wpp = Camera::WorldPerPixel();
    // Whole ten-thousandths of a unit, so that a point written into a level file is exactly the
    // one that was tried.
    auto add = [&](Vec2 pullWorld) {
        points.push_back(glm::round((from + pullWorld) * 10000.0f) / 10000.0f);
    };
    if (!spec.targetTag.empty() && spec.speedPerPull > 0.0f) {
        for (Object* o : world.AllObjects()) {
            if (o->tag != spec.targetTag || !o->activeInHierarchy() || o->destroyPending()) continue;
            for (Vec2 p : AimPulls(from, Vec2(o->position()), PhysicsWorld::Of(world).gravity(),
                                   spec.speedPerPull, spec.aimPullLengths))
                add(p);
        }
    }
    // Angles point along the drag, not the flight: 180 degrees puts the point left of the bow and
    // sends the arrow right.
    for (float a : spec.gridAngles)
        for (float len : spec.gridLengths)
            add(Vec2(std::cos(a * kDeg2Rad), std::sin(a * kDeg2Rad)) * len * wpp);
    return points;
}

namespace {
double RopeCuts(const SimResult& r) {
    return static_cast<double>(r.EventsOfType("rope_cut").size());
}

// A pass beats anything else, then the higher score, then fewer shots. Full ties return false, so
// Solve keeps the earlier candidate.
bool Better(const SimResult& a, const SimResult& b) {
    if ((a.result == "pass") != (b.result == "pass")) return a.result == "pass";
    if (a.score != b.score) return a.score > b.score;
    return a.shots < b.shots;
}
} // namespace

SolveOutcome Solve(const SolveSpec& spec, const WorldFactory& makeWorld) {
    SolveOutcome best;
    auto progress = spec.progress ? spec.progress : RopeCuts;
    std::vector<ShotPlan> prefix;
    double prefixStart = 0.0;

    auto run = [&](const std::vector<ShotPlan>& plan) {
        auto world = makeWorld();
        SimOptions o;
        o.scene = spec.scene;
        o.seconds = plan.back().t + spec.settleSeconds;
        // Ends a run as soon as its outcome is known, so only undecided candidates use the whole
        // settle time.
        o.stopAfterOutcome = 0.0;
        o.positionInterval = 0.0;
        try {
            return RunSimulation(*world, o, TimelineOf(plan));
        } catch (const SimError&) {
            return SimResult{};
        }
    };

    for (int depth = 0; depth < spec.maxShots; ++depth) {
        // The pulls worth trying depend on the scene after the shots so far.
        std::vector<Vec2> pulls;
        {
            auto world = makeWorld();
            SimOptions o;
            o.scene = spec.scene;
            o.seconds = prefix.empty() ? 1.0 / 60.0 : prefixStart;
            o.positionInterval = 0.0;
            RunSimulation(*world, o, TimelineOf(prefix));
            pulls = CandidatePoints(*world, spec);
        }
        std::optional<std::pair<std::vector<ShotPlan>, SimResult>> bestPassing, bestProgress;
        double bestProgressValue = -1.0;
        int index = 0;
        for (double rt : spec.releaseTimes)
            for (Vec2 pull : pulls) {
                // Numbered before any skip, so workers with the same pulls agree on the split: of
                // 3 workers, worker 1 takes 1, 4, 7.
                const int mine = index++;
                if (depth == 0 && spec.workers > 1 && mine % spec.workers != spec.worker) continue;
                // The count spans all depths. The break leaves only the pull loop, but the test
                // stops later release times too.
                if (spec.maxCandidates > 0 && best.candidatesTried >= spec.maxCandidates) break;
                std::vector<ShotPlan> plan = prefix;
                plan.push_back(ShotPlan{prefixStart + rt, pull, spec.hold});
                SimResult r = run(plan);
                ++best.candidatesTried;
                if (spec.onCandidate) spec.onCandidate(plan, r);
                if (r.result == "pass") {
                    if (!bestPassing || Better(r, bestPassing->second)) bestPassing.emplace(plan, r);
                } else if (r.result == "none") {
                    const double p = progress(r);
                    // Strict, so the earliest of equals wins. With the default count, a run that
                    // cuts nothing scores 0 and still beats the initial -1.
                    if (p > bestProgressValue) {
                        bestProgressValue = p;
                        bestProgress.emplace(plan, r);
                    }
                }
            }
        if (bestPassing) {
            best.found = true;
            best.shots = bestPassing->first;
            best.result = bestPassing->second;
            return best;
        }
        if (!bestProgress) break;
        prefix = bestProgress->first;
        prefixStart = prefix.back().t;
        // Kept in case no pass follows: the caller then gets this partial sequence with found
        // still false.
        best.shots = prefix;
        best.result = bestProgress->second;
    }
    return best;
}

} // namespace rs
