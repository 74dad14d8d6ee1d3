#pragma once
// Inside the physics bridge only (no file outside engine/physics/ includes this): the Box2D world
// of a PhysicsWorld with its listeners, contact buffer and pair counts, and the helpers that map
// an object's transform to a Box2D body pose.
//
// Box2D forbids changing the world while it steps, so every contact is buffered by the
// listener and delivered after b2World::Step returns (Contacts.cpp). Contacts are counted per
// collider pair, so a collider made of several fixtures (an edge chain) gives one begin and one
// end.
#include "engine/core/Limits.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "engine/physics/Physics.h"

#include <box2d/box2d.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace rs {

namespace physics_internal {
constexpr float kDeg = 3.14159265358979f / 180.0f;
constexpr float kPoseEps = 1e-6f;
/// How far beyond the level (the camera's view and every piece) a free body has to be before
/// it is removed, in world units (two screen heights), and how often that is looked at, in
/// fixed steps.
constexpr float kFarMargin = 20.0f;
constexpr int kFarCheckSteps = 30;
/// A chain of up to this many moving bodies is stepped once a fixed step; each as many more
/// adds a sub-step (a rope of 200 links takes four), up to kMaxSubsteps.
constexpr int kBodiesPerSubstep = 64;
constexpr int kMaxSubsteps = 4;

// ---------------------------------------------------------------------------------------------
// [SECTION] world pose helpers

/// The 2D pose of an object: position, the angle of its own y axis (so that a 180 degree turn
/// about y reads as a mirror, not as a half turn), and whether it is mirrored.
using Pose2 = PhysicsPose;

inline bool Same(const Pose2& a, const Pose2& o) {
    return std::abs(a.p.x - o.p.x) <= kPoseEps && std::abs(a.p.y - o.p.y) <= kPoseEps &&
           std::abs(a.angle - o.angle) <= kPoseEps && a.mirrored == o.mirrored &&
           glm::all(glm::lessThanEqual(glm::abs(a.scale - o.scale), Vec3(kPoseEps)));
}

inline b2Vec2 B2(Vec2 v) {
    return {v.x, v.y};
}

inline Pose2 PoseOf(const Object& o) {
    Pose2 r;
    const Vec3 wp = o.position();
    r.p = {wp.x, wp.y};
    const glm::mat3 m = glm::mat3_cast(o.rotation());
    r.angle = std::atan2(-m[1][0], m[1][1]);
    r.mirrored = m[2][2] < 0.0f;
    r.scale = o.lossyScale();
    return r;
}

/// A point in an object's own coordinates, in world space (scale, rotation and mirror applied).
inline b2Vec2 WorldPoint(const Object& o, Vec2 local) {
    const glm::vec4 w = o.localToWorld() * glm::vec4(local, 0.0f, 1.0f);
    return {w.x, w.y};
}

inline b2Vec2 ToBodyLocal(const b2Body* body, b2Vec2 world) {
    return body->GetLocalPoint(world);
}

inline Collider2D* ColliderOf(const b2Fixture* f) {
    return reinterpret_cast<Collider2D*>(const_cast<b2Fixture*>(f)->GetUserData().pointer);
}

// The engine's collision filter (PhysicsWorld::Impl::ShouldCollide) takes the place of Box2D's,
// so a fixture's own filter data is free: it keeps its collider's layer, which the broad phase
// then reads from the fixture it already holds instead of from the collider's object. A kept
// layer is marked by kLayerKept in the mask; the filter data is written in place, without
// Refilter, because keeping a copy must not touch the contacts Box2D already has.
constexpr std::uint16_t kLayerKept = 0x5a5a;

inline void KeepLayer(b2Fixture* f, int layer) {
    b2Filter& data = const_cast<b2Filter&>(f->GetFilterData());
    const bool fits = layer >= 0 && layer < 32;
    data.categoryBits = fits ? std::uint16_t(layer) : 0;
    data.maskBits = fits ? kLayerKept : 0;
}

inline bool Usable(const Object* o) {
    return o && o->alive() && !o->destroyPending() && o->activeInHierarchy();
}

// What the scene fields may give Box2D. Its damping must not be negative; the largest values are
// far past any use (damping 1000 stops a body within a step) and keep the solver's products finite.
constexpr FieldRange kMassRange{1e-6, 1e6};
constexpr FieldRange kGravityScaleRange{-1000, 1000};
constexpr FieldRange kDampingRange{0, 1000};
constexpr FieldRange kWorldRange{-limits::kWorldExtent, limits::kWorldExtent};
constexpr FieldRange kShapeRange{limits::kMinShapeSize, limits::kMaxShapeSize};
constexpr FieldRange kPointRange{-limits::kMaxShapeSize, limits::kMaxShapeSize};
constexpr FieldRange kSurfaceRange{0, 1000}; // friction and bounciness
constexpr FieldRange kAngleRange{-36000, 36000};
constexpr FieldRange kFrequencyRange{0, 1000};

// Content is checked when it is read, but parents can still scale and carry a piece into
// numbers Box2D cannot take (it asserts on a position that is not finite, on a polygon whose
// corners it welds into a line). Such a piece gets no body or shape, and the log says which.
constexpr float kMaxPhysicsNumber = limits::kWorldExtent * limits::kMaxScale;

inline bool Sane(b2Vec2 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::abs(v.x) <= kMaxPhysicsNumber &&
           std::abs(v.y) <= kMaxPhysicsNumber;
}

inline bool SanePose(const Object& o, const Pose2& pose, const char* what) {
    if (Sane(B2(pose.p)) && std::isfinite(pose.angle)) return true;
    Log::Error(std::string("physics: ") + o.name + ": " + what + " at (" + ShortNumber(pose.p.x) + ", " +
               ShortNumber(pose.p.y) + ") is outside the world; it gets no body");
    return false;
}

/// Box2D derives mass from density; the scene gives a mass, so scale the shapes' mass data.
inline void ApplyMass(b2Body* body, float mass) {
    if (body->GetType() != b2_dynamicBody) return;
    body->ResetMassData();
    b2MassData md;
    body->GetMassData(&md);
    if (md.mass > 0.0f) {
        const float k = mass / md.mass;
        md.mass = mass;
        md.I *= k;
    } else {
        md.mass = mass;
        md.center.SetZero();
        md.I = 0.01f * mass;
    }
    body->SetMassData(&md);
}

} // namespace physics_internal

// ---------------------------------------------------------------------------------------------
// The physics world's state

using physics_internal::Pose2;

struct PhysicsWorld::Impl : b2ContactListener, b2ContactFilter, b2DestructionListener {
    explicit Impl(World& w) : world(w), b2w(b2Vec2(0.0f, -9.81f)) {
        b2w.SetContactListener(this);
        b2w.SetContactFilter(this);
        b2w.SetDestructionListener(this);
        for (auto& m : layerMask)
            m = ~0u;
    }

    struct Event {
        bool begin = true;
        bool trigger = false;
        Ref<Collider2D> a, b;
    };
    using Pair = std::pair<Collider2D*, Collider2D*>;
    static Pair Key(Collider2D* a, Collider2D* b) { return a < b ? Pair{a, b} : Pair{b, a}; }

    /// Components the step goes over, in the order they joined. Each keeps its own place in
    /// the list, so joining and leaving take constant time however many there are (a scene of
    /// many thousands of bodies loads and unloads in linear time, and the step reads plain
    /// pointers, no weak handles); a leaver's place is left empty, and the list is closed up,
    /// order kept, once more than half of it is empty.
    template <class T> struct Roll {
        std::vector<T*> items;
        std::size_t empty = 0;

        void Add(T* t) {
            if (t->slot_ >= 0) return;
            t->slot_ = static_cast<std::ptrdiff_t>(items.size());
            items.push_back(t);
        }
        void Remove(T* t) {
            if (t->slot_ < 0) return;
            items[static_cast<std::size_t>(t->slot_)] = nullptr;
            t->slot_ = -1;
            if (++empty * 2 > items.size()) CloseUp();
        }
        void CloseUp() {
            std::size_t kept = 0;
            for (T* t : items)
                if (t) {
                    t->slot_ = static_cast<std::ptrdiff_t>(kept);
                    items[kept++] = t;
                }
            items.resize(kept);
            empty = 0;
        }
    };

    World& world;
    b2World b2w;
    Roll<Rigidbody2D> bodies;         // switched on first, first
    Roll<Collider2D> staticColliders; // colliders on a static body of their own
    Roll<Joint2D> joints;
    // A body was switched on since the last step: every joint is made again before the next
    // one (a joint waiting for that body gets it; the others start afresh, as they always have).
    bool rebuildJoints = false;
    // Some joint is waiting to be made again: the step looks through the joints only then.
    bool jointsDirty = true;
    // The world's count of transform changes when every body and every collider on a static
    // body of its own last matched its object's pose: while the count stays there, no object
    // has moved since, and the step has nothing to put in place.
    std::uint64_t syncedChanges = ~0ull;
    std::vector<Event> events;
    std::map<Pair, int> touching; // fixture contacts per collider pair
    std::set<Pair> ignored;
    std::uint32_t layerMask[32];
    // World::layerChanges when every fixture's kept layer was last brought up to date.
    std::uint64_t layersKept = 0;
    void KeepLayers();
    // Overlaps Box2D does not report: kinematic or static sensors against non-dynamic bodies.
    std::set<Pair> kinematicOverlaps;
    // Trigger areas a fast body crossed between two steps, to be closed after the next step.
    std::set<Pair> swept;
    std::map<const Collider2D*, Pose2> staticPose;
    b2Body* ground = nullptr; // the world end of joints without a connected body

    // -- Box2D callbacks (during the step, or during a body/fixture destruction): Contacts.cpp --
    void Record(b2Contact* c, bool begin);
    void BeginContact(b2Contact* c) override { Record(c, true); }
    void EndContact(b2Contact* c) override { Record(c, false); }
    bool ShouldCollide(b2Fixture* fa, b2Fixture* fb) override;
    void SayGoodbye(b2Joint* j) override;
    void SayGoodbye(b2Fixture* f) override;

    // -- delivery, after the step: Contacts.cpp --
    void DeliverOne(Collider2D* self, Collider2D* other, bool begin, bool trigger);
    /// Delivers the buffered events to both objects' behaviours, in the order they happened.
    void Deliver();
    /// Forgets a collider that is going away: pair bookkeeping keyed by its address.
    void Forget(Collider2D* c);

    // The bodies that exist in Box2D, in creation order, with the few kinds the step treats
    // apart: gathered again only after a body was made, removed or changed type (`liveStale`),
    // not every step, so that a step of a large, mostly resting scene goes over no more than
    // it must. `continuous` is read when the body is made, as Box2D's own bullet flag is.
    std::vector<Rigidbody2D*> live;
    struct MovingBody {
        Rigidbody2D* rb;
        b2Body* body;
        Object* object;
    };
    std::vector<MovingBody> moving; // dynamic and kinematic ones
    std::vector<Rigidbody2D*> kinematic;
    std::vector<Rigidbody2D*> continuous; // dynamic ones with continuous collision
    bool liveStale = true;
    void GatherLive();
    // Per step scratch, kept to avoid allocating every step.
    std::vector<std::pair<b2Body*, b2Transform>> fast;
    std::vector<b2Fixture*> hits;
    std::set<Pair> overlapsNow;

    void BuildJoint(Joint2D& j);
    void Step(float dt);
    void SyncIn(float dt);
    /// Puts bodies and colliders whose objects moved where their objects now are (SyncIn).
    void PutMovedInPlace(float dt);

    /// A body its parent carried this step, and the velocity lent to it for the step.
    struct CarriedBody {
        b2Body* body;
        b2Vec2 velocity;
        float angularVelocity;
    };
    std::vector<CarriedBody> carried;
    /// Lets a body that its parent moved by `to` ride there during the step; false when the
    /// move is too large for that (it is then put there at once).
    bool Carry(Rigidbody2D& rb, const Pose2& to, float dt);
    /// Takes the lent velocities off again after the step.
    void EndCarry();

    /// Box2D steps per fixed step: more while a long chain of joints exists (Substeps.cpp).
    int Substeps();
    bool jointsChanged = true; // a joint was made or removed, or a jointed body changed type
    int substepsNow = 1;

    /// Destroys the objects of free bodies far outside the level (FarBodies.cpp).
    void RemoveFarBodies();
    int stepsSinceFarCheck = 0;
    std::uint32_t farCheck = 0;   // the number of the last check
    std::vector<b2Body*> farHeld; // scratch: the bodies that make up the level
    /// A parent's world frame, reused by its children's bodies while the parent does not move.
    struct ParentFrame {
        std::uint64_t version = ~0ull; // none yet
        glm::mat4 toWorld{1.0f}, toLocal{1.0f};
        Quat inverseRotation{1, 0, 0, 0};
    };
    // Kept from step to step (a rope hangs still while its links swing): an entry is valid for
    // the object with that address and creation number while its version is the same. An
    // object destroyed between steps may leave its address to a new one, which has a new number.
    struct ParentEntry {
        const Object* object;
        std::uint64_t id;
        ParentFrame frame;
    };
    std::vector<ParentEntry> parentFrames;
    const ParentFrame& ParentFrameOf(const Object& parent);
    void SyncOut();
    void KinematicSensors();
    void SweepFast(const std::vector<std::pair<b2Body*, b2Transform>>& before, std::size_t firstEvent);
};

namespace physics_internal {
inline PhysicsWorld::Impl& ImplOf(const Component& c) {
    return PhysicsWorld::Of(c.world()).impl();
}
} // namespace physics_internal

} // namespace rs
