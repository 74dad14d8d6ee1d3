// Free bodies far outside the level are removed: a bullet or an arrow that missed, a saw that
// fell past every ledge. Nothing can bring them back, and left alone they would cost every
// step for as long as the level stays open (a gunman firing at a player who waits on the
// passed dialog adds sixty bodies a second).
//
// The level is what the camera sees, every piece that does not fly freely (static and kinematic
// bodies, colliders on a static body of their own) and everything joined to such a piece by
// joints, however far it reaches (a long rope's links, the boy hanging from it). A free body is
// removed once its box lies more than kFarMargin beyond that on some side and it is moving,
// or being pulled by gravity, further away on that side: a bullet flying on, a saw falling,
// but not an arrow still rising that will come back down.
#include "engine/physics/PhysicsInternal.h"

#include "engine/draw/Camera.h"

#include <utility>

namespace rs {

using namespace physics_internal;

namespace {

/// The box around a body's fixtures, or its position when it has none.
b2AABB BoxOf(b2Body* b) {
    b2AABB box;
    bool any = false;
    for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext())
        for (int32 i = 0; i < f->GetShape()->GetChildCount(); ++i) {
            if (any) {
                box.Combine(f->GetAABB(i));
            } else {
                box = f->GetAABB(i);
                any = true;
            }
        }
    if (!any) box.lowerBound = box.upperBound = b->GetPosition();
    return box;
}

/// Beyond the level on this axis and heading further away (velocity and acceleration).
bool Leaving(float low, float high, float levelLow, float levelHigh, float velocity, float acceleration) {
    if (low > levelHigh) return velocity >= 0.0f && acceleration >= 0.0f;
    if (high < levelLow) return velocity <= 0.0f && acceleration <= 0.0f;
    return false;
}

} // namespace

void PhysicsWorld::Impl::RemoveFarBodies() {
    // One look for the camera, not one per figure.
    const Camera::Mapping view = Camera::CurrentMapping();
    const Vec2 centre = view.centre;
    const float halfHeight = view.halfHeight;
    b2AABB level;
    level.lowerBound = {centre.x - halfHeight * kViewAspect, centre.y - halfHeight};
    level.upperBound = {centre.x + halfHeight * kViewAspect, centre.y + halfHeight};

    // Every piece that does not fly freely is held; so is every free body joined to one. A free
    // body is marked as held with this check's number (every free body has a Rigidbody2D):
    // cheaper than a set of them, which took more than the rest of the check together.
    ++farCheck;
    std::vector<b2Body*>& held = farHeld;
    held.clear();
    for (b2Body* b = b2w.GetBodyList(); b; b = b->GetNext())
        if (b->GetType() != b2_dynamicBody) held.push_back(b);
    auto hold = [&](b2Body* b) {
        // Non-free bodies are all held already.
        if (b->GetType() != b2_dynamicBody) return false;
        auto* rb = reinterpret_cast<Rigidbody2D*>(b->GetUserData().pointer);
        if (rb->farCheck_ == farCheck) return false;
        rb->farCheck_ = farCheck;
        return true;
    };
    for (std::size_t i = 0; i < held.size(); ++i)
        for (b2JointEdge* e = held[i]->GetJointList(); e; e = e->next)
            if (hold(e->other)) held.push_back(e->other);
    for (b2Body* b : held)
        if (b != ground) level.Combine(BoxOf(b));
    level.lowerBound -= b2Vec2(kFarMargin, kFarMargin);
    level.upperBound += b2Vec2(kFarMargin, kFarMargin);

    const b2Vec2 gravity = b2w.GetGravity();
    for (Rigidbody2D* rb : live) {
        b2Body* b = rb->body_;
        if (!b || b->GetType() != b2_dynamicBody || rb->farCheck_ == farCheck) continue;
        const b2AABB box = BoxOf(b);
        const b2Vec2 v = b->GetLinearVelocity();
        const b2Vec2 a = b->GetGravityScale() * gravity;
        if (Leaving(box.lowerBound.x, box.upperBound.x, level.lowerBound.x, level.upperBound.x, v.x, a.x) ||
            Leaving(box.lowerBound.y, box.upperBound.y, level.lowerBound.y, level.upperBound.y, v.y, a.y)) {
            if (!rb->keepWhenFar) {
                world.Destroy(&rb->object());
                continue;
            }
            // What the level's outcome waits on stays; its owner decides what leaving means.
            if (std::exchange(rb->toldLeft_, true)) continue;
            for (auto& c : rb->object().components())
                if (auto* beh = dynamic_cast<Behaviour*>(c.get()); beh && beh->started())
                    beh->OnLeftTheLevel();
        }
    }
}

} // namespace rs
