/*
 * Joins a hanging saw to its rope and removes it after it lands. SetEndToRope ties the given
 * link's hinge to the saw's body; from then on only contacts drive the code. The first touch of a
 * ground or ledge tag stops the spin and schedules Vanish, which leaves a puff and destroys the
 * object.
 */
#include "rope/SawController.h"

#include "engine/core/Limits.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "engine/draw/Animator.h"
#include "engine/physics/Physics.h"
#include "rope/Debris.h"
#include "rules/Names.h"

namespace rs {

namespace {
constexpr float kVanishDelay = 0.2f; // seconds between landing and removal
}

void SawController::Describe(TypeBuilder<SawController>& t) {
    t.field("distanceFromLinkToSaw", &SawController::distanceFromLinkToSaw,
            FieldRange{-limits::kMaxShapeSize, limits::kMaxShapeSize})
        .field("animator", &SawController::animator)
        .field("puffTemplate", &SawController::puffTemplate);
}
RS_REGISTER_COMPONENT(SawController)

void SawController::OnCreate() {
    if (!animator) animator = object().GetComponent<Animator>();
}

void SawController::SetEndToRope(Object* link) {
    if (!link) return;
    auto* hinge = link->GetComponent<HingeJoint2D>();
    if (!hinge) return;
    hinge->SetConnectedBody(object().GetComponent<Rigidbody2D>());
    // The anchor is set by hand, so automatic placement is switched off first. With the default
    // 0.3 it becomes (0, -0.3).
    hinge->autoConfigureConnectedAnchor = false;
    hinge->connectedAnchor = Vec2(0.0f, -distanceFromLinkToSaw);
    hinge->MarkDirty();
}

void SawController::OnTouchBegin(const Contact& c) {
    Object* other = c.otherObject;
    if (!other) return;
    const std::string& tag = other->tag;
    if (tag != Tags::Ground && tag != Tags::Level1 && tag != Tags::Level2 && tag != Tags::Level3) return;
    if (Animator* a = animator.get()) a->SetBool(AnimParams::StopRotate, true);
    // A second landing within the delay is passed over: the saw goes once.
    if (vanishing_) return;
    // Never cleared, since the object is destroyed when the delay ends.
    vanishing_ = true;
    Invoke(&SawController::Vanish, kVanishDelay);
}

void SawController::Vanish() {
    // The puff stands where the blade was, so the player sees where it went.
    const Vec3 blade = object().position() + object().rotation() * Vec3(0.0f, -0.75f, 0.0f);
    // The offset turns with the saw: at (2, 5) unrotated the puff is centred on (2, 4.25), upside
    // down on (2, 5.75).
    BurstDebris(puffTemplate, blade, 6, 1.0f);
    Destroy(&object());
}

} // namespace rs
