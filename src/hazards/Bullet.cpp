#include "hazards/Bullet.h"

#include "engine/core/Limits.h"
#include "engine/core/Registry.h"
#include "engine/physics/Physics.h"

namespace rs {

void Bullet::Describe(TypeBuilder<Bullet>& t) {
    t.field("speed", &Bullet::speed, FieldRange{-limits::kMaxSpeed, limits::kMaxSpeed})
        .field("rigidBody", &Bullet::rigidBody);
}
RS_REGISTER_COMPONENT(Bullet)

void Bullet::Start() {
    if (!rigidBody) return;
    // The muzzle's turn (including a gunman's mirror about y) decides the direction of flight.
    const Vec3 dir = object().right() * speed;
    rigidBody->SetVelocity({dir.x, dir.y});
}

} // namespace rs
