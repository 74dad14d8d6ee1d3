#pragma once
// The physics of one World (a world module: the world steps it in its frame) and the queries
// behaviours make of it: ray casts, the collider at a point, gravity, collisions switched off.
#include "engine/core/Math.h"
#include "engine/core/WorldModule.h"
#include "engine/physics/Collider2D.h"

#include <limits>
#include <memory>

class b2World;

namespace rs {

struct RaycastHit2D {
    Collider2D* collider = nullptr;
    Vec2 point{0, 0};
    Vec2 normal{0, 0};
    float distance = 0.0f;
    explicit operator bool() const { return collider != nullptr; }
    /// The object of the hit collider's body, or the collider's own object.
    Object* object() const;
};

/// Layers that ray casts see by default (all but layer 2, "ignore ray casts").
inline constexpr unsigned kDefaultRaycastLayers = ~(1u << 2);

/// The physics of one World: owns the Box2D world and runs the fixed step. Every World has one
/// (a module the world makes when it is created; see engine/core/WorldModule.h).
class PhysicsWorld : public WorldModule {
  public:
    explicit PhysicsWorld(World& world);
    ~PhysicsWorld() override;

    /// The physics of `world`.
    static PhysicsWorld& Of(World& world);
    /// The same, or nullptr while the world tears its modules down.
    static PhysicsWorld* Find(World& world);
    static const std::size_t kSlot;

    /// One fixed step: moved transforms into bodies, joints rebuilt, Box2D step, buffered
    /// contact events delivered, body poses back into transforms.
    void FixedStep(float dt) override;
    /// Delivers end-of-contact events buffered outside a step (objects switched off or being
    /// destroyed); the World calls it before destroying anything.
    void FlushEvents();
    void Flush() override { FlushEvents(); }
    /// The object of the collider under a screen point (through the main camera).
    Object* PointerTarget(Vec2 screen) override;

    Vec2 gravity() const;
    void SetGravity(Vec2 g);
    void IgnoreCollision(Collider2D* a, Collider2D* b, bool ignore = true);
    void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
    bool GetIgnoreLayerCollision(int layerA, int layerB) const;
    /// A ray from `origin` along `direction` (any length; zero reports a collider containing
    /// `origin`), at most `distance` long.
    RaycastHit2D Raycast(Vec2 origin, Vec2 direction, float distance = std::numeric_limits<float>::infinity(),
                         unsigned layerMask = kDefaultRaycastLayers);
    Collider2D* OverlapPoint(Vec2 point, unsigned layerMask = kDefaultRaycastLayers);
    /// How far two colliders reach into each other where their bodies stand now, in world
    /// units, of the shapes themselves (Box2D's skin left out): 0 when they are apart or touch.
    float Penetration(const Collider2D& a, const Collider2D& b) const;
    /// The ray from the main camera through a screen point (pixels, y up).
    RaycastHit2D GetRayIntersection(Vec2 screenPoint, unsigned layerMask = kDefaultRaycastLayers);

    struct Impl;
    Impl& impl() { return *impl_; }
    /// The Box2D world itself, for benchmarks that compare against bare Box2D.
    b2World& box2d();

  private:
    /// The project's physics settings (content/physics.json).
    void ApplySettings(World& world);
    std::unique_ptr<Impl> impl_;
};

/// Physics of the current world, for behaviours.
namespace Physics2D {
Vec2 gravity();
void IgnoreCollision(Collider2D* a, Collider2D* b, bool ignore = true);
void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
RaycastHit2D Raycast(Vec2 origin, Vec2 direction, float distance = std::numeric_limits<float>::infinity(),
                     unsigned layerMask = kDefaultRaycastLayers);
RaycastHit2D GetRayIntersection(Vec2 screenPoint);
} // namespace Physics2D

} // namespace rs
