/*
 * Turns a level number or its JSON into LevelFacts, plays a scene in fresh worlds, and gives the
 * geometry and timeline pieces from which shots and taps are built. PlayLevel and StartedLevel
 * each take a new world from the factory, so one run leaves no objects behind in the next one's
 * world. The aiming helpers instead take a world that is already started, because they read its
 * live objects, its gravity and the camera's mapping. Bad metadata is reported as a ContentError
 * that begins with the level's display name.
 */
#include "app/LevelChecks.h"

#include "app/CommandSupport.h"

#include "bow/Bow.h"
#include "boy/Boy.h"
#include "engine/core/Content.h"
#include "engine/core/Object.h"
#include "engine/core/World.h"
#include "engine/draw/Camera.h"
#include "engine/draw/Sprite.h"
#include "engine/draw/UI.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/services/PreferenceStore.h"
#include "hazards/MovingPlayer.h"
#include "rope/Rope.h"
#include "rules/Names.h"
#include "rules/ScoreCalculator.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <sstream>

namespace app::levels {

using namespace rs;

// The stream drops trailing zeros and keeps its default six significant digits: 3.14159 gives
// "3.14", 2.5 stays "2.5", and 12345.67 comes out as "12345.7".
std::string Fmt(double v) {
    std::ostringstream s;
    s << std::round(v * 100.0) / 100.0;
    return s.str();
}

namespace {

std::string LevelDisplay(int n) {
    return "content/levels/Level" + std::to_string(n) + ".json";
}

} // namespace

Json ReadLevelJson(int n) {
    const std::string display = LevelDisplay(n);
    Json j = rs::ReadJsonFile(LevelFile(n), display);
    // JSON that parses to an array or a bare number is refused here too, since LevelFactsOf looks
    // up its keys as in an object.
    if (!j.is_object()) throw ContentError(display + ": not valid JSON");
    return j;
}

bool PassesBest(const LevelFacts& level, const SimResult& r) {
    return r.result == "pass" && r.score >= level.bestScore;
}

std::optional<Check> CheckFromName(const std::string& name) {
    // Names are matched through CheckName, so a new check needs both a case there and an entry in
    // this list; without the entry its name yields nullopt.
    for (Check c : {Check::Solution, Check::Filler, Check::Robust, Check::Layout, Check::Distance,
                    Check::Shortcut, Check::Entry, Check::Thoughtless, Check::Timing, Check::Thoughtful})
        if (name == CheckName(c)) return c;
    return std::nullopt;
}

const char* CheckName(Check c) {
    switch (c) {
    case Check::Solution:
        return "solution";
    case Check::Filler:
        return "filler";
    case Check::Robust:
        return "robust";
    case Check::Layout:
        return "layout";
    case Check::Distance:
        return "distance";
    case Check::Shortcut:
        return "shortcut";
    case Check::Entry:
        return "entry";
    case Check::Thoughtless:
        return "thoughtless";
    case Check::Timing:
        return "timing";
    case Check::Thoughtful:
        return "thoughtful";
    }
    return "?";
}

LevelFacts ReadLevelFacts(int n) {
    const std::string display = LevelDisplay(n);
    return LevelFactsOf(n, ReadLevelJson(n), display);
}

// The rate command passes 0 as `n` for a player's own file and then replaces scene, arrows and
// bestScore, so those three hold only for numbered levels.
LevelFacts LevelFactsOf(int n, const Json& j, const std::string& display) {
    LevelFacts f;
    f.number = n;
    f.scene = "Level" + std::to_string(n);
    f.arrows = ScoreCalculator::BestScoreArrows(n);
    f.bestScore = ScoreCalculator::GetLevelScore(n, f.arrows);
    if (j.contains("meta") && j["meta"].is_object()) {
        const Json& m = j["meta"];
        if (m.contains("chapter")) {
            // The type is tested before the value is read, so a text or 2.0 gets this message
            // rather than a conversion error from the JSON library.
            if (!m["chapter"].is_number_integer() || m["chapter"].get<int>() < 1)
                throw ContentError(display + ": meta.chapter: expected a chapter number, 1 or more");
            f.chapter = m["chapter"].get<int>();
        }
        if (m.contains("opener")) {
            if (!m["opener"].is_boolean())
                throw ContentError(display + ": meta.opener: expected true or false");
            f.opener = m["opener"].get<bool>();
        }
        if (m.contains("thoughtful")) {
            if (!m["thoughtful"].is_boolean())
                throw ContentError(display + ": meta.thoughtful: expected true or false");
            f.thoughtful = m["thoughtful"].get<bool>();
        }
        if (m.contains("about")) {
            if (!m["about"].is_string())
                throw ContentError(display + ": meta.about: expected a line of text");
            f.about = m["about"].get<std::string>();
        }
        if (m.contains("hint")) {
            if (!m["hint"].is_string()) throw ContentError(display + ": meta.hint: expected a line of text");
            f.hint = m["hint"].get<std::string>();
        }
    }
    if (j.contains("solution")) f.solution = InputTimeline::Parse(j["solution"], display + ": solution");
    return f;
}

bool OpensChapter(const LevelFacts& level, const std::optional<LevelFacts>& previous) {
    // The test for a missing previous level must come first, as the next line dereferences it. Two
    // levels without a chapter both hold 0 and so count as the same chapter.
    if (level.opener || !previous) return true;
    return level.chapter != previous->chapter;
}

SimResult PlayLevel(const std::string& scene, const InputTimeline& timeline, double seconds,
                    const WorldFactory& makeWorld) {
    auto world = makeWorld();
    SimOptions o;
    o.scene = scene;
    o.seconds = seconds;
    o.stopAfterOutcome = 0.0;
    o.positionInterval = 0.0;
    try {
        return RunSimulation(*world, o, timeline);
    } catch (const SimError&) {
        // Only SimError becomes a default result; other exceptions reach the caller. StartedLevel
        // catches neither.
        return SimResult{};
    }
}

std::unique_ptr<World> StartedLevel(const std::string& scene, const WorldFactory& makeWorld) {
    auto world = makeWorld();
    SimOptions o;
    o.scene = scene;
    o.seconds = kFrame;
    o.positionInterval = 0.0;
    RunSimulation(*world, o);
    return world;
}

// The entries are indices into `timeline.events`, valid only while its order is unchanged. Press,
// shot, release at 0, 1, 2 gives {0, 2} and {1}.
std::vector<std::vector<std::size_t>> Releases(const InputTimeline& timeline) {
    std::vector<std::vector<std::size_t>> out;
    const auto& ev = timeline.events;
    for (std::size_t i = 0; i < ev.size(); ++i) {
        if (ev[i].kind == SimEvent::Kind::Shot) {
            out.push_back({i});
            continue;
        }
        if (ev[i].kind != SimEvent::Kind::Pointer || ev[i].pointer != SimEvent::PointerAction::Down) continue;
        // A tap is its press and the release that follows; they move together.
        std::vector<std::size_t> tap = {i};
        // Shots in between are skipped, but the first later pointer event ends the search; if it
        // is not a release, the tap holds its press alone.
        for (std::size_t j = i + 1; j < ev.size(); ++j)
            if (ev[j].kind == SimEvent::Kind::Pointer) {
                if (ev[j].pointer == SimEvent::PointerAction::Up) tap.push_back(j);
                break;
            }
        out.push_back(tap);
    }
    return out;
}

std::vector<Vec2> SticksInView(World& world) {
    std::vector<Vec2> out;
    const Camera::Mapping m = Camera::CurrentMapping();
    for (Object* o : world.AllObjects()) {
        if (!o->activeInHierarchy() || o->destroyPending() || o->tag != Tags::Stick) continue;
        out.push_back(Vec2(m.WorldToScreen(Vec3(Vec2(o->position()), 0))));
    }
    std::sort(out.begin(), out.end(), [](Vec2 a, Vec2 b) { return a.x < b.x; });
    return out;
}

std::optional<Vec2> AimThrough(World& world, Vec2 a, Vec2 b, float fastest) {
    Object* bow = world.FindWithTag(Tags::Bow);
    const float perPull = SpeedPerPull(world);
    if (!bow || perPull <= 0.0f) return std::nullopt;
    const Vec2 from(bow->position());
    const float g = -PhysicsWorld::Of(world).gravity().y;
    if (a.x > b.x) std::swap(a, b);
    const double x1 = a.x - from.x, y1 = a.y - from.y, x2 = b.x - from.x, y2 = b.y - from.y;
    // Both points must lie right of the bow and over 0.05 apart in x, which also keeps the
    // divisors below from being zero.
    if (x1 <= 0.0 || x2 <= x1 + 0.05 || g <= 0.0f) return std::nullopt;
    // y = s x - k x^2 through both points: s the launch slope, k = g / (2 vx^2).
    const double s = (y1 * x2 * x2 - y2 * x1 * x1) / (x1 * x2 * x2 - x2 * x1 * x1);
    const double k = (s * x1 - y1) / (x1 * x1);
    // Points in a straight line from the bow, or curving upward, fit no falling flight: (1, 1) and
    // (2, 2) give s = 1 and k = 0.
    if (k <= 0.0) return std::nullopt;
    const double vx = std::sqrt(g / (2.0 * k));
    const Vec2 v(static_cast<float>(vx), static_cast<float>(s * vx));
    if (glm::length(v) > fastest) return std::nullopt;
    // The launch velocity is (bow - pointer) times the speed per pull.
    return glm::round((from - v / perPull) * 10000.0f) / 10000.0f;
}

std::vector<SimEvent> TapEvents(double t, Vec2 at) {
    SimEvent down;
    down.kind = SimEvent::Kind::Pointer;
    down.pointer = SimEvent::PointerAction::Down;
    down.t = t;
    down.pos = at;
    // The copy keeps the release at the same kind and position as the press; only action and time
    // differ, so t = 1.5 releases at 1.6.
    SimEvent up = down;
    up.pointer = SimEvent::PointerAction::Up;
    up.t = t + 0.1;
    return {down, up};
}

Json GameNumbers(const std::string& scene, const WorldFactory& makeWorld) {
    auto world = StartedLevel(scene, makeWorld);
    Json out = {{"frame", kFrame}, {"settle", kSettle}, {"hold", ShotPlan{}.hold}};
    const Vec2 g = PhysicsWorld::Of(*world).gravity();
    out["gravity"] = {g.x, g.y};
    out["speed_per_pull"] = SpeedPerPull(*world);
    for (Object* o : world->AllObjects())
        for (auto& c : o->components()) {
            // The component is found by its registered type name and read through its saved
            // fields. Without one, "bow_force" is absent; with one that lacks the field, it is 0.
            if (!c->type() || c->type()->name != "Bow") continue;
            const Json f = SaveFields(c.get(), c->type()->fields);
            out["bow_force"] = f.value("force", 0.0f);
        }
    if (Object* bow = world->FindWithTag(Tags::Bow)) out["bow"] = {bow->position().x, bow->position().y};
    const Camera::Mapping m = Camera::CurrentMapping();
    const Vec3 o = m.WorldToScreen(Vec3(0, 0, 0));
    // One step along both axes at once gives both scales: an origin at (640, 360) and this point
    // at (712, 432) mean 72 pixels a unit each way.
    const Vec3 u = m.WorldToScreen(Vec3(1, 1, 0));
    out["screen_origin"] = {o.x, o.y};
    out["pixels_per_unit"] = {u.x - o.x, u.y - o.y};
    return out;
}

} // namespace app::levels
