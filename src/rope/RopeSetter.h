#pragma once
// Whatever hangs at the end of a rope (the boy, a saw). The rope calls SetEndToRope once, after
// all its links exist, so the hanging body can join the last link's hinge joint to itself.
#include "engine/core/Component.h"

namespace rs {

class RopeSetter : public Behaviour {
  public:
    /// `link` is the rope's last link, or the hook itself when the rope has no links. The
    /// implementation joins that object's hinge joint to its own rigid body.
    virtual void SetEndToRope(Object* link) = 0;
};

} // namespace rs
