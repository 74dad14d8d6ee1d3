#pragma once
// Joints between two bodies (or a body and the world): hinges and springs.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/physics/Rigidbody2D.h"

#include <optional>

class b2Joint;

namespace rs {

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
    /// The Box2D joint is made again before the next step (after a change of its fields).
    void MarkDirty();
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
    /// Place in the physics world's list of joints; -1 while not in it.
    std::ptrdiff_t slot_ = -1;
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

} // namespace rs
