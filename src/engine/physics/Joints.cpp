// Hinge and spring joints, rebuilt lazily before a step once both ends exist.
#include "engine/physics/PhysicsInternal.h"

#include "engine/core/Registry.h"

#include <algorithm>

namespace rs {

using namespace physics_internal;

namespace {
/// Box2D cannot join a body to itself: such a joint would hold nothing.
template <class T> std::string JointProblem(const T& j, std::string& field) {
    field = "connectedBody";
    const Rigidbody2D* other = j.connectedBody.get();
    // The same parent lookup as in BuildJoint finds the joint's body, so a joint refused here is
    // one that would be left off there. A null `other` passes, as an unset one means the world.
    if (other && other == j.object().template GetComponentInParent<Rigidbody2D>())
        return "the joint's own body; a joint holds two bodies (unset, it holds its body to the world)";
    return {};
}

template <class T> void DescribeJoint(TypeBuilder<T>& t) {
    t.field("connectedBody", static_cast<Ref<Rigidbody2D> T::*>(&T::connectedBody))
        .field("anchor", static_cast<Vec2 T::*>(&T::anchor), kWorldRange)
        .field("connectedAnchor", static_cast<Vec2 T::*>(&T::connectedAnchor), kWorldRange)
        .field("autoConfigureConnectedAnchor", static_cast<bool T::*>(&T::autoConfigureConnectedAnchor))
        .field("enabled", static_cast<bool T::*>(&T::enabled))
        .builds([](const T&, const TemplateBuilds&) {
            return WorldBuilds{0u, 1u};
        });
    t.check(&JointProblem<T>);
}
} // namespace

void HingeJoint2D::Describe(TypeBuilder<HingeJoint2D>& t) {
    DescribeJoint(t);
    t.field("useLimits", &HingeJoint2D::useLimits)
        .field("lowerAngle", &HingeJoint2D::lowerAngle, kAngleRange)
        .field("upperAngle", &HingeJoint2D::upperAngle, kAngleRange);
}
void SpringJoint2D::Describe(TypeBuilder<SpringJoint2D>& t) {
    DescribeJoint(t);
    t.field("autoConfigureDistance", &SpringJoint2D::autoConfigureDistance)
        .field("distance", &SpringJoint2D::distance, FieldRange{0, limits::kMaxShapeSize})
        .field("frequency", &SpringJoint2D::frequency, kFrequencyRange)
        .field("dampingRatio", &SpringJoint2D::dampingRatio, kFrequencyRange);
}
RS_REGISTER_COMPONENT(HingeJoint2D)
RS_REGISTER_COMPONENT(SpringJoint2D)

void Joint2D::MarkDirty() {
    dirty_ = true;
    if (PhysicsWorld* physics = PhysicsWorld::Find(world())) physics->impl().jointsDirty = true;
}

void Joint2D::SetConnectedBody(Rigidbody2D* b) {
    connectedBody = b;
    MarkDirty();
}

void Joint2D::SetEnabled(bool on) {
    enabled = on;
    MarkDirty();
    // Switching off takes effect at once; switching on waits for BuildJoint before the next step.
    if (!on) DestroyJoint();
}

void Joint2D::DestroyJoint() {
    if (joint_ && PhysicsWorld::Find(world())) {
        ImplOf(*this).b2w.DestroyJoint(joint_);
        ImplOf(*this).jointsChanged = true;
    }
    joint_ = nullptr;
}

void Joint2D::OnEnable() {
    auto& im = ImplOf(*this);
    dirty_ = true;
    im.jointsDirty = true;
    im.joints.Add(this);
}
void Joint2D::OnDisable() {
    if (!PhysicsWorld::Find(world())) return;
    // The joint stays in the world's list while switched off; OnDestroy takes it out.
    DestroyJoint();
}
void Joint2D::OnDestroy() {
    if (!PhysicsWorld::Find(world())) return;
    DestroyJoint();
    ImplOf(*this).joints.Remove(this);
}
Joint2D::~Joint2D() {
    if (slot_ < 0) return;
    if (PhysicsWorld* physics = PhysicsWorld::Find(world())) physics->impl().joints.Remove(this);
}

bool Joint2D::WorldAnchors(Vec2& onThis, Vec2& onConnected) const {
    if (!joint_) return false;
    // BuildJoint makes this object's body A and the connected one, or the ground, B.
    const b2Vec2 a = joint_->GetAnchorA(), b = joint_->GetAnchorB();
    onThis = {a.x, a.y};
    onConnected = {b.x, b.y};
    return true;
}

void PhysicsWorld::Impl::BuildJoint(Joint2D& j) {
    // Cleared before the early returns: a joint that cannot be built now stays off until
    // something, such as MarkDirty or OnEnable, marks it again.
    j.dirty_ = false;
    if (j.joint_) {
        b2w.DestroyJoint(j.joint_);
        jointsChanged = true;
        j.joint_ = nullptr;
    }
    if (!j.enabled || !j.object().activeInHierarchy()) return;
    Rigidbody2D* self = j.object().GetComponentInParent<Rigidbody2D>();
    if (!self || !self->body_) return;
    // A connected body that has been destroyed leaves the joint off; one never set means the world.
    if (j.connectedBody.expired()) return;
    Rigidbody2D* other = j.connectedBody.get();
    if (other && (!other->body_ || !other->object().activeInHierarchy())) return;
    b2Body* a = self->body_;
    b2Body* b = other ? other->body_ : nullptr;
    if (!b) {
        // Joined to the world: a static anchor body shared by all such joints.
        if (!ground) {
            // A default body definition is static, at the origin and unrotated, so the ground's
            // local points equal world points.
            b2BodyDef gd;
            ground = b2w.CreateBody(&gd);
        }
        b = ground;
    }
    // Box2D cannot join a body to itself (it asserts); such a joint holds nothing, so it stays off.
    if (a == b) return;
    const b2Vec2 worldA = WorldPoint(j.object(), j.anchor);
    b2Vec2 worldB;
    // Three cases for the far anchor: auto-configured, it is put on the near one (both at (2, 3),
    // say); for a joint to the world, `connectedAnchor` is read as a world position; otherwise it
    // is carried through the other object's transform.
    if (j.autoConfigureConnectedAnchor || !other) {
        worldB = other || j.autoConfigureConnectedAnchor ? worldA
                                                         : b2Vec2(j.connectedAnchor.x, j.connectedAnchor.y);
        if (!other && !j.autoConfigureConnectedAnchor) worldB = {j.connectedAnchor.x, j.connectedAnchor.y};
    } else {
        worldB = WorldPoint(other->object(), j.connectedAnchor);
    }
    if (!Sane(worldA) || !Sane(worldB)) return;
    if (auto* h = dynamic_cast<HingeJoint2D*>(&j)) {
        b2RevoluteJointDef d;
        d.bodyA = a;
        d.bodyB = b;
        d.localAnchorA = a->GetLocalPoint(worldA);
        d.localAnchorB = b->GetLocalPoint(worldB);
        // Limits count from the pose at building time: with this body at 10 degrees and the other
        // at 30, the reference is 20 and the joint angle starts at 0. A rebuild moves that zero.
        d.referenceAngle = b->GetAngle() - a->GetAngle();
        d.enableLimit = h->useLimits;
        // Box2D asserts that the lower limit is not above the upper one.
        d.lowerAngle = std::min(h->lowerAngle, h->upperAngle) * kDeg;
        // Limits entered in reverse, 45 and -10, become -10 to 45.
        d.upperAngle = std::max(h->lowerAngle, h->upperAngle) * kDeg;
        d.collideConnected = false;
        // When Box2D destroys the joint along with one of its bodies, SayGoodbye finds the Joint2D
        // through this pointer and clears `joint_`.
        d.userData.pointer = reinterpret_cast<uintptr_t>(&j);
        j.joint_ = b2w.CreateJoint(&d);
        jointsChanged = true;
    } else if (auto* s = dynamic_cast<SpringJoint2D*>(&j)) {
        b2DistanceJointDef d;
        d.bodyA = a;
        d.bodyB = b;
        d.localAnchorA = a->GetLocalPoint(worldA);
        d.localAnchorB = b->GetLocalPoint(worldB);
        float len = s->autoConfigureDistance ? (worldB - worldA).Length() : s->distance;
        // Anchors on the same spot measure 0 and are raised to the slop, so the length stays above
        // zero.
        len = std::max(len, b2_linearSlop);
        // The measured length is written back to the field; as the auto flag stays on, the next
        // rebuild measures afresh.
        if (s->autoConfigureDistance) s->distance = len;
        d.length = len;
        if (s->frequency <= 0.0f) {
            d.minLength = d.maxLength = len;
            d.stiffness = 0.0f;
            d.damping = 0.0f;
        } else {
            d.minLength = 0.0f;
            d.maxLength = FLT_MAX;
            // Stiffness is worked out from the two bodies' present masses, so it gives the asked
            // frequency for those masses until the joint is built again.
            b2LinearStiffness(d.stiffness, d.damping, s->frequency, s->dampingRatio, a, b);
        }
        // Unlike hinged bodies, those on a spring can still collide with each other.
        d.collideConnected = true;
        d.userData.pointer = reinterpret_cast<uintptr_t>(&j);
        j.joint_ = b2w.CreateJoint(&d);
        jointsChanged = true;
    }
}

} // namespace rs
