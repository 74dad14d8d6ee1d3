/*
 * Moves, turns, scales and fades a piece every frame and destroys its object once its life is
 * over. BurstDebris makes its pieces through SpawnDebris, which sets only velocity and spin, so
 * gravity, growth and life stay as the template has them.
 */
#include "rope/Debris.h"

#include "engine/core/Content.h"
#include "engine/core/Object.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "engine/draw/Sprite.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace rs {

void Debris::Describe(TypeBuilder<Debris>& t) {
    t.field("velocity", &Debris::velocity)
        .field("gravity", &Debris::gravity)
        .field("spin", &Debris::spin)
        .field("grow", &Debris::grow)
        .field("life", &Debris::life);
}
RS_REGISTER_COMPONENT(Debris)

void Debris::Update() {
    const float dt = world().deltaTime();
    std::vector<SpriteRenderer*> sprites;
    object().GetComponentsInChildren(sprites);
    // Negative means not yet taken. The first sprite's alpha becomes the starting point for all of
    // them, and later frames must not read it again, as it is already faded.
    if (startAlpha_ < 0.0f) startAlpha_ = sprites.empty() ? 1.0f : sprites.front()->alpha;
    age_ += dt;
    if (age_ >= life) {
        Destroy(&object());
        return;
    }
    velocity.y -= gravity * dt;
    object().SetPosition(object().position() + Vec3(velocity * dt, 0.0f));
    if (spin != 0.0f) object().SetEulerAngles(object().eulerAngles() + Vec3(0.0f, 0.0f, spin * dt));
    if (grow != 0.0f) object().SetLocalScale(object().localScale() * (1.0f + grow * dt));
    const float left = 1.0f - age_ / std::max(life, 1e-3f);
    for (SpriteRenderer* s : sprites)
        s->alpha = startAlpha_ * left;
}

Object* SpawnDebris(const Template& piece, Vec3 at, Quat rotation, Vec2 velocity, float spin) {
    if (!piece.root()) return nullptr;
    Object* o = Instantiate(piece, at, rotation);
    Debris* d = o ? o->GetComponent<Debris>() : nullptr;
    if (!d) return o;
    d->velocity = velocity;
    d->spin = spin;
    return o;
}

void BurstDebris(const Template& piece, Vec3 at, int count, float speed) {
    for (int i = 0; i < count; ++i) {
        // Angle from straight up in radians, -1 to 1: three pieces get -1, 0 and 1, and a single
        // one goes straight up, avoiding a division by zero.
        const float a =
            count > 1 ? -1.0f + 2.0f * static_cast<float>(i) / static_cast<float>(count - 1) : 0.0f;
        SpawnDebris(piece, at, Quat(1, 0, 0, 0), Vec2(std::sin(a) * speed, std::cos(a) * speed * 0.6f),
                    a * 90.0f);
    }
}

} // namespace rs
