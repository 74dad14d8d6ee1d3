#pragma once
// 2D physics components and queries. Box2D appears only in the physics .cpp files; behaviours
// see these components. Units: metres, seconds, y up; angles in degrees.
//
// Contact events are buffered during the Box2D step and delivered after it (Box2D forbids world
// changes inside the step) to the behaviours of both objects: the collider's own object and,
// when different, the object of the body the collider belongs to.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/core/WorldModule.h"

#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class b2Body;
class b2Fixture;
class b2Joint;
class b2World;

namespace rs {

template <class T> class TypeBuilder;
class Rigidbody2D;
class Collider2D;

enum class BodyType { Dynamic, Kinematic, Static };
std::span<const char* const> EnumNames(BodyType);
enum class ForceMode { Force, Impulse };

/// What a contact event names: the other collider, its object and its body. For solid touches
/// `otherObject` is the object of the other body (or of the collider when it has none); for
/// trigger contacts it is the other collider's own object. Pointers are valid during the call.
struct Contact {
    Collider2D* otherCollider = nullptr;
    Object* otherObject = nullptr;
    Rigidbody2D* otherBody = nullptr;
    Collider2D* thisCollider = nullptr;
};

/// Where physics last saw an object: world position, the angle of its own y axis in radians,
/// whether a turn about y mirrors it, and its scale.
struct PhysicsPose {
    Vec2 p{0, 0};
    float angle = 0.0f;
    bool mirrored = false;
    Vec3 scale{1, 1, 1};
};

class Rigidbody2D : public Component {
  public:
    // Definition (scene fields).
    BodyType bodyType = BodyType::Dynamic;
    float mass = 1.0f; // kg; the colliders' densities are derived from it
    float gravityScale = 1.0f;
    float linearDamping = 0.0f;
    float angularDamping = 0.05f;
    bool fixedRotation = false;
    /// Continuous collision against other dynamic bodies (Box2D bullet).
    bool continuous = false;

    static void Describe(TypeBuilder<Rigidbody2D>& t);

    Vec2 velocity() const;
    void SetVelocity(Vec2 v);
    /// Degrees per second.
    float angularVelocity() const;
    void SetAngularVelocity(float degPerSecond);
    float GetMass() const;
    BodyType type() const { return bodyType; }
    void SetBodyType(BodyType t);
    /// Force: applied over the next physics step. Impulse: velocity changes by impulse / mass now.
    void AddForce(Vec2 force, ForceMode mode = ForceMode::Force);
    Vec2 position() const;

    b2Body* body() const { return body_; }
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    ~Rigidbody2D() override;

  private:
    friend class PhysicsWorld;
    friend class Collider2D;
    b2Body* body_ = nullptr;
    Vec2 pendingForce_{0, 0};
    /// The object's transform version at the last sync (a move of the object or of a parent
    /// bumps it): when it has not changed, neither has the object's world pose, and the sync
    /// skips it.
    std::uint64_t syncedVersion_ = ~0ull;
    PhysicsPose synced_;
};

class Collider2D : public Component {
  public:
    bool isTrigger = false;
    float friction = 0.4f;
    float bounciness = 0.0f;
    Vec2 offset{0, 0};

    /// The body this collider belongs to: the nearest Rigidbody2D on its object or an ancestor;
    /// null when it sits on a static body of its own.
    Rigidbody2D* attachedRigidbody() const;
    /// Object whose tag decides touches: the body's object, or the collider's own.
    Object* bodyObject() const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    ~Collider2D() override;

    const std::vector<b2Fixture*>& fixtures() const { return fixtures_; }
    /// Rebuilds the Box2D fixtures from the current shape fields and transform (after a code
    /// change of size, radius, points, offset or trigger flag).
    void Rebuild();
    bool enabledInWorldFlag() const;

  protected:
    friend class PhysicsWorld;
    friend class Rigidbody2D;
    void DestroyFixtures();
    std::vector<b2Fixture*> fixtures_;
    Rigidbody2D* attached_ = nullptr;
    b2Body* ownStatic_ = nullptr;
    /// For a collider on a static body of its own: its object's transform version when the
    /// body was last put where the object is.
    std::uint64_t syncedVersion_ = ~0ull;
};

class BoxCollider2D : public Collider2D {
  public:
    Vec2 size{1, 1};
    static void Describe(TypeBuilder<BoxCollider2D>& t);
};
class CircleCollider2D : public Collider2D {
  public:
    float radius = 0.5f;
    static void Describe(TypeBuilder<CircleCollider2D>& t);
};
class PolygonCollider2D : public Collider2D {
  public:
    std::vector<Vec2> points; // convex, counter-clockwise, at most 8
    static void Describe(TypeBuilder<PolygonCollider2D>& t);
};
class EdgeCollider2D : public Collider2D {
  public:
    std::vector<Vec2> points;
    static void Describe(TypeBuilder<EdgeCollider2D>& t);
};

/// A joint sits on one object and joins that object's body to `connectedBody` (or to the world
/// when unset). Changes take effect before the next physics step.
class Joint2D : public Component {
  public:
    Ref<Rigidbody2D> connectedBody;
    /// Anchor on this object's body, in its own coordinates.
    Vec2 anchor{0, 0};
    /// Anchor on the connected body, in that body's own coordinates.
    Vec2 connectedAnchor{0, 0};
    bool autoConfigureConnectedAnchor = false;
    /// Switching a joint off destroys the Box2D joint.
    bool enabled = true;

    void SetConnectedBody(Rigidbody2D* b);
    void SetEnabled(bool on);
    void MarkDirty() { dirty_ = true; }
    b2Joint* joint() const { return joint_; }
    /// Where the joint holds its two bodies, in world units; false while it has no Box2D joint
    /// (switched off, or an end is missing). The debug view draws the line between them.
    bool WorldAnchors(Vec2& onThis, Vec2& onConnected) const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    ~Joint2D() override;

  protected:
    friend class PhysicsWorld;
    friend class Rigidbody2D;
    void DestroyJoint();
    b2Joint* joint_ = nullptr;
    bool dirty_ = true;
};

class HingeJoint2D : public Joint2D {
  public:
    bool useLimits = false;
    float lowerAngle = 0.0f; // degrees
    float upperAngle = 0.0f;
    static void Describe(TypeBuilder<HingeJoint2D>& t);
};

/// A spring between the two anchors; frequency 0 makes it rigid (a distance joint whose min
/// and max length are both `distance`).
class SpringJoint2D : public Joint2D {
  public:
    bool autoConfigureDistance = true;
    float distance = 1.0f;
    float frequency = 1.0f; // Hz
    float dampingRatio = 0.0f;
    static void Describe(TypeBuilder<SpringJoint2D>& t);
};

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
