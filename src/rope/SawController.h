#pragma once
// A saw hanging from a rope in the boy's place. Once it falls and lands on the ground or a
// ledge it stops spinning and is gone 0.2 s later. What it kills is decided by its victims'
// own contact rules, through its tag "Saw"; the saw only adds what the player sees and hears:
// a buzz when it cuts into the boy, a gunman or a bear or lands, and a puff where it vanishes
// (also when a gunman or a bear it killed takes it away).
#include "engine/core/Content.h"
#include "engine/core/Ref.h"
#include "rope/RopeSetter.h"

namespace rs {

class Animator;
struct Contact;
template <class T> class TypeBuilder;

class SawController : public RopeSetter {
  public:
    /// Where the rope grips the saw: (0, -distanceFromLinkToSaw) in its own coordinates.
    float distanceFromLinkToSaw = 0.3f;
    /// Spins the saw ("stopRotate" stops it); optional. Unset: the saw's own animator, if any.
    Ref<Animator> animator;
    /// The puff (Debris drawings) left where the saw vanishes; may be unset.
    Template puffTemplate;

    static void Describe(TypeBuilder<SawController>& t);
    void OnCreate() override;
    void OnTouchBegin(const Contact& c) override;
    void SetEndToRope(Object* link) override;

  private:
    /// The saw goes, leaving its puff; once.
    void Vanish();
    /// Vanish in `delay` seconds, unless it is to go sooner already.
    void PlanVanish(float delay);
    /// The blade's sound, when it cuts into something or lands.
    void Buzz();
    float vanishAt_ = -1.0f;
    float lastBuzz_ = -1.0f;
    bool landed_ = false;
    bool gone_ = false;
};

} // namespace rs
