#include "rope/Rope.h"

#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "engine/physics/Physics.h"

namespace rs {

void Rope::Describe(TypeBuilder<Rope>& t) {
    t.field("hook", &Rope::hook)
        .field("linkTemplate", &Rope::linkTemplate)
        .field("links", &Rope::links)
        .field("boy", &Rope::boy)
        .field("RopeDistance", &Rope::RopeDistance);
}
RS_REGISTER_COMPONENT(Rope)

void Rope::Start() {
    GenarateRope();
}

void Rope::GenarateRope() {
    Object* previous = hook.get();
    if (!previous) return;
    // Every link starts on the rope's own position; the joints draw them out into a chain once
    // the physics runs.
    for (int made = 0; made < links; ++made) {
        Object* link = Instantiate(linkTemplate, object().position(), Quat(1, 0, 0, 0), &object());
        if (!link) break;
        if (auto* hinge = previous->GetComponent<HingeJoint2D>())
            hinge->SetConnectedBody(link->GetComponent<Rigidbody2D>());
        previous = link;
    }
    if (RopeSetter* end = boy.get()) end->SetEndToRope(previous);
    // With no link at all the hook would be held to itself: nothing to add.
    if (previous == hook.get()) return;
    auto* spring = hook->AddComponent<SpringJoint2D>();
    spring->SetConnectedBody(previous->GetComponent<Rigidbody2D>());
    spring->autoConfigureConnectedAnchor = false;
    spring->autoConfigureDistance = false;
    spring->distance = RopeDistance;
    // Frequency 0 is the stiffest setting: the hook holds the last link at exactly that distance.
    spring->frequency = 0.0f;
    spring->MarkDirty();
}

} // namespace rs
