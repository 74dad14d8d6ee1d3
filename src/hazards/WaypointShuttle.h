#pragma once
// The back-and-forth movement between two waypoints that boards, rope carriers, gunmen and bears
// share. Each user keeps its own target (`_nextPosition`) and passes its variant: how it tests
// arrival, what it does when it turns, and what it does between the arrival tests and the move.
//
// One step:
//   1. if the object is at Position1 (by the user's arrival test): turn action for Position1,
//      target = Position2;
//   2. if it is at Position2: turn action for Position2, target = Position1 (when both hold, this
//      one decides);
//   3. the user's hook before moving (gunmen and bears set their walk animation here);
//   4. move towards the target by at most speed x frame time, landing exactly on it, so that the
//      exact arrival tests succeed at the start of the next step.
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include <cmath>

namespace rs {

enum class ArrivalTest {
    /// Exact single-precision equality of the x coordinates; y and z are ignored.
    XOnly,
    /// Squared distance (single precision) below 9.99999944e-11, the float nearest 1e-10.
    VectorEquality,
};

/// Below this squared distance two points count as the same point.
inline constexpr float kSamePointSqrDistance = 9.99999944e-11f;

namespace shuttle {

/// Does `p` match the waypoint position `w` under `test`?
inline bool Arrived(Vec3 p, Vec3 w, ArrivalTest test) {
    if (test == ArrivalTest::XOnly) return p.x == w.x;
    return SqrLength(w - p) < kSamePointSqrDistance;
}

/// Step 4: the point reached from `p` towards `target` with a step of at most `maxStep` world
/// units; exactly `target` when it is within reach (or already there).
inline Vec3 StepTowards(Vec3 p, Vec3 target, float maxStep) {
    const Vec3 d = target - p;
    const float length = std::sqrt(SqrLength(d));
    if (length <= maxStep || length == 0.0f) return target;
    return p + d * (maxStep / length);
}

/// The first target: the world position of `startPosition`, or (0, 0, 0) when it is unset.
inline Vec3 StartTarget(const Ref<Object>& startPosition) {
    return startPosition ? startPosition->position() : Vec3{0, 0, 0};
}

/// A user that needs no action at a waypoint or before the move.
struct NoAction {
    void operator()() const {}
};

/// One step of the shuttle for `self` between `position1` and `position2` (both set), moving at
/// `speed` world units per second for `frameTime` seconds.
template <class TurnAt1 = NoAction, class TurnAt2 = NoAction, class BeforeMove = NoAction>
void Step(Object& self, const Object& position1, const Object& position2, Vec3& nextPosition, float speed,
          float frameTime, ArrivalTest test, TurnAt1 turnAt1 = {}, TurnAt2 turnAt2 = {},
          BeforeMove beforeMove = {}) {
    if (Arrived(self.position(), position1.position(), test)) {
        turnAt1();
        nextPosition = position2.position();
    }
    // Read again: the turn action may have moved the object (a turn about its own axis does
    // not, but nothing here relies on that).
    if (Arrived(self.position(), position2.position(), test)) {
        turnAt2();
        nextPosition = position1.position();
    }
    beforeMove();
    self.SetPosition(StepTowards(self.position(), nextPosition, speed * frameTime));
}

} // namespace shuttle
} // namespace rs
