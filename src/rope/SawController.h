#pragma once
// A saw hanging from a rope in the boy's place. Once it falls and lands on the ground or a
// ledge it stops spinning and is gone 0.2 s later. What it kills is decided by its victims'
// own contact rules, through its tag "Saw".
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
    /// The saw goes, leaving its puff.
    void Vanish();
    bool vanishing_ = false;
};

} // namespace rs
