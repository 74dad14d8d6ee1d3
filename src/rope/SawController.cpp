#include "rope/SawController.h"

#include "engine/audio/Audio.h"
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
constexpr float kVictimDelay = 0.1f; // a gunman or a bear takes the saw away this much later
constexpr float kBuzzGap = 0.3f;     // the least time between two buzzes of one saw
} // namespace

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
    // What the blade cuts into buzzes; a gunman or a bear it kills takes the saw away a tenth of
    // a second later (their own rule), and the saw leaves its puff then, as it does on landing.
    if (tag == Tags::Player || tag == Tags::Enemy || tag == Tags::Bear) {
        Buzz();
        if (tag != Tags::Player) PlanVanish(kVictimDelay);
        return;
    }
    if (tag != Tags::Ground && tag != Tags::Level1 && tag != Tags::Level2 && tag != Tags::Level3) return;
    if (Animator* a = animator.get()) a->SetBool(AnimParams::StopRotate, true);
    if (!landed_) Buzz();
    landed_ = true;
    PlanVanish(kVanishDelay);
}

void SawController::Buzz() {
    // Sliding along a body starts and ends touches many times a second: one buzz is enough.
    if (lastBuzz_ >= 0.0f && world().time() - lastBuzz_ < kBuzzGap) return;
    lastBuzz_ = world().time();
    PlaySoundEffect("audio/saw.ogg");
}

void SawController::PlanVanish(float delay) {
    // The earliest deadline wins: a second landing within the delay is passed over, and the
    // saw goes once.
    const float at = world().time() + delay;
    if (vanishAt_ >= 0.0f && vanishAt_ <= at) return;
    vanishAt_ = at;
    Invoke(&SawController::Vanish, delay);
}

void SawController::Vanish() {
    if (gone_) return;
    gone_ = true;
    // The puff stands where the blade was, so the player sees where it went.
    const Vec3 blade = object().position() + object().rotation() * Vec3(0.0f, -0.75f, 0.0f);
    BurstDebris(puffTemplate, blade, 6, 1.0f);
    Destroy(&object());
}

} // namespace rs
