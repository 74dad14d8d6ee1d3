// Shortcut: one arrow must not pass a level whose scale asks for two or three. One arrow does
// the work of several when its flight crosses more than one rope, and when it comes at the one
// moment what moves in the level (a gunman on his beat, a carrier, a board) is out of the way:
// so every aim is tried through each rope and through every two ropes at once, and in a level
// where something moves, the aims are released at every few frames of the first seconds.
#include "app/LevelChecks.h"

#include "engine/core/Object.h"
#include "engine/core/World.h"
#include "engine/sim/Run.h"

#include <algorithm>
#include <cmath>
#include <map>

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

/// The ropes a run cut, in order, as one key.
std::string CutKey(const SimResult& r) {
    std::string key;
    for (const Json& e : r.EventsOfType("rope_cut"))
        key += ";" + e.value("rope", std::string("?"));
    return key.empty() ? key : key + ";";
}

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

Scan ScanOneArrow(const LevelFacts& level, const WorldFactory& makeWorld, bool sweep) {
    Scan scan;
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
        const SimResult r = PlayLevel(level.scene, TimelineOf({s}), s.t + kSettle, makeWorld);
        ++(swept ? scan.sweptTries : scan.tried);
        if (r.result == "pass") (swept ? scan.sweptPasses : scan.passes).push_back(s);
        return r;
    };
    // Each aim once, early, and where something moves a little later too.
    const bool moves = SomethingMoves(level.scene, makeWorld);
    std::map<std::string, std::vector<Vec2>> byCut;
    for (Vec2 p : aims) {
        const std::string key = CutKey(play({0.5, p, 0.25f}, false));
        if (!key.empty()) byCut[key].push_back(p);
        if (moves)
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
        // Spread over the aims of this way: the first, the middle, the last.
        std::vector<Vec2> swept;
        for (std::size_t k = 0; k < kSweptPerCut && k < ps.size(); ++k)
            swept.push_back(ps[ps.size() == 1 ? 0 : k * (ps.size() - 1) / (kSweptPerCut - 1)]);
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
