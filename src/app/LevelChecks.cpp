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
#include "engine/sim/Click.h"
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

namespace {

std::string Fmt(double v) {
    std::ostringstream s;
    s << std::round(v * 100.0) / 100.0;
    return s.str();
}

/// A level file through the content reader (its size, depth and parse limits), as an object.
Json ReadLevelJson(const std::filesystem::path& file, const std::string& display) {
    Json j = rs::ReadJsonFile(file, display);
    if (!j.is_object()) throw ContentError(display + ": not valid JSON");
    return j;
}

std::string LevelDisplay(int n) {
    return "content/levels/Level" + std::to_string(n) + ".json";
}

bool PassesBest(const LevelFacts& level, const SimResult& r) {
    return r.result == "pass" && r.score >= level.bestScore;
}

} // namespace

std::optional<Check> CheckFromName(const std::string& name) {
    for (Check c : {Check::Solution, Check::Filler, Check::Robust, Check::Layout, Check::Distance,
                    Check::Shortcut, Check::Entry})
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
    }
    return "?";
}

LevelFacts ReadLevelFacts(int n) {
    const std::string display = LevelDisplay(n);
    return LevelFactsOf(n, ReadLevelJson(LevelFile(n), display), display);
}

LevelFacts LevelFactsOf(int n, const Json& j, const std::string& display) {
    LevelFacts f;
    f.number = n;
    f.scene = "Level" + std::to_string(n);
    f.arrows = ScoreCalculator::BestScoreArrows(n);
    f.bestScore = ScoreCalculator::GetLevelScore(n, f.arrows);
    if (j.contains("meta") && j["meta"].is_object()) {
        const Json& m = j["meta"];
        if (m.contains("chapter")) {
            if (!m["chapter"].is_number_integer() || m["chapter"].get<int>() < 1)
                throw ContentError(display + ": meta.chapter: expected a chapter number, 1 or more");
            f.chapter = m["chapter"].get<int>();
        }
        if (m.contains("opener")) {
            if (!m["opener"].is_boolean())
                throw ContentError(display + ": meta.opener: expected true or false");
            f.opener = m["opener"].get<bool>();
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
    if (level.opener || !previous) return true;
    return level.chapter != previous->chapter;
}

float SpeedPerPull(World& world) {
    for (Object* o : world.AllObjects())
        for (auto& c : o->components()) {
            if (!c->type() || c->type()->name != "Bow") continue;
            const Json f = SaveFields(c.get(), c->type()->fields);
            const float force = f.value("force", 0.0f);
            float mass = 1.0f;
            if (f.contains("arrow") && f["arrow"].is_string()) {
                try {
                    mass = ArrowMass(world.scenes().GetTemplate(f["arrow"].get<std::string>()));
                } catch (const ContentError&) {
                }
            }
            return mass > 0 ? force / mass : 0.0f;
        }
    return 0.0f;
}

std::vector<RopeSight> RopesInView(World& world) {
    std::vector<RopeSight> out;
    for (Object* o : world.AllObjects()) {
        if (!o->activeInHierarchy() || o->destroyPending()) continue;
        Rope* rope = o->GetComponent<Rope>();
        if (!rope) continue;
        std::vector<Object*> links;
        for (Object* c : o->children())
            if (c->tag == Tags::Link && !c->destroyPending()) links.push_back(c);
        if (links.empty()) continue; // already cut
        RopeSight s;
        s.name = o->name;
        s.hook = rope->hook ? Vec2(rope->hook->position()) : Vec2(o->position());
        s.end = rope->boy ? Vec2(rope->boy->object().position()) : Vec2(links.back()->position());
        // The second link from the top: near the hook, clear of it.
        s.nearHook = Vec2(links[std::min<std::size_t>(1, links.size() - 1)]->position());
        out.push_back(s);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const RopeSight& a, const RopeSight& b) { return a.hook.x < b.hook.x; });
    return out;
}

std::optional<Vec2> AimPoint(World& world, Vec2 target, float speed, bool lofted) {
    Object* bow = world.FindWithTag(Tags::Bow);
    const float perPull = SpeedPerPull(world);
    if (!bow || perPull <= 0.0f) return std::nullopt;
    const Vec2 from(bow->position());
    const std::vector<Vec2> pulls =
        AimPulls(from, target, PhysicsWorld::Of(world).gravity(), perPull, {speed / perPull});
    if (pulls.empty()) return std::nullopt;
    // AimPulls lists the flat flight first.
    const Vec2 pull = lofted && pulls.size() > 1 ? pulls[1] : pulls[0];
    // Whole ten-thousandths, as level files write points.
    return glm::round((from + pull) * 10000.0f) / 10000.0f;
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

// ---------------------------------------------------------------------------------------------
// filler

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

// ---------------------------------------------------------------------------------------------
// robust

namespace {

struct Variant {
    std::string what;
    InputTimeline timeline;
};

const char* DirectionName(int d) {
    static const char* names[] = {"right", "up-right",  "up",   "up-left",
                                  "left",  "down-left", "down", "down-right"};
    return names[d];
}

Vec2 Direction(int d) {
    const float a = static_cast<float>(d) * 45.0f * kDeg2Rad;
    return {std::cos(a), std::sin(a)};
}

void Move(SimEvent& e, int frames, Vec2 aim) {
    e.t += frames * kFrame;
    if (e.t < 0.0) {
        // Too early to press `hold` before the release: the drag is shorter, the release moves.
        e.hold = std::max(0.0f, e.hold + static_cast<float>(e.t));
        e.t = 0.0;
    }
    e.point += aim;
}

std::string FramesText(int frames) {
    const int a = std::abs(frames);
    return std::to_string(a) + (a == 1 ? " frame " : " frames ") + (frames < 0 ? "early" : "late");
}

} // namespace

std::vector<std::string> CheckRobust(const LevelFacts& level, const WorldFactory& makeWorld) {
    std::vector<std::string> failures;
    if (!level.solution) return failures;
    const InputTimeline& base = *level.solution;
    std::vector<std::size_t> shots;
    for (std::size_t i = 0; i < base.events.size(); ++i)
        if (base.events[i].kind == SimEvent::Kind::Shot) shots.push_back(i);
    if (shots.empty()) return failures;
    constexpr float kAim = 0.1f;

    std::vector<Variant> variants;
    auto variant = [&](const std::string& what, const std::vector<std::size_t>& which, int frames, int dir) {
        Variant v{what, base};
        for (std::size_t i : which)
            Move(v.timeline.events[i], frames, dir < 0 ? Vec2(0, 0) : Direction(dir) * kAim);
        variants.push_back(std::move(v));
    };
    for (std::size_t k = 0; k < shots.size(); ++k) {
        const std::string arrow = shots.size() == 1 ? "the arrow" : "arrow " + std::to_string(k + 1);
        for (int f : {-3, -2, -1, 1, 2, 3})
            variant(arrow + " released " + FramesText(f), {shots[k]}, f, -1);
        for (int d = 0; d < 8; ++d)
            variant(arrow + " aimed 0.1 " + std::string(DirectionName(d)), {shots[k]}, 0, d);
        for (int f : {-3, 3})
            for (int d = 0; d < 8; ++d)
                variant(arrow + " released " + FramesText(f) + " and aimed 0.1 " +
                            std::string(DirectionName(d)),
                        {shots[k]}, f, d);
    }
    if (shots.size() > 1) {
        for (int f : {-3, 3})
            variant("every arrow released " + FramesText(f), shots, f, -1);
        for (int d = 0; d < 8; ++d)
            variant("every arrow aimed 0.1 " + std::string(DirectionName(d)), shots, 0, d);
    }

    std::vector<std::string> failed;
    for (auto& v : variants) {
        const SimResult r = PlayLevel(level.scene, v.timeline, v.timeline.EndTime() + kSettle, makeWorld);
        if (!PassesBest(level, r)) failed.push_back(v.what);
    }
    if (!failed.empty()) {
        std::string list;
        for (std::size_t i = 0; i < failed.size() && i < 3; ++i)
            list += (i ? "; " : "") + failed[i];
        if (failed.size() > 3) list += "; ...";
        failures.push_back(level.scene + ": robust: " + std::to_string(failed.size()) + " of " +
                           std::to_string(variants.size()) + " nearby shots do not pass with " +
                           std::to_string(level.bestScore) + " (" + list + ")");
    }
    return failures;
}

// ---------------------------------------------------------------------------------------------
// layout in the running level

namespace {

/// x0, y0, x1, y1.
using Box = glm::vec4;

std::optional<Box> SpriteBounds(const Object& root) {
    std::optional<Box> box;
    std::function<void(const Object&)> visit = [&](const Object& o) {
        if (!o.activeInHierarchy()) return;
        for (auto& c : o.components()) {
            auto* s = dynamic_cast<SpriteRenderer*>(c.get());
            if (!s || s->debugOnly || !s->visible || s->alpha <= 0.0f) continue;
            const Vec3 scale = o.lossyScale();
            const Vec2 half(std::fabs(s->size.x * scale.x) / 2, std::fabs(s->size.y * scale.y) / 2);
            const Vec2 centre = Vec2(o.TransformPoint(Vec3(s->offset, 0)));
            const Box b(centre - half, centre + half);
            box = box ? Box(std::min((*box).x, b.x), std::min((*box).y, b.y), std::max((*box).z, b.z),
                            std::max((*box).w, b.w))
                      : b;
        }
        for (const Object* c : o.children())
            visit(*c);
    };
    visit(root);
    return box;
}

bool Inside(Vec2 p, const UIRect& r) {
    return p.x >= r.x && p.x <= r.x + r.z && p.y >= r.y && p.y <= r.y + r.w;
}

struct Shade {
    std::string name;
    UIRect rect;
};

/// The level's own UI that stays on screen: every shown image (caption plate, counter icons,
/// buttons) outside dialogs, in screen pixels.
std::vector<Shade> ScreenShades(World& world) {
    std::vector<Shade> out;
    for (Object* o : world.AllObjects()) {
        // A see-through plate (the hint's) lets the scene show through it.
        const UIImage* image = o->GetComponent<UIImage>();
        if (!o->activeInHierarchy() || !image || image->alpha < 0.9f) continue;
        bool inDialog = false;
        for (const Object* p = o; p; p = p->parent())
            inDialog = inDialog || p->GetComponent<Dialog>();
        if (inDialog) continue;
        if (auto r = ui::ScreenRectOf(world, *o)) {
            // A picture behind the whole screen is a backdrop, not something in the way.
            if ((*r).z * (*r).w > 0.25f * world.options().screenWidth * world.options().screenHeight)
                continue;
            out.push_back({o->name, *r});
        }
    }
    return out;
}

struct PieceToSee {
    Object* object;
    std::string name; // as failure lines name it
};

/// The pieces a player must see or shoot; a hook is named by its rope.
std::vector<PieceToSee> PiecesToSee(World& world) {
    static const std::vector<std::string> tags = {Tags::Player,
                                                  Tags::Saw,
                                                  Tags::GameEnd,
                                                  Tags::Enemy,
                                                  Tags::Bear,
                                                  Tags::Spring,
                                                  Tags::Spring1,
                                                  Tags::Stick,
                                                  Tags::MovingBoard,
                                                  Tags::MovingBoardLevel1,
                                                  Tags::MovingBoardLevel2,
                                                  Tags::MovingBoardLevel3};
    std::vector<PieceToSee> out;
    for (Object* o : world.AllObjects()) {
        if (!o->activeInHierarchy() || o->destroyPending()) continue;
        if (std::find(tags.begin(), tags.end(), o->tag) != tags.end() || o->GetComponent<MovingPlayer>())
            out.push_back({o, o->name});
        if (Rope* r = o->GetComponent<Rope>())
            if (Object* hook = r->hook.get()) out.push_back({hook, o->name + "'s hook"});
    }
    return out;
}

/// Share of `box` (world units) that the player cannot see: outside the camera's view or under
/// one of `shades`; `by` names what hides most of it.
float HiddenShare(const Box& box, const std::vector<Shade>& shades, std::string& by) {
    const Camera::Mapping m = Camera::CurrentMapping();
    constexpr int kSteps = 8;
    int hidden = 0;
    std::map<std::string, int> count;
    for (int i = 0; i < kSteps; ++i)
        for (int j = 0; j < kSteps; ++j) {
            const Vec2 w(box.x + (box.z - box.x) * (i + 0.5f) / kSteps,
                         box.y + (box.w - box.y) * (j + 0.5f) / kSteps);
            const Vec2 s(m.WorldToScreen(Vec3(w, 0)));
            std::string what;
            if (!Inside(s, m.rect))
                what = "the edge of the view";
            else
                for (auto& sh : shades)
                    if (Inside(s, sh.rect)) {
                        what = sh.name;
                        break;
                    }
            if (!what.empty()) {
                ++hidden;
                ++count[what];
            }
        }
    int most = 0;
    for (auto& [what, c] : count)
        if (c > most) {
            most = c;
            by = what;
        }
    return static_cast<float>(hidden) / (kSteps * kSteps);
}

} // namespace

std::vector<std::string> CheckLayout(const LevelFacts& level, const WorldFactory& makeWorld) {
    std::vector<std::string> failures;
    auto world = makeWorld();
    prefs::OpenInMemory();
    world->LoadSceneNow(level.scene);

    // Before the first step: where the file puts him, against every solid thing in the scene.
    if (Object* boy = world->FindWithTag(Tags::Player)) {
        std::vector<Collider2D*> mine;
        boy->GetComponentsInChildren(mine);
        float deepest = 0.0f;
        std::string into;
        for (Object* o : world->AllObjects()) {
            if (!o->activeInHierarchy() || o == boy || o->IsDescendantOf(boy)) continue;
            for (auto& c : o->components()) {
                auto* other = dynamic_cast<Collider2D*>(c.get());
                if (!other || other->isTrigger || !other->enabledInWorld()) continue;
                for (Collider2D* m : mine) {
                    if (m->isTrigger || !m->enabledInWorld()) continue;
                    const float d = PhysicsWorld::Of(*world).Penetration(*m, *other);
                    if (d > deepest) {
                        deepest = d;
                        into = o->name;
                    }
                }
            }
        }
        // A boy standing on a surface touches it; float rounding of the file's numbers is all
        // the overlap a sound layout has.
        if (deepest > 0.005f)
            failures.push_back(level.scene + ": layout: the boy starts " + Fmt(deepest) + " inside " + into);
    }

    InputFrame idle;
    std::map<std::string, std::string> reported;
    for (int frame = 1; frame <= 480; ++frame) {
        world->Frame(idle);
        if (frame != 1 && frame % 15 != 0) continue;
        const auto shades = ScreenShades(*world);
        for (const PieceToSee& piece : PiecesToSee(*world)) {
            if (reported.count(piece.name)) continue;
            const auto box = SpriteBounds(*piece.object);
            if (!box) continue;
            std::string by;
            const float share = HiddenShare(*box, shades, by);
            if (share > 0.25f) {
                reported[piece.name] = by;
                failures.push_back(level.scene + ": layout: " + piece.name + " is " +
                                   std::to_string(static_cast<int>(std::round(share * 100))) +
                                   "% hidden by " + by + " at " + Fmt((frame - 1) * kFrame) + " s");
            }
        }
    }
    return failures;
}

// ---------------------------------------------------------------------------------------------
// one-arrow shortcut

std::vector<std::string> CheckShortcut(const LevelFacts& level, const WorldFactory& makeWorld) {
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

// ---------------------------------------------------------------------------------------------
// entry

namespace {

/// `timeline` played from the frame after now on whatever the world shows, or with `scene`
/// loaded first; the store open now is kept.
SimResult PlayOn(World& world, const std::string& scene, const InputTimeline& timeline, double seconds) {
    SimOptions o;
    o.scene = scene;
    o.seconds = seconds;
    o.stopAfterOutcome = 0.0;
    o.positionInterval = 0.0;
    o.prefs = SimOptions::Prefs::Keep;
    try {
        return RunSimulation(world, o, timeline);
    } catch (const SimError&) {
        return SimResult{};
    }
}

std::string Ending(const SimResult& r) {
    return r.result + " with " + std::to_string(r.score) + " on frame " + std::to_string(r.frames);
}

} // namespace

std::vector<std::string> CheckEntry(const LevelFacts& level, const std::optional<LevelFacts>& previous,
                                    const WorldFactory& makeWorld) {
    std::vector<std::string> failures;
    if (!level.solution) return failures;
    const double seconds = level.solution->EndTime() + kSettle;
    SimResult direct;
    {
        auto world = makeWorld();
        prefs::OpenInMemory();
        direct = PlayOn(*world, level.scene, *level.solution, seconds);
    }
    struct Road {
        std::string what;
        // Leaves the level loaded in at the end of the last frame; false when this level has no
        // such road (no Replay button in a level without the level UI, no button on the map).
        std::function<bool(World&)> enter;
    };
    std::vector<Road> roads = {
        {"through Replay",
         [&](World& w) {
             w.LoadSceneNow(level.scene);
             InputFrame idle;
             for (int i = 0; i < 75; ++i)
                 w.Frame(idle);
             return rs::ClickShown(w, "Replay");
         }},
        {"from the level map",
         [&](World& w) {
             w.LoadSceneNow(SceneNames::LevelMap);
             w.Frame(InputFrame{});
             return rs::ClickShown(w, "LevelButton" + std::to_string(level.number));
         }},
    };
    if (previous && previous->solution)
        roads.push_back({"through Next on " + previous->scene, [&](World& w) {
                             const SimResult before = PlayOn(w, previous->scene, *previous->solution,
                                                             previous->solution->EndTime() + kSettle);
                             // Its own check reports a level before that does not pass.
                             if (before.result != "pass") return false;
                             InputFrame idle;
                             for (int i = 0; i < 240 && !w.hooks.uiScreenPointOf(w, "Next"); ++i)
                                 w.Frame(idle);
                             if (!rs::ClickShown(w, "Next")) return false;
                             // The last level of a chapter goes on through the chapter's card.
                             if (w.activeSceneName() != SceneNames::ChapterComplete) return true;
                             w.Frame(idle);
                             return rs::ClickShown(w, "Continue");
                         }});
    for (const Road& road : roads) {
        auto world = makeWorld();
        prefs::OpenInMemory();
        if (!road.enter(*world)) continue;
        if (world->activeSceneName() != level.scene) {
            failures.push_back(level.scene + ": entry: " + road.what + " leads to " +
                               world->activeSceneName());
            continue;
        }
        const SimResult r = PlayOn(*world, "", *level.solution, seconds);
        if (r.result != direct.result || r.score != direct.score || r.frames != direct.frames)
            failures.push_back(level.scene + ": entry: " + road.what + " its solution ends " + Ending(r) +
                               ", loaded directly " + Ending(direct));
    }
    return failures;
}

// ---------------------------------------------------------------------------------------------
// layout distance

std::vector<Piece> LayoutOf(const Json& file) {
    std::vector<Piece> out;
    if (!file.contains("objects") || !file["objects"].is_array()) return out;
    std::vector<std::string> decor;
    if (file.contains("meta") && file["meta"].is_object() && file["meta"].contains("decor") &&
        file["meta"]["decor"].is_array())
        for (auto& d : file["meta"]["decor"])
            if (d.is_string()) decor.push_back(d.get<std::string>());
    std::map<std::string, std::string> templateOfId;
    for (auto& o : file["objects"])
        if (o.is_object() && o.contains("id") && o["id"].is_string())
            templateOfId[o["id"].get<std::string>()] = o.value("template", "");
    static const std::vector<std::string> everywhere = {"templates/circle", "templates/terrain/ground",
                                                        "templates/level/bow"};
    for (auto& o : file["objects"]) {
        if (!o.is_object() || !o.contains("template") || !o["template"].is_string()) continue;
        std::string kind = o["template"].get<std::string>();
        if (std::find(everywhere.begin(), everywhere.end(), kind) != everywhere.end()) continue;
        if (std::find(decor.begin(), decor.end(), o.value("name", "")) != decor.end()) continue;
        if (!o.contains("position") || !o["position"].is_array() || o["position"].size() < 2) continue;
        if (kind == "templates/rope" && o.contains("components") && o["components"].is_array())
            for (auto& c : o["components"])
                if (c.is_object() && c.value("type", "") == "Rope" && c.contains("boy") &&
                    c["boy"].is_string()) {
                    const std::string ref = c["boy"].get<std::string>();
                    kind += " holding " + templateOfId[ref.empty() ? ref : ref.substr(1)];
                }
        out.push_back({kind, {o["position"][0].get<float>(), o["position"][1].get<float>()}});
    }
    return out;
}

namespace {

/// Whether the pieces of one kind pair up with every pair within `d`: a bipartite matching.
bool PairUp(const std::vector<Vec2>& a, const std::vector<Vec2>& b, double d) {
    std::vector<int> matchOfB(b.size(), -1);
    std::function<bool(std::size_t, std::vector<bool>&)> tryA = [&](std::size_t i, std::vector<bool>& seen) {
        for (std::size_t j = 0; j < b.size(); ++j) {
            if (seen[j] || glm::distance(a[i], b[j]) > d) continue;
            seen[j] = true;
            if (matchOfB[j] < 0 || tryA(static_cast<std::size_t>(matchOfB[j]), seen)) {
                matchOfB[j] = static_cast<int>(i);
                return true;
            }
        }
        return false;
    };
    for (std::size_t i = 0; i < a.size(); ++i) {
        std::vector<bool> seen(b.size(), false);
        if (!tryA(i, seen)) return false;
    }
    return true;
}

} // namespace

double LayoutDistance(const std::vector<Piece>& a, const std::vector<Piece>& b) {
    std::map<std::string, std::pair<std::vector<Vec2>, std::vector<Vec2>>> byKind;
    for (auto& p : a)
        byKind[p.kind].first.push_back(p.at);
    for (auto& p : b)
        byKind[p.kind].second.push_back(p.at);
    double worst = 0.0;
    for (auto& [kind, sides] : byKind) {
        auto& [pa, pb] = sides;
        if (pa.size() != pb.size()) return std::numeric_limits<double>::infinity();
        // The bottleneck distance is one of the pairwise distances: the least that pairs all up.
        std::vector<double> ds;
        for (Vec2 p : pa)
            for (Vec2 q : pb)
                ds.push_back(glm::distance(p, q));
        std::sort(ds.begin(), ds.end());
        std::size_t lo = 0, hi = ds.size() - 1;
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            if (PairUp(pa, pb, ds[mid]))
                hi = mid;
            else
                lo = mid + 1;
        }
        if (!ds.empty()) worst = std::max(worst, ds[lo]);
    }
    return worst;
}

std::vector<std::string> CheckDistances(const std::vector<int>& levels, std::optional<int> only) {
    std::vector<std::string> failures;
    std::vector<std::vector<Piece>> layouts;
    for (int n : levels)
        layouts.push_back(LayoutOf(ReadLevelJson(LevelFile(n), LevelDisplay(n))));
    for (std::size_t i = 0; i < levels.size(); ++i) {
        if (only && levels[i] != *only) continue;
        double nearest = std::numeric_limits<double>::infinity();
        int twin = 0;
        for (std::size_t j = 0; j < levels.size(); ++j) {
            if (i == j) continue;
            const double d = LayoutDistance(layouts[i], layouts[j]);
            if (d < nearest) {
                nearest = d;
                twin = levels[j];
            }
        }
        if (nearest < kNearCopyDistance)
            failures.push_back("Level" + std::to_string(levels[i]) + ": distance: a near-copy of Level" +
                               std::to_string(twin) + " (every piece within " + Fmt(nearest) +
                               " of its twin)");
    }
    return failures;
}

} // namespace app::levels
