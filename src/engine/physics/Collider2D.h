#pragma once
// Colliders: box, circle, polygon and edge shapes (solid or trigger areas), attached to the
// nearest rigid body on their object or a parent, or else to a static body of their own.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/physics/Rigidbody2D.h"

#include <vector>

class b2Body;
class b2Fixture;

namespace rs {

class Collider2D : public Component {
  public:
    bool isTrigger = false;
    float friction = 0.4f;
    float bounciness = 0.0f;
    Vec2 offset{0, 0};
    /// Colliders that share a group other than 0 never meet each other (a gunman's bullets,
    /// which would otherwise make contacts with their neighbours all along the stream).
    int collisionGroup = 0;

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
    /// Place in the physics world's list of colliders on a static body of their own; -1 while
    /// not in it.
    std::ptrdiff_t slot_ = -1;
    /// Entries of the touching-pair counts that name this collider, so that forgetting a
    /// collider that touches nothing (most of a large static scene) looks at no pair.
    int touchingPairs_ = 0;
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

} // namespace rs
