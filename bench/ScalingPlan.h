#pragma once
// The large scenes of the scaling benchmarks, written down once as a plan of pieces, and two ways
// to build a plan: as a scene for the engine, and as a bare Box2D world made with plain Box2D
// calls. The bare world is made from the plan, not copied from the engine's world, so whatever
// the engine does to its Box2D world (its settings, its filters, its listeners, the order it
// makes things in) shows up as a difference between the two instead of being carried over.
//
// What the engine makes of a piece, written out here by hand: an object with a collider and no
// body becomes a static body of its own at the object's pose; a body gets its collider's box as
// a polygon, friction 0.4, no restitution, and the mass of its Rigidbody2D; a hinge joined to the
// previous piece with its anchor at the piece's own position is a revolute joint at that point,
// its reference angle the difference of the two bodies' angles; layers the project keeps apart
// get Box2D collision filters that keep them apart. The world steps 1/60 s with 8 velocity and
// 3 position iterations, sleeping allowed, continuous collision on: Box2D's defaults.
#include "engine/core/Content.h"
#include "engine/core/Math.h"

#include <box2d/box2d.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace rs::bench {

struct Piece {
    enum class Kind { Still, Hook, Link, Box };
    Kind kind = Kind::Still;
    std::string name;
    Vec2 at{0, 0};
    float angleDegrees = 0.0f;
    Vec2 size{0, 0}; // the collider's box; none for a hook
    int layer = 0;
    float mass = 1.0f;
    float linearDamping = 0.0f;
    float angularDamping = 0.05f;
    bool sensor = false;
    int hingedTo = -1; // the piece a link hangs from
};

struct Plan {
    std::vector<Piece> pieces;
    std::vector<std::pair<int, int>> keptApart; // layer pairs that never collide
    int bodies() const { return static_cast<int>(pieces.size()); }
};

enum class RoomKind {
    Swinging, // two ropes of 14 links on kinematic hooks, let go from the side: every body awake
    Resting,  // ledges, a hanging rope and a square pile: everything comes to rest within a second
    Settling, // ledges, a rope let go from the side and a tumbling pile, from set-up on
};

constexpr int kRoomBodies = 30;
constexpr float kRoomWidth = 14.0f;
constexpr float kRoomHeight = 12.0f;
constexpr int kLinkLayer = 8;
constexpr float kLinkSpacing = 0.3f;

namespace plan_internal {

inline void Still(Plan& p, const std::string& name, Vec2 at, Vec2 size) {
    Piece s;
    s.kind = Piece::Kind::Still;
    s.name = name;
    s.at = at;
    s.size = size;
    p.pieces.push_back(s);
}

/// A hook at `at` and a rope of `links` links below it, each `step` further on from the last.
inline void Rope(Plan& p, const std::string& name, Vec2 at, int links, Vec2 step) {
    Piece h;
    h.kind = Piece::Kind::Hook;
    h.name = name;
    h.at = at;
    h.layer = kLinkLayer;
    int previous = p.bodies();
    p.pieces.push_back(h);
    for (int i = 0; i < links; ++i) {
        Piece l;
        l.kind = Piece::Kind::Link;
        l.name = name + "_" + std::to_string(i);
        l.at = at + step * float(i + 1);
        l.size = {0.18f, 0.31f};
        l.layer = kLinkLayer;
        l.mass = 0.004f;
        l.linearDamping = 0.3f;
        l.angularDamping = 2.0f;
        l.sensor = true;
        l.hingedTo = previous;
        previous = p.bodies();
        p.pieces.push_back(l);
    }
}

inline void Box(Plan& p, const std::string& name, Vec2 at, float angleDegrees) {
    Piece b;
    b.kind = Piece::Kind::Box;
    b.name = name;
    b.at = at;
    b.angleDegrees = angleDegrees;
    b.size = {0.5f, 0.5f};
    b.mass = 0.5f;
    p.pieces.push_back(b);
}

inline void Room(Plan& p, RoomKind kind, int room, Vec2 o) {
    const std::string r = std::to_string(room);
    if (kind == RoomKind::Swinging) {
        // Laid out along slopes, away from each other, so both swing down when the scene starts.
        Rope(p, "HookL" + r, o + Vec2(-3, 10), 14, {-0.2f, -0.22f});
        Rope(p, "HookR" + r, o + Vec2(3, 10), 14, {0.2f, -0.22f});
        return;
    }
    Still(p, "Floor" + r, o, {12, 0.5f});
    Still(p, "LedgeA" + r, o + Vec2(-4, 3), {2.5f, 0.3f});
    Still(p, "LedgeB" + r, o + Vec2(4, 3), {2.5f, 0.3f});
    Still(p, "LedgeC" + r, o + Vec2(-4, 6), {2.5f, 0.3f});
    Still(p, "LedgeD" + r, o + Vec2(4, 6), {2.5f, 0.3f});
    if (kind == RoomKind::Resting) {
        // Straight down from the hook, and boxes square on the floor and on each other: nothing
        // moves but by a hair, and Box2D puts it all to sleep.
        Rope(p, "Hook" + r, o + Vec2(0, 10), 12, {0, -kLinkSpacing});
        for (int i = 0; i < 12; ++i)
            Box(p, "Box" + r + "_" + std::to_string(i),
                o + Vec2(-5 + 0.62f * float(i % 4), 0.5f + 0.5f * float(i / 4)), 0.0f);
    } else {
        Rope(p, "Hook" + r, o + Vec2(0, 10), 12, {0.2f, -0.22f});
        // A little off square, so the pile tumbles a bit before it rests.
        for (int i = 0; i < 12; ++i) {
            const int column = i % 4, row = i / 4;
            Box(p, "Box" + r + "_" + std::to_string(i),
                o + Vec2(-5 + 0.62f * float(column) + 0.05f * float(row), 1 + 0.7f * float(row)),
                3.0f * float(row));
        }
    }
}

} // namespace plan_internal

/// About `bodies` bodies (a multiple of a room's 30) of rooms of one kind, in a square-ish grid
/// so that rooms never meet.
inline Plan ScalingPlan(RoomKind kind, int bodies) {
    Plan p;
    p.keptApart = {{kLinkLayer, kLinkLayer}};
    const int rooms = bodies / kRoomBodies;
    const int columns = static_cast<int>(std::ceil(std::sqrt(double(rooms))));
    for (int i = 0; i < rooms; ++i)
        plan_internal::Room(p, kind, i, {kRoomWidth * float(i % columns), kRoomHeight * float(i / columns)});
    return p;
}

/// The plan as a scene for the engine.
inline Json SceneOf(const Plan& p) {
    Json objects = Json::array();
    for (const Piece& piece : p.pieces) {
        Json o{{"name", piece.name}, {"position", {piece.at.x, piece.at.y}}, {"layer", piece.layer}};
        if (piece.angleDegrees != 0.0f) o["rotation"] = {0, 0, piece.angleDegrees};
        Json components = Json::array();
        if (piece.kind == Piece::Kind::Hook) {
            o["id"] = piece.name;
            components.push_back({{"type", "Rigidbody2D"}, {"bodyType", "Kinematic"}});
        } else if (piece.kind != Piece::Kind::Still) {
            o["id"] = piece.name;
            components.push_back({{"type", "Rigidbody2D"},
                                  {"mass", piece.mass},
                                  {"linearDamping", piece.linearDamping},
                                  {"angularDamping", piece.angularDamping}});
        }
        if (piece.kind != Piece::Kind::Hook)
            components.push_back({{"type", "BoxCollider2D"},
                                  {"size", {piece.size.x, piece.size.y}},
                                  {"isTrigger", piece.sensor}});
        if (piece.hingedTo >= 0)
            components.push_back({{"type", "HingeJoint2D"},
                                  {"connectedBody", "@" + p.pieces[std::size_t(piece.hingedTo)].name},
                                  {"autoConfigureConnectedAnchor", true}});
        o["components"] = components;
        objects.push_back(o);
    }
    return {{"objects", objects}};
}

/// The plan as a bare Box2D world: bodies in the plan's order, then joints in the plan's order.
inline void BuildBare(const Plan& p, b2World& w) {
    // Box2D keeps layers apart by category bits: a bit per layer the plan uses.
    std::map<int, int> bit;
    for (const Piece& piece : p.pieces)
        bit.emplace(piece.layer, int(bit.size()));
    auto apart = [&](int a, int b) {
        for (auto [x, y] : p.keptApart)
            if ((x == a && y == b) || (x == b && y == a)) return true;
        return false;
    };
    std::vector<b2Body*> made;
    for (const Piece& piece : p.pieces) {
        b2BodyDef d;
        d.type = piece.kind == Piece::Kind::Still  ? b2_staticBody
                 : piece.kind == Piece::Kind::Hook ? b2_kinematicBody
                                                   : b2_dynamicBody;
        d.position.Set(piece.at.x, piece.at.y);
        d.angle = piece.angleDegrees * b2_pi / 180.0f;
        if (d.type == b2_dynamicBody) {
            d.linearDamping = piece.linearDamping;
            d.angularDamping = piece.angularDamping;
        }
        b2Body* b = w.CreateBody(&d);
        if (piece.kind != Piece::Kind::Hook) {
            b2PolygonShape box;
            box.SetAsBox(0.5f * piece.size.x, 0.5f * piece.size.y);
            b2FixtureDef fd;
            fd.shape = &box;
            fd.friction = 0.4f;
            fd.isSensor = piece.sensor;
            fd.density = d.type == b2_dynamicBody ? piece.mass / (piece.size.x * piece.size.y) : 0.0f;
            fd.filter.categoryBits = std::uint16_t(1u << bit[piece.layer]);
            std::uint16_t mask = 0;
            for (auto [layer, b2bit] : bit)
                if (!apart(piece.layer, layer)) mask |= std::uint16_t(1u << b2bit);
            fd.filter.maskBits = mask;
            b->CreateFixture(&fd);
        }
        made.push_back(b);
    }
    for (std::size_t i = 0; i < p.pieces.size(); ++i) {
        const Piece& piece = p.pieces[i];
        if (piece.hingedTo < 0) continue;
        b2RevoluteJointDef j;
        j.Initialize(made[i], made[std::size_t(piece.hingedTo)], made[i]->GetPosition());
        w.CreateJoint(&j);
    }
}

/// Whether two worlds hold the same kinds of bodies at the same places, fixture for fixture,
/// and the same kinds of joints at the same anchors, in the same order: the bare world built
/// from the plan is the world the engine made of it.
inline bool SameWorld(b2World& a, b2World& b) {
    auto near = [](b2Vec2 x, b2Vec2 y) { return b2DistanceSquared(x, y) < 1e-8f; };
    b2Body* x = a.GetBodyList();
    b2Body* y = b.GetBodyList();
    for (; x && y; x = x->GetNext(), y = y->GetNext()) {
        if (x->GetType() != y->GetType() || !near(x->GetPosition(), y->GetPosition()) ||
            std::abs(x->GetMass() - y->GetMass()) > 1e-5f * (1.0f + x->GetMass()))
            return false;
        b2Fixture* f = x->GetFixtureList();
        b2Fixture* g = y->GetFixtureList();
        for (; f && g; f = f->GetNext(), g = g->GetNext())
            if (f->GetType() != g->GetType() || f->IsSensor() != g->IsSensor() ||
                f->GetFriction() != g->GetFriction())
                return false;
        if (f || g) return false;
    }
    if (x || y) return false;
    b2Joint* i = a.GetJointList();
    b2Joint* j = b.GetJointList();
    for (; i && j; i = i->GetNext(), j = j->GetNext())
        if (i->GetType() != j->GetType() || !near(i->GetAnchorA(), j->GetAnchorA()) ||
            !near(i->GetAnchorB(), j->GetAnchorB()))
            return false;
    return !i && !j;
}

/// How many of a world's dynamic bodies are awake.
inline int AwakeBodies(b2World& w) {
    int n = 0;
    for (b2Body* b = w.GetBodyList(); b; b = b->GetNext())
        n += b->GetType() == b2_dynamicBody && b->IsAwake();
    return n;
}

} // namespace rs::bench
