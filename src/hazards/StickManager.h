#pragma once
// Sliding sticks: a tap on an object tagged "stick" starts a slide (smooth_move) that, for
// 1 / speed seconds, pushes the stick `speed` world units along its own x axis every frame and
// drifts it along this manager's forward axis by a growing fraction.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "engine/physics/Physics.h"

namespace rs {

template <class T> class TypeBuilder;

class StickManager : public Behaviour {
  public:
    static void Describe(TypeBuilder<StickManager>& t);

    /// The slide of the stick named by `hit`, along `direction` (a unit vector, world space).
    Routine smooth_move(RaycastHit2D hit, Vec3 direction);

    float getSpeed() const { return speed; }
    void Update() override;

  private:
    /// Per second, the growth of a slide's time fraction; per frame, the distance (world units)
    /// a sliding stick moves along its own x axis. Has to be positive.
    float speed = 0.1f;
};

} // namespace rs
