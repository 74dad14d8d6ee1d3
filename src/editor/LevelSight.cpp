#include "editor/LevelSight.h"

#include "bow/Bow.h"
#include "engine/core/Content.h"
#include "engine/core/Object.h"
#include "engine/core/World.h"
#include "engine/draw/Camera.h"
#include "engine/draw/Sprite.h"
#include "engine/draw/UI.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/sim/Solve.h"
#include "hazards/MovingPlayer.h"
#include "rope/Rope.h"
#include "rules/Names.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace rs::editor {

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
    Object* piece;    // what it belongs to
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
        // Target rings are there to be shot at, so they stay clear of the buttons too.
        if (std::find(tags.begin(), tags.end(), o->tag) != tags.end() || o->tag == Tags::Circle ||
            o->GetComponent<MovingPlayer>())
            out.push_back({o, o->name, o});
        if (Rope* r = o->GetComponent<Rope>())
            if (Object* hook = r->hook.get()) out.push_back({hook, o->name + "'s hook", o});
    }
    return out;
}

/// Share of `box` (world units) that the player cannot see: outside the camera's view (when
/// `edges` count) or under one of `shades`; `by` names what hides most of it.
float HiddenShare(const Box& box, const std::vector<Shade>& shades, std::string& by, bool edges) {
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
        s.holdsBoy = rope->boy && rope->boy->object().tag == Tags::Player;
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

std::optional<BoyOverlap> DeepestOverlap(World& world, Object& piece, bool ropesCount) {
    std::vector<Collider2D*> mine;
    piece.GetComponentsInChildren(mine);
    BoyOverlap deepest;
    for (Object* o : world.AllObjects()) {
        if (!o->activeInHierarchy() || o == &piece || o->IsDescendantOf(&piece)) continue;
        if (!ropesCount && o->tag == Tags::Link) continue;
        for (auto& c : o->components()) {
            auto* other = dynamic_cast<Collider2D*>(c.get());
            if (!other || other->isTrigger || !other->enabledInWorld()) continue;
            for (Collider2D* m : mine) {
                if (m->isTrigger || !m->enabledInWorld()) continue;
                const float d = PhysicsWorld::Of(world).Penetration(*m, *other);
                if (d > deepest.depth) {
                    deepest.depth = d;
                    deepest.into = o->name;
                }
            }
        }
    }
    // A piece resting on a surface touches it; float rounding of the file's numbers is all the
    // overlap a sound layout has.
    if (deepest.depth > 0.005f) return deepest;
    return std::nullopt;
}

std::optional<BoyOverlap> BoyInsideSurface(World& world) {
    // Where the file puts him, against every solid thing in the scene.
    Object* boy = world.FindWithTag(Tags::Player);
    if (!boy) return std::nullopt;
    return DeepestOverlap(world, *boy, true);
}

std::vector<HiddenPiece> HiddenPieces(World& world, bool edges) {
    std::vector<HiddenPiece> out;
    const auto shades = ScreenShades(world);
    for (const PieceToSee& piece : PiecesToSee(world)) {
        // A tapped stick slides away out of the level, over whatever is in its way.
        if (!edges && piece.object->tag == Tags::Stick) continue;
        const auto box = SpriteBounds(*piece.object);
        if (!box) continue;
        std::string by;
        const float share = HiddenShare(*box, shades, by, edges);
        if (share <= 0.25f) continue;
        const Object* top = piece.piece;
        while (top->parent())
            top = top->parent();
        out.push_back({piece.name, top->name, share, by});
    }
    return out;
}

} // namespace rs::editor
