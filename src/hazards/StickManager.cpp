#include "hazards/StickManager.h"

#include "engine/core/Limits.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "engine/draw/Camera.h"
#include "engine/input/Input.h"
#include "rules/Names.h"

#include <algorithm>

namespace rs {

void StickManager::Describe(TypeBuilder<StickManager>& t) {
    t.field("speed", &StickManager::speed, FieldRange{0, limits::kMaxSpeed});
}
RS_REGISTER_COMPONENT(StickManager)

namespace {
/// The object a ray-cast hit moves: its collider's body's object, or the collider's own.
Object* HitObject(Collider2D* collider) {
    if (!collider) return nullptr;
    if (Rigidbody2D* body = collider->attachedRigidbody()) return &body->object();
    return &collider->object();
}
} // namespace

void StickManager::Update() {
    if (!Input::PointerPressedThisFrame()) return;
    const Vec2 screen = Input::pointerPosition();
    const Vec3 world = Camera::ScreenToWorld({screen.x, screen.y, 0.0f});
    RaycastHit2D hit = Physics2D::Raycast({world.x, world.y}, {0.0f, 0.0f});
    if (!hit) return;
    Object* target = HitObject(hit.collider);
    if (!target || target->tag != Tags::Stick) return;
    StartRoutine(smooth_move(hit, object().forward()));
}

Routine StickManager::smooth_move(RaycastHit2D hit, Vec3 direction) {
    // The hit's collider is looked up anew each step through a handle, so a stick removed
    // mid-slide simply ends the slide.
    const Ref<Collider2D> collider(hit.collider);
    const float startime = Time::time();
    // A speed of 0 or less would never end the slide; such a slide does not run.
    if (speed <= 0.0f) co_return;
    for (;;) {
        const float e = (Time::time() - startime) * speed;
        if (e >= 1.0f) co_return;
        const float f = std::clamp(e, 0.0f, 1.0f);
        Object* stick = HitObject(collider.get());
        if (!stick) co_return;
        stick->SetPosition(stick->position() + direction * f);
        stick->TranslateSelf({speed, 0.0f, 0.0f});
        co_await NextFrame{};
    }
}

} // namespace rs
