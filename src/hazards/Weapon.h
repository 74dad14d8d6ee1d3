#pragma once
// A gunman's gun: creates one bullet at the muzzle, turned the way the muzzle points.
#include "engine/core/Component.h"
#include "engine/core/Content.h"
#include "engine/core/Ref.h"

namespace rs {

template <class T> class TypeBuilder;

class Weapon : public Behaviour {
  public:
    /// The muzzle: bullets start at its world position with its world rotation.
    Ref<Object> firePoint;
    /// The bullet to create (a Bullet, a 2D body, a collider, tag "Bullet").
    Template bulletTemplate;

    static void Describe(TypeBuilder<Weapon>& t);

    /// Creates one bullet, without a parent. Nobody keeps track of it afterwards.
    void Shoot();
};

} // namespace rs
