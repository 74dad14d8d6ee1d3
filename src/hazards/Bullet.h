#pragma once
// A gunman's bullet: launched along its own x axis before its first frame, then left to the
// physics. The boy's trigger rules decide what a hit does; a bullet that misses flies on.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace rs {

class Rigidbody2D;
template <class T> class TypeBuilder;

class Bullet : public Behaviour {
  public:
    /// Launch speed, world units per second.
    float speed = 20.0f;
    /// The bullet's own body (set in the template).
    Ref<Rigidbody2D> rigidBody;

    static void Describe(TypeBuilder<Bullet>& t);
    void Start() override;
};

} // namespace rs
