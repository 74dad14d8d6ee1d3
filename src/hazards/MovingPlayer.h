#pragma once
// A rope carrier: a moving anchor from which up to six ropes hang. It shuttles between its
// waypoints and the ropes, with whatever hangs from them, travel along.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

namespace rs {

template <class T> class TypeBuilder;

class MovingPlayer : public Behaviour {
  public:
    /// The waypoints (required); only their world positions are used, read anew each time.
    Ref<Object> Position1;
    Ref<Object> Position2;
    /// Travel speed, world units per second.
    int MovingSpeed = 0;
    /// Its world position is the carrier's first target (required).
    Ref<Object> StartPosition;
    /// Ropes (objects with a Rope) hanging from the carrier; any may be unset.
    Ref<Object> Rope1;
    Ref<Object> Rope2;
    Ref<Object> Rope3;
    Ref<Object> Rope4;
    Ref<Object> Rope5;
    Ref<Object> Rope6;

    static void Describe(TypeBuilder<MovingPlayer>& t);

    Vec3 nextPosition() const { return _nextPosition; }

    void Start() override;
    void Update() override;
    void OnDrawGuides(Guides& g) override;

  private:
    /// Current target of the shuttle, world units.
    Vec3 _nextPosition{0, 0, 0};
};

} // namespace rs
