/*
 * Searches for a list of shots and taps that passes a level, by playing candidates in simulated
 * worlds and keeping the best. The search goes one depth (one more shot) at a time: Advance
 * replays the chosen prefix in a setup world, reads the pulls and tap targets from it, and then
 * runs the candidates one after another. StartCandidate picks the next plan, FinishCandidate ranks
 * its result, and FinishDepth either ends the search or makes the best unfinished plan the next
 * prefix. That state lives in the Solver's members, so Advance can stop at a deadline and go on in
 * a later call. The free functions turn plans into timelines or level JSON and work out the pulls
 * to try.
 */
#include "engine/sim/Solve.h"

#include "engine/core/Content.h"
#include "engine/core/Object.h"
#include "engine/core/World.h"
#include "engine/core/WorldStaging.h"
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
        if (s.tap) {
            // A press and its release a few frames apart, as a finger taps.
            SimEvent down;
            down.kind = SimEvent::Kind::Pointer;
            down.t = s.t;
            down.pos = s.screen;
            down.pointer = SimEvent::PointerAction::Down;
            down.index = i++;
            SimEvent up = down;
            // 0.05 s is three frames at 1/60 s, so the press and the release fall in different
            // frames.
            up.t = s.t + 0.05;
            up.pointer = SimEvent::PointerAction::Up;
            up.index = i++;
            tl.events.push_back(down);
            tl.events.push_back(up);
            continue;
        }
        SimEvent e;
        e.kind = SimEvent::Kind::Shot;
        // Plans name the release; the timeline event starts the drag `hold` earlier.
        e.t = std::max(0.0, s.t - s.hold);
        // Measured from the clamped start, so that start plus hold is still the planned release:
        // with t 0.1 and hold 0.25 the drag starts at 0 and lasts 0.1 s.
        e.hold = static_cast<float>(s.t - e.t);
        e.point = s.point;
        e.index = i++;
        tl.events.push_back(e);
    }
    // A tap planned between a shot's press and its release waits for the release.
    std::stable_sort(tl.events.begin(), tl.events.end(),
                     [](const SimEvent& a, const SimEvent& b) { return a.t < b.t; });
    return tl;
}

// Writes a plan as timeline events for a file. A shot keeps its release time as "t", while a tap
// goes through TimelineOf so that the written press and release are the ones the search played.
Json SolutionEvents(const std::vector<ShotPlan>& shots) {
    // Rounding as a double drops the float's tail: 0.1f widens to 0.10000000149 and is written as
    // 0.1. Four decimals match the rounding in CandidatePoints, one decimal for pixels matches
    // TapTargets.
    auto wu = [](float v) { return std::round(static_cast<double>(v) * 10000.0) / 10000.0; };
    auto px = [](float v) { return std::round(static_cast<double>(v) * 10.0) / 10.0; };
    Json events = Json::array();
    for (const ShotPlan& s : shots) {
        if (!s.tap) {
            events.push_back({{"t", s.t}, {"shot", {wu(s.point.x), wu(s.point.y)}}, {"hold", s.hold}});
            continue;
        }
        for (const SimEvent& e : TimelineOf({s}).events)
            events.push_back({{"t", std::round(e.t * 10000.0) / 10000.0},
                              {"pointer", e.pointer == SimEvent::PointerAction::Down ? "down" : "up"},
                              {"pos", {px(e.pos.x), px(e.pos.y)}}});
    }
    return events;
}

int ArrowsOf(const std::vector<ShotPlan>& shots) {
    return static_cast<int>(
        std::count_if(shots.begin(), shots.end(), [](const ShotPlan& s) { return !s.tap; }));
}

// Solves the projectile equation for each pull length in a frame turned so that gravity points
// down, then turns each launch direction back and reverses it into a pull. Lengths that cannot
// reach the target add nothing, so the result may be empty.
std::vector<Vec2> AimPulls(Vec2 from, Vec2 to, Vec2 gravity, float speedPerPull,
                           const std::vector<float>& pullLengths) {
    std::vector<Vec2> out;
    if (speedPerPull <= 0.0f) return out;
    // Work in a frame where gravity points straight down with magnitude g.
    const float g = glm::length(gravity);
    const Vec2 down = g > 0 ? gravity / g : Vec2(0, -1);
    // For the usual gravity, down is (0, -1) and side is (1, 0), so x and y keep their normal
    // meaning.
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
        // Without gravity the path is a straight line; a target exactly at the start has no
        // direction and gives no pull.
        if (g <= 0.0f) {
            if (glm::length(d) > 0) dirs.push_back(Vec2(x, y) / glm::length(d));
        } else {
            const float v2 = v * v;
            const float ax = std::fabs(x);
            // The launch angle satisfies tan a = (v² ± sqrt(disc)) / (g·ax). With g 10, v 10, ax 8
            // and y 0, disc is 10000 - 6400 = 3600, so r is 60 and the tangents are 40/80 = 0.5
            // (flat) and 160/80 = 2 (lofted).
            const float disc = v2 * v2 - g * (g * ax * ax + 2.0f * y * v2);
            if (disc < 0) continue; // out of reach at this speed
            const float r = std::sqrt(disc);
            const float sx = x < 0 ? -1.0f : 1.0f;
            // Straight above, both solutions are the same vertical launch, so it is added once;
            // disc has already ruled out a target too high for this speed. One straight below gets
            // no pull.
            if (ax < 1e-6f) {
                if (y > 0) dirs.emplace_back(0.0f, 1.0f);
            } else {
                // The first value can be negative for a target below the start; atan2 then gives a
                // downward launch, as g * ax is positive here.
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

// Returns release points in world coordinates (bow position plus pull), aimed ones first and then
// the grid. StartCandidate numbers candidates by this order, so parallel workers must all get the
// same list. Without a bow the list is empty, which ends the search.
std::vector<Vec2> CandidatePoints(World& world, const SolveSpec& spec) {
    std::vector<Vec2> points;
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
            // Targets that earlier shots have already removed or switched off get no aimed pulls.
            if (o->tag != spec.targetTag || !o->activeInHierarchy() || o->destroyPending()) continue;
            for (Vec2 p : AimPulls(from, Vec2(o->position()), PhysicsWorld::Of(world).gravity(),
                                   spec.speedPerPull, spec.aimPullLengths))
                add(p);
        }
    }
    // Grid lengths are screen pixels, so wpp turns them into world units; angle 0 points right and
    // 90 up.
    for (float a : spec.gridAngles)
        for (float len : spec.gridLengths)
            add(Vec2(std::cos(a * kDeg2Rad), std::sin(a * kDeg2Rad)) * len * wpp);
    return points;
}

namespace {
/// The things with `tag` in `world` as a tap would find them: where they stand, in the world
/// and on the screen.
std::vector<std::pair<Vec2, Vec2>> TapTargets(World& world, const std::string& tag) {
    std::vector<std::pair<Vec2, Vec2>> out;
    if (tag.empty()) return out;
    // The screen is the one of `world`'s camera.
    World::KeepCurrent keep;
    // Must come before the mapping is read, since CurrentMapping takes no world as an argument.
    CurrentWorldOfThread() = &world;
    const Camera::Mapping m = Camera::CurrentMapping();
    for (Object* o : world.AllObjects()) {
        if (o->tag != tag || !o->activeInHierarchy() || o->destroyPending()) continue;
        const Vec2 at(o->position());
        const Vec2 screen(m.WorldToScreen(Vec3(at, 0.0f)));
        // Tenths of a pixel, the precision SolutionEvents writes, so a saved tap lands where the
        // tried one did.
        out.emplace_back(at, glm::round(screen * 10.0f) / 10.0f);
    }
    return out;
}

double RopeCuts(const SimResult& r) {
    return static_cast<double>(r.EventsOfType("rope_cut").size());
}

// A pass beats anything else, then the higher score wins, then fewer arrows. Equal results give
// false, so the candidate found first keeps its place.
bool Better(const SimResult& a, const SimResult& b) {
    if ((a.result == "pass") != (b.result == "pass")) return a.result == "pass";
    if (a.score != b.score) return a.score > b.score;
    return a.shots < b.shots;
}
} // namespace

SolveOutcome Solve(const SolveSpec& spec, const WorldFactory& makeWorld) {
    Solver solver(spec, makeWorld);
    solver.Advance();
    return solver.Outcome();
}

Solver::Solver(SolveSpec spec, WorldFactory makeWorld)
    : spec_(std::move(spec)), makeWorld_(std::move(makeWorld)),
      progress_(spec_.progress ? spec_.progress : RopeCuts) {
    // With no shots allowed the search is over before it starts, and Advance returns true without
    // making a world.
    if (spec_.maxShots <= 0) done_ = true;
}

Solver::~Solver() {
    // The runs go before their worlds.
    run_.reset();
    setupRun_.reset();
}

// Share of the search done, each depth weighing the same: with maxShots 2, depth 1 and 5 of 20
// candidates started, it is (1 + 0.25) / 2 = 0.625. Tap plans do not move it, and an early pass
// jumps it to 1.
double Solver::Searched() const {
    if (done_) return 1.0;
    const std::size_t count = spec_.releaseTimes.size() * pulls_.size();
    const double inDepth = count ? static_cast<double>(next_) / static_cast<double>(count) : 0.0;
    return std::clamp((depth_ + inDepth) / std::max(1, spec_.maxShots), 0.0, 1.0);
}

void Solver::BeginDepth() {
    // The pulls worth trying depend on the scene after the shots so far.
    setupWorld_ = makeWorld_();
    SimOptions o;
    o.scene = spec_.scene;
    // The prefix is played up to its last move, where the next shot's time starts to count. With
    // no prefix a single frame is enough to read the scene.
    o.seconds = prefix_.empty() ? 1.0 / 60.0 : prefixStart_;
    o.positionInterval = 0.0;
    setupRun_ = std::make_unique<SimulationRun>(*setupWorld_, o, TimelineOf(prefix_));
    next_ = 0;
    pulls_.clear();
    tapTargets_.clear();
    tapBases_.clear();
    tapPlans_.clear();
    nextTap_ = 0;
    tapsPlanned_ = false;
    bestPassing_.reset();
    bestProgress_.reset();
    // Below zero, so that a run with no progress at all can still become the prefix.
    bestProgressValue_ = -1.0;
}

// Starts the next candidate's run and returns true, or returns false when this depth has none
// left. Shots come first, then the tap plans built from the best of them.
bool Solver::StartCandidate() {
    const std::size_t count = spec_.releaseTimes.size() * pulls_.size();
    for (;;) {
        // candidatesTried counts across depths, so once the limit is reached a further depth would
        // end without running anything.
        if (spec_.maxCandidates > 0 && best_.candidatesTried >= spec_.maxCandidates) {
            EndDepthCandidates();
            return false;
        }
        if (next_ < count) {
            const std::size_t mine = next_++;
            // Only the first depth is shared out: with 3 workers, worker 1 takes candidates 1, 4,
            // 7 and so on. Later depths build on each worker's own prefix, so each worker tries
            // all of them.
            if (depth_ == 0 && spec_.workers > 1 &&
                static_cast<int>(mine % static_cast<std::size_t>(spec_.workers)) != spec_.worker)
                continue;
            plan_ = prefix_;
            // Pulls change fastest: with 4 pulls, candidate 6 uses release time 1 and pull 2.
            // Release times count from the prefix's last move.
            plan_.push_back(ShotPlan{prefixStart_ + spec_.releaseTimes[mine / pulls_.size()],
                                     pulls_[mine % pulls_.size()], spec_.hold});
        } else {
            // The shots of this depth are done: then their most promising ones with taps.
            if (!tapsPlanned_) PlanTaps();
            if (nextTap_ >= tapPlans_.size()) return false;
            plan_ = tapPlans_[nextTap_++];
        }
        world_ = makeWorld_();
        SimOptions o;
        o.scene = spec_.scene;
        double last = 0.0;
        // The latest move need not be the last in the plan, since a tap can be planned on either
        // side of a shot.
        for (const ShotPlan& move : plan_)
            last = std::max(last, move.t);
        o.seconds = last + spec_.settleSeconds;
        o.stopAfterOutcome = 0.0;
        o.positionInterval = 0.0;
        try {
            run_ = std::make_unique<SimulationRun>(*world_, o, TimelineOf(plan_));
        } catch (const SimError&) {
            // A candidate the timeline cannot play counts as a run where nothing happened.
            FinishCandidate(SimResult{});
            continue;
        }
        return true;
    }
}

// Moves both cursors to their ends, so the next StartCandidate returns false. Setting tapsPlanned_
// keeps PlanTaps from filling the list again.
void Solver::EndDepthCandidates() {
    next_ = spec_.releaseTimes.size() * pulls_.size();
    tapsPlanned_ = true;
    nextTap_ = tapPlans_.size();
}

// Keeps the best non-passing shot plans of this depth, best first and at most spec_.tapBases of
// them, for PlanTaps to extend. Runs that already include this depth's taps are turned away by
// tapsPlanned_.
void Solver::NoteTapBase(const SimResult& r, double progress) {
    if (tapTargets_.empty() || spec_.tapBases <= 0 || tapsPlanned_) return;
    // A run still going beats a lost one of the same progress: the tap may be what it lacks.
    const double key = progress + (r.result == "none" ? 0.5 : 0.0);
    // Finds the first strictly worse entry, so equal keys stay in the order they were found. With
    // whole-number progress the half point only breaks ties: 2 cuts and still going (2.5) beats 2
    // and lost (2.0), but not 3 and lost (3.0).
    auto at = std::find_if(tapBases_.begin(), tapBases_.end(), [&](const auto& b) { return b.second < key; });
    if (at == tapBases_.end() && tapBases_.size() >= static_cast<std::size_t>(spec_.tapBases)) return;
    tapBases_.emplace(at, plan_, key);
    if (tapBases_.size() > static_cast<std::size_t>(spec_.tapBases)) tapBases_.pop_back();
}

// Gives every base and target one plan with the tap before the shot and one for each of tapTimes
// after it: 2 bases, 3 targets and 2 times make 2 * 3 * (1 + 2) = 18 plans.
void Solver::PlanTaps() {
    tapsPlanned_ = true;
    tapPlans_.clear();
    nextTap_ = 0;
    for (const auto& [base, key] : tapBases_) {
        // StartCandidate appends this depth's shot last, and bases are noted only before taps are
        // planned, so back() is that shot.
        const ShotPlan& shot = base.back();
        for (const auto& [at, screen] : tapTargets_) {
            ShotPlan tap{std::round((prefixStart_ + 0.1) * 10000.0) / 10000.0, at, 0.0f, true, screen};
            // Before the shot: the press of its drag comes later than this.
            std::vector<ShotPlan> before = base;
            // Inserted just ahead of the last entry, so the prefix stays in front and the shot
            // remains back(), whose time FinishDepth reads.
            before.insert(before.end() - 1, tap);
            tapPlans_.push_back(std::move(before));
            for (double after : spec_.tapTimes) {
                tap.t = std::round((shot.t + after) * 10000.0) / 10000.0;
                std::vector<ShotPlan> plan = base;
                plan.push_back(tap);
                tapPlans_.push_back(std::move(plan));
            }
        }
    }
}

// Drops the run before the world it refers to, then counts and ranks the result. plan_ must still
// be the plan that was played. The progress function can be called several times for one result,
// so it should depend on nothing else.
void Solver::FinishCandidate(const SimResult& r) {
    run_.reset();
    world_.reset();
    ++best_.candidatesTried;
    if (spec_.onCandidate) spec_.onCandidate(plan_, r);
    if (r.result == "pass") {
        if (!bestPassing_ || Better(r, bestPassing_->second)) bestPassing_.emplace(plan_, r);
        if (spec_.firstPass) EndDepthCandidates();
    } else {
        NoteTapBase(r, progress_(r));
    }
    // Only a run without an outcome can be extended by another shot; a failed one has already
    // ended its level.
    if (r.result == "none") {
        const double p = progress_(r);
        if (p > bestProgressValue_) {
            bestProgressValue_ = p;
            bestProgress_.emplace(plan_, r);
        }
    }
    // Unlike bestProgress_, this also takes failed runs and is not reset by BeginDepth, so it
    // holds the best non-passing try of the whole search.
    if (r.result != "pass") {
        const double p = progress_(r);
        if (p > bestTryProgress_) {
            bestTryProgress_ = p;
            bestTry_ = r;
            bestTryShots_ = plan_;
        }
    }
}

void Solver::FinishDepth() {
    if (bestPassing_) {
        best_.found = true;
        best_.shots = bestPassing_->first;
        best_.result = bestPassing_->second;
        done_ = true;
        return;
    }
    // With nothing to build on or no shot left, the search ends with found unset, and the most
    // promising plan, if there is one, is still reported.
    if (!bestProgress_ || depth_ + 1 >= spec_.maxShots) {
        if (bestProgress_) {
            best_.shots = bestProgress_->first;
            best_.result = bestProgress_->second;
        }
        done_ = true;
        return;
    }
    // The search is greedy: just this one plan is carried on, and its other candidates are not
    // revisited.
    prefix_ = bestProgress_->first;
    prefixStart_ = prefix_.back().t;
    best_.shots = prefix_;
    best_.result = bestProgress_->second;
    ++depth_;
}

// Works until the search is over (true) or the time is up (false); a later call picks up the same
// setup run or candidate.
bool Solver::Advance(Clock::time_point until) {
    const bool timed = until != Clock::time_point::max();
    bool worked = false;
    // A new world and its scene cost more than a frame: one is made only when the last one's
    // cost still fits before `until`, or when nothing else was done in this call.
    auto startFits = [&] { return !timed || !worked || Clock::now() + startCost_ <= until; };
    auto timeStart = [&](auto&& start) {
        const auto before = timed ? Clock::now() : Clock::time_point{};
        const auto out = start();
        if (timed) startCost_ = Clock::now() - before;
        worked = true;
        return out;
    };
    while (!done_) {
        // No setup run, no pulls and no candidate means that no depth is under way.
        if (!setupRun_ && pulls_.empty() && !run_) {
            if (!startFits()) return false;
            timeStart([&] {
                BeginDepth();
                return true;
            });
        }
        if (setupRun_) {
            if (!setupRun_->Advance(until)) return false;
            worked = true;
            // Both lists are read while the setup world still stands after the prefix; it is
            // released just below.
            pulls_ = CandidatePoints(*setupWorld_, spec_);
            tapTargets_ = TapTargets(*setupWorld_, spec_.tapTag);
            setupRun_.reset();
            setupWorld_.reset();
            // BeginDepth has cleared the best plans, so FinishDepth ends the search here and best_
            // keeps the prefix reached so far.
            if (pulls_.empty()) {
                FinishDepth();
                continue;
            }
        }
        if (!run_) {
            if (!startFits()) return false;
            if (!timeStart([&] { return StartCandidate(); })) {
                FinishDepth();
                // Empty pulls are what makes the loop begin the next depth; the old ones belong to
                // the scene before the new prefix.
                pulls_.clear();
                continue;
            }
        }
        bool over = false;
        try {
            over = run_->Advance(until);
        } catch (const SimError&) {
            // An event that turns out unusable in the middle of a run makes the whole candidate
            // count as an empty result, whatever it had achieved.
            FinishCandidate(SimResult{});
            continue;
        }
        worked = true;
        if (!over) return false;
        // A copy, because FinishCandidate destroys run_, and the result inside it, before reading
        // its argument.
        FinishCandidate(SimResult(run_->Result()));
        if (timed && Clock::now() >= until) return done_;
    }
    return true;
}

} // namespace rs
