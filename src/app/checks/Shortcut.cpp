// Shortcut: one arrow must not pass a level whose scale asks for two or three. One arrow does
// the work of several when its flight crosses more than one rope, and when it comes at the one
// moment what moves in the level (a gunman on his beat, a carrier, a board) is out of the way:
// so every aim is tried through each rope and through every two ropes at once, and in a level
// where something moves, the aims are released at every few frames of the first seconds. A
// level where an enemy dies with no arrow shot gives one arrow the whole level.
#include "app/LevelChecks.h"

#include "engine/core/Object.h"
#include "engine/core/World.h"
#include "engine/sim/Run.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace app::levels {

using namespace rs;

namespace {

/// Release times of the sweep in a level where something moves.
constexpr double kSweepFrom = 0.3, kSweepTo = 6.3, kSweepStep = 0.2;
/// Aims swept for each way of cutting ropes (the same ropes in the same order).
constexpr std::size_t kSweptPerCut = 3;

/// Where every object stands, by name.
std::map<std::string, Vec2> Positions(World& world) {
    std::map<std::string, Vec2> out;
    for (Object* o : world.AllObjects())
        if (o->activeInHierarchy() && !o->destroyPending() && !o->parent())
            out[o->name] = Vec2(o->position());
    return out;
}

/// Whether anything in the level moves while it is left alone (a patrol, a carrier, a board).
bool SomethingMoves(const std::string& scene, const WorldFactory& makeWorld) {
    auto world = makeWorld();
    SimOptions o;
    o.scene = scene;
    o.seconds = 0.5;
    o.positionInterval = 0.0;
    RunSimulation(*world, o);
    const auto first = Positions(*world);
    InputFrame idle;
    for (int frame = 0; frame < 240; ++frame) {
        world->Frame(idle);
        if (frame % 20 != 19) continue;
        for (auto& [name, at] : Positions(*world)) {
            const auto was = first.find(name);
            if (was != first.end() && glm::distance(was->second, at) > 0.05f) return true;
        }
    }
    return false;
}

/// How long a level is watched left alone for an enemy that dies without a shot.
constexpr double kLeftAlone = 20.0;

/// The first enemy that dies with no arrow shot, and when: a saw hanging into a patrol's way,
/// a spring that throws a bear onto spikes. One arrow for the boy, let go once that has
/// happened, then does the work the level's scale asks a second arrow for.
std::optional<Json> DiesLeftAlone(const std::string& scene, const WorldFactory& makeWorld) {
    const SimResult r = PlayLevel(scene, InputTimeline{}, kLeftAlone, makeWorld);
    const std::vector<Json> dead = r.EventsOfType("enemy_dead");
    if (dead.empty()) return std::nullopt;
    return dead.front();
}

/// The ropes a run cut, in order, as one key.
std::string CutKey(const SimResult& r) {
    std::string key;
    for (const Json& e : r.EventsOfType("rope_cut")) {
        // Appended in steps: GCC 12's -O3 sees an overlapping copy in `";" + std::string` where
        // there is none, and warnings are errors.
        key += ';';
        key += e.value("rope", std::string("?"));
    }
    return key.empty() ? key : key + ";";
}

/// Seconds from a run's first rope cut to its last.
double CutSpan(const SimResult& r) {
    const std::vector<Json> cuts = r.EventsOfType("rope_cut");
    if (cuts.size() < 2) return 0.0;
    return cuts.back().value("t", 0.0) - cuts.front().value("t", 0.0);
}

/// One aim of the scan: the pull point, and the seconds between the first and the last rope
/// its flight cut when let go early.
struct Aimed {
    Vec2 point;
    double span = 0.0;
};

/// What the one-arrow scan of a level met.
struct Scan {
    std::size_t aims = 0;
    int tried = 0;
    std::vector<ShotPlan> passes;
    int sweptTries = 0;
    std::vector<ShotPlan> sweptPasses;
    int doubleCuts = 0;
    std::string doubleCut; // the ropes of one such flight, in the order it cuts them
};

/// The taps on sticks of a level's stored solution, each timed from the start of its last shot:
/// taps cost no arrow, so one arrow against a level with a stick across the way comes with the
/// taps that clear it, as long after the arrow as the solution has them after its own.
std::vector<SimEvent> TapsAfterLastShot(const LevelFacts& level) {
    std::vector<SimEvent> taps;
    if (!level.solution) return taps;
    double lastShot = 0.0;
    for (const SimEvent& e : level.solution->events)
        if (e.kind == SimEvent::Kind::Shot) lastShot = std::max(lastShot, e.t);
    for (const SimEvent& e : level.solution->events)
        if (e.kind == SimEvent::Kind::Pointer) {
            SimEvent tap = e;
            tap.t -= lastShot;
            taps.push_back(tap);
        }
    return taps;
}

/// One arrow, and the level's taps timed from it.
InputTimeline WithTaps(const ShotPlan& s, const std::vector<SimEvent>& taps) {
    InputTimeline tl = TimelineOf({s});
    if (taps.empty()) return tl;
    const double from = tl.events.front().t;
    for (SimEvent tap : taps) {
        tap.t = std::max(kFrame, from + tap.t);
        tl.events.push_back(tap);
    }
    std::stable_sort(tl.events.begin(), tl.events.end(),
                     [](const SimEvent& a, const SimEvent& b) { return a.t < b.t; });
    return tl;
}

Scan ScanOneArrow(const LevelFacts& level, const WorldFactory& makeWorld, bool sweep) {
    Scan scan;
    const std::vector<SimEvent> taps = TapsAfterLastShot(level);
    std::vector<Vec2> aims;
    std::vector<std::string> boyRopes;
    {
        auto world = StartedLevel(level.scene, makeWorld);
        const std::vector<RopeSight> ropes = RopesInView(*world);
        for (auto& r : ropes)
            if (r.holdsBoy) boyRopes.push_back(r.name);
        auto along = [](const RopeSight& r, float f) { return r.hook + (r.end - r.hook) * f; };
        for (auto& rope : ropes)
            for (float f : {0.1f, 0.3f, 0.5f, 0.7f, 0.85f})
                for (int speed = 11; speed <= 22; ++speed)
                    for (bool lofted : {false, true})
                        if (auto p = AimPoint(*world, along(rope, f), static_cast<float>(speed), lofted))
                            aims.push_back(*p);
        for (std::size_t i = 0; i < ropes.size(); ++i)
            for (std::size_t j = i + 1; j < ropes.size(); ++j)
                for (float fa : {0.2f, 0.5f, 0.8f})
                    for (float fb : {0.2f, 0.5f, 0.8f})
                        if (auto p = AimThrough(*world, along(ropes[i], fa), along(ropes[j], fb)))
                            aims.push_back(*p);
    }
    scan.aims = aims.size();
    auto play = [&](const ShotPlan& s, bool swept) {
        const InputTimeline tl = WithTaps(s, taps);
        const SimResult r = PlayLevel(level.scene, tl, std::max(s.t, tl.EndTime()) + kSettle, makeWorld);
        ++(swept ? scan.sweptTries : scan.tried);
        if (r.result == "pass") (swept ? scan.sweptPasses : scan.passes).push_back(s);
        return r;
    };
    // Each aim once, early, and where something moves a little later too (the sweep has its
    // own later moments).
    const bool moves = SomethingMoves(level.scene, makeWorld);
    std::map<std::string, std::vector<Aimed>> byCut;
    for (Vec2 p : aims) {
        const SimResult early = play({0.5, p, 0.25f}, false);
        const std::string key = CutKey(early);
        if (!key.empty()) byCut[key].push_back({p, CutSpan(early)});
        if (moves && !sweep)
            for (double t : {1.7, 2.9})
                play({t, p, 0.25f}, false);
    }
    auto freesHim = [&](const std::string& key) {
        for (auto& r : boyRopes)
            if (key.find(";" + r + ";") == std::string::npos) return false;
        return !boyRopes.empty();
    };
    // A flight that cuts another rope before it frees the boy does two arrows' work: only the
    // moment it is let go stands between it and a pass, and that moment may be a single frame
    // and a hair of aim that no scan meets. Such flights are counted for the level tools.
    auto cutsFirst = [&](const std::string& key) {
        std::size_t last = 0;
        for (auto& r : boyRopes)
            last = std::max(last, key.find(";" + r + ";"));
        for (std::size_t at = 0; at < last; at = key.find(';', at + 1)) {
            const std::string rope = key.substr(at + 1, key.find(';', at + 1) - at - 1);
            if (std::find(boyRopes.begin(), boyRopes.end(), rope) == boyRopes.end()) return true;
        }
        return false;
    };
    for (auto& [key, ps] : byCut)
        if (freesHim(key) && cutsFirst(key)) {
            scan.doubleCuts += static_cast<int>(ps.size());
            if (scan.doubleCut.empty()) scan.doubleCut = key.substr(1, key.size() - 2);
        }
    std::replace(scan.doubleCut.begin(), scan.doubleCut.end(), ';', ' ');
    if (!sweep || !moves) return scan;
    for (auto& [key, ps] : byCut) {
        // One arrow that leaves the boy hanging cannot pass at any time.
        if (!freesHim(key)) continue;
        // Spread over the time this way's flights take from their first cut to their last:
        // the quickest, the middle one, the slowest. What one arrow frees first (a saw) has
        // that long to do its work before the boy falls, and the moment it is let go decides
        // the rest.
        std::vector<Aimed> bySpan = ps;
        std::stable_sort(bySpan.begin(), bySpan.end(),
                         [](const Aimed& a, const Aimed& b) { return a.span < b.span; });
        std::vector<Vec2> swept;
        for (std::size_t k = 0; k < kSweptPerCut && k < bySpan.size(); ++k)
            swept.push_back(
                bySpan[bySpan.size() == 1 ? 0 : k * (bySpan.size() - 1) / (kSweptPerCut - 1)].point);
        swept.erase(std::unique(swept.begin(), swept.end()), swept.end());
        for (Vec2 p : swept)
            for (double t = kSweepFrom; t <= kSweepTo + 1e-9; t += kSweepStep)
                play({std::round(t * 100.0) / 100.0, p, 0.25f}, true);
    }
    return scan;
}

void AddPassRows(const char* what, const std::vector<ShotPlan>& passes, Rows* rows) {
    if (!rows) return;
    for (const ShotPlan& s : passes)
        rows->push_back({what, Fmt(s.t), std::to_string(s.point.x), std::to_string(s.point.y)});
}

std::string PassLine(const LevelFacts& level, const char* check, const std::vector<ShotPlan>& passes,
                     int tried) {
    const ShotPlan& e = passes.front();
    return level.scene + ": " + check + ": " + std::to_string(passes.size()) + " of " +
           std::to_string(tried) + " single arrows pass it (e.g. released at " + Fmt(e.t) + " s towards [" +
           Fmt(e.point.x) + ", " + Fmt(e.point.y) + "]), where its scale asks for " +
           std::to_string(level.arrows);
}

} // namespace

std::vector<std::string> CheckShortcut(const LevelFacts& level, const WorldFactory& makeWorld, Rows* rows) {
    std::vector<std::string> failures;
    if (level.arrows < 2) return failures;
    if (const auto dead = DiesLeftAlone(level.scene, makeWorld)) {
        const std::string who = dead->value("name", std::string("an enemy"));
        const double t = dead->value("t", 0.0);
        if (rows) rows->push_back({"dies-alone", who, Fmt(t)});
        failures.push_back(level.scene + ": shortcut: " + who + " dies at " + Fmt(t) +
                           " s with no arrow shot (killed by " + dead->value("cause", std::string("?")) +
                           "), so one arrow at the boy's rope after that does the work of " +
                           std::to_string(level.arrows));
    }
    const Scan scan = ScanOneArrow(level, makeWorld, false);
    AddPassRows("pass", scan.passes, rows);
    if (!scan.passes.empty()) failures.push_back(PassLine(level, "shortcut", scan.passes, scan.tried));
    // Reported, not failed: the three-arrow layouts lean on the saws' timing for just this.
    if (scan.doubleCuts > 0 && rows)
        rows->push_back(
            {"double-cut", std::to_string(scan.doubleCuts), std::to_string(scan.aims), scan.doubleCut});
    return failures;
}

std::vector<std::string> CheckTiming(const LevelFacts& level, const WorldFactory& makeWorld, Rows* rows) {
    std::vector<std::string> failures;
    if (level.arrows < 2) return failures;
    const Scan scan = ScanOneArrow(level, makeWorld, true);
    AddPassRows("pass", scan.passes, rows);
    AddPassRows("timed-pass", scan.sweptPasses, rows);
    if (rows)
        rows->push_back({"swept", std::to_string(scan.sweptTries), std::to_string(scan.sweptPasses.size())});
    if (!scan.sweptPasses.empty())
        failures.push_back(PassLine(level, "timing", scan.sweptPasses, scan.sweptTries));
    return failures;
}

} // namespace app::levels
