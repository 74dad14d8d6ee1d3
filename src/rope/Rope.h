#pragma once
// A rope: before its first frame it builds a chain of hinged links from its hook down to the
// body that hangs at its end (the boy or a saw), then leaves the swinging to the physics.
#include "engine/core/Content.h"
#include "engine/core/Ref.h"
#include "rope/RopeSetter.h"

namespace rs {

template <class T> class TypeBuilder;

class Rope : public Behaviour {
  public:
    /// The fixed point the rope hangs from: a rigid body with a hinge joint, which the first
    /// link (or, with no links, the hanging body) is joined to.
    Ref<Object> hook;
    /// One link: rigid body, hinge joint (its second body is filled in here), tag "Link",
    /// trigger area with a RopeCutter. The links become children of the rope's object.
    Template linkTemplate;
    /// How many links are made.
    int links = 7;
    /// What hangs at the end: a Boy or a SawController, whatever the name says.
    Ref<RopeSetter> boy;
    /// World units the hook keeps to the last link (a rigid distance joint on the hook).
    float RopeDistance = 2.0f;

    static void Describe(TypeBuilder<Rope>& t);
    void Start() override;

    /// Builds the chain once; called from Start.
    void GenarateRope();
};

} // namespace rs
