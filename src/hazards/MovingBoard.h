#pragma once
// A platform that shuttles between two waypoints, carrying the pieces set on it (its plank,
// barriers, a spring, saw discs) and the boy when he rides it. Passing an "EndPointCollider"
// object tells the boy to walk forward; leaving one on the way back to Position1 stops him.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/draw/Animator.h"

namespace rs {

template <class T> class TypeBuilder;

class MovingBoard : public Behaviour {
  public:
    /// The waypoints; only their world positions are used, read anew each time.
    Ref<Object> Position1;
    Ref<Object> Position2;
    /// Travel speed, world units per second.
    int MovingSpeed = 0;
    /// Its world position is the board's first target.
    Ref<Object> StartPosition;
    /// Pieces that ride on the board: they become its children before the first frame.
    Ref<Object> TriangleBarrier;
    Ref<Object> TriangleBarrier2;
    Ref<Object> TriangleBarrier3;
    Ref<Object> Spring;
    Ref<Object> Saw_circle1;
    Ref<Object> Saw_circle2;
    Ref<Object> Board;
    /// Asks the board's animation for its small-spring form.
    bool isSmallSpring = false;
    /// Receives "isSmallSpring"; may be unset.
    Ref<Animator> animator;

    static void Describe(TypeBuilder<MovingBoard>& t);

    Vec3 nextPosition() const { return _nextPosition; }

    void Start() override;
    void Update() override;
    void OnTriggerEnter(const Contact& c) override;
    void OnTriggerExit(const Contact& c) override;
    void OnDrawGuides(Guides& g) override;

  private:
    /// Current target of the shuttle, world units.
    Vec3 _nextPosition{0, 0, 0};
};

} // namespace rs
