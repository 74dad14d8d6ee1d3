#pragma once
// A rigid body component: a Box2D body (dynamic, kinematic or static) for its object, with
// mass, gravity scale, damping and continuous collision; and what contact events carry.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

#include <span>

class b2Body;
class b2Fixture;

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
    /// Never removed for flying far outside the level (the body the level's outcome waits
    /// on): its behaviours hear OnLeftTheLevel instead, once.
    bool keepWhenFar = false;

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
    /// Place in the physics world's list of bodies; -1 while not in it.
    std::ptrdiff_t slot_ = -1;
    Vec2 pendingForce_{0, 0};
    /// The object's transform version at the last sync (a move of the object or of a parent
    /// bumps it): when it has not changed, neither has the object's world pose, and the sync
    /// skips it.
    std::uint64_t syncedVersion_ = ~0ull;
    /// The object's own transform version at the last sync: unchanged while the world pose
    /// moved means a parent carried the object (a rope on a carrier), not code placing it.
    std::uint64_t syncedOwnVersion_ = ~0ull;
    PhysicsPose synced_;
    /// The number of the last far-body check that found this body held by the level.
    std::uint32_t farCheck_ = 0;
    /// A kept body was told it left the level.
    bool toldLeft_ = false;
};

} // namespace rs
