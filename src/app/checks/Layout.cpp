// Layout: what the player must see is in view, the boy does not start inside a surface, and the
// passed dialog's about line can be read (checks/AboutLine.cpp).
#include "app/LevelChecks.h"

#include "engine/core/Object.h"
#include "engine/core/World.h"
#include "engine/draw/Camera.h"
#include "engine/draw/Sprite.h"
#include "engine/draw/UI.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/services/PreferenceStore.h"
#include "engine/sim/Timeline.h"
#include "hazards/MovingPlayer.h"
#include "rope/Rope.h"
#include "rules/Names.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace app::levels {

using namespace rs;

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

/// Share of `box` (world units) that the player cannot see: outside the camera's view (when
/// `edges` count) or under one of `shades`; `by` names what hides most of it.
float HiddenShare(const Box& box, const std::vector<Shade>& shades, std::string& by, bool edges = true) {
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
            if (!Inside(s, m.rect)) {
                if (edges) what = "the edge of the view";
            } else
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

    if (const int px = AboutLinePixels(level.about); px > 0 && px < kAboutLeastPixels)
        failures.push_back(level.scene + ": layout: the about line is set at " + std::to_string(px) +
                           " px on a 1280x720 screen (at least " + std::to_string(kAboutLeastPixels) +
                           "): \"" + level.about + "\"");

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

    // After the first frame (ropes built, pieces hanging): no saw starts pressed against
    // something solid that is not its own rope, as a saw leaning on a stick would be.
    if (auto started = StartedLevel(level.scene, makeWorld))
        for (Object* saw : started->AllObjects()) {
            if (!saw->activeInHierarchy() || saw->tag != Tags::Saw) continue;
            std::vector<Collider2D*> mine;
            saw->GetComponentsInChildren(mine);
            float deepest = 0.0f;
            std::string on;
            for (Object* o : started->AllObjects()) {
                if (!o->activeInHierarchy() || o == saw || o->IsDescendantOf(saw) || o->tag == Tags::Link)
                    continue;
                for (auto& c : o->components()) {
                    auto* other = dynamic_cast<Collider2D*>(c.get());
                    if (!other || other->isTrigger || !other->enabledInWorld()) continue;
                    for (Collider2D* m : mine) {
                        if (m->isTrigger || !m->enabledInWorld()) continue;
                        const float d = PhysicsWorld::Of(*started).Penetration(*m, *other);
                        if (d > deepest) {
                            deepest = d;
                            on = o->name;
                        }
                    }
                }
            }
            if (deepest > 0.005f)
                failures.push_back(level.scene + ": layout: " + saw->name + " starts leaning on " + on +
                                   " (" + Fmt(deepest) + " into it)");
        }

    // Every half second, what the player must see against the level's UI (and, with `edges`,
    // the edge of the view), for `frames` frames of input from `next`; `during` says when.
    std::map<std::string, std::string> reported;
    auto watch = [&](World& w, int frames, const std::function<InputFrame(int)>& next, bool edges, float most,
                     const std::string& during) {
        for (int frame = 1; frame <= frames; ++frame) {
            w.Frame(next(frame));
            if (frame != 1 && frame % 15 != 0) continue;
            const auto shades = ScreenShades(w);
            std::vector<PieceToSee> pieces = PiecesToSee(w);
            // Target rings are there to be shot at, so they stay clear of the buttons too.
            for (Object* o : w.AllObjects())
                if (o->activeInHierarchy() && !o->destroyPending() && o->tag == Tags::Circle)
                    pieces.push_back({o, o->name});
            for (const PieceToSee& piece : pieces) {
                // A tapped stick slides away out of the level, over whatever is in its way.
                if (reported.count(piece.name) || (!edges && piece.object->tag == Tags::Stick)) continue;
                const auto box = SpriteBounds(*piece.object);
                if (!box) continue;
                std::string by;
                const float share = HiddenShare(*box, shades, by, edges);
                if (share > most) {
                    reported[piece.name] = by;
                    failures.push_back(level.scene + ": layout: " + piece.name + " is " +
                                       std::to_string(static_cast<int>(std::round(share * 100))) +
                                       "% hidden by " + by + " at " + Fmt((frame - 1) * kFrame) + " s" +
                                       during);
                }
            }
        }
    };
    watch(
        *world, 480, [](int) { return InputFrame{}; }, true, 0.25f, "");
    // And while its solution plays: a saw struck by an arrow, or anything set moving, must not
    // go more than a quarter under the caption, the counter or the buttons (leaving the view as
    // it falls is fine).
    if (level.solution) {
        auto played = makeWorld();
        prefs::OpenInMemory();
        played->LoadSceneNow(level.scene);
        TimelinePlayer player(*level.solution);
        const double dt = played->options().fixedFrameTime;
        const int frames = static_cast<int>(std::ceil((level.solution->EndTime() + 3.0) / dt));
        watch(
            *played, frames, [&](int frame) { return player.Next(*played, frame * dt); }, false, 0.25f,
            " while its solution plays");
    }
    return failures;
}

} // namespace app::levels
