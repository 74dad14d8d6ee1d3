#include "rope/Rope.h"

#include "engine/core/Limits.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "engine/physics/Physics.h"

#include <cmath>

namespace rs {

void Rope::Describe(TypeBuilder<Rope>& t) {
    t.field("hook", &Rope::hook)
        .field("linkTemplate", &Rope::linkTemplate)
        .field("links", &Rope::links, FieldRange{0, limits::kMaxRopeLinks})
        .field("boy", &Rope::boy)
        .field("RopeDistance", &Rope::RopeDistance, FieldRange{0, limits::kMaxShapeSize})
        // Its links, and the hook's distance joint to the last of them.
        .builds([](const Rope& r, const TemplateBuilds& templateBuilds) {
            WorldBuilds made;
            if (!r.linkTemplate || r.links <= 0) return made;
            const WorldBuilds link = templateBuilds(r.linkTemplate);
            made.bodies = link.bodies * std::size_t(r.links);
            made.joints = link.joints * std::size_t(r.links) + 1;
            return made;
        });
}
RS_REGISTER_COMPONENT(Rope)

void Rope::Start() {
    GenarateRope();
}

void Rope::GenarateRope() {
    Object* previous = hook.get();
    if (!previous) return;
    // The links are laid out as a straight chain from the hook towards what hangs at the end
    // (straight down when nothing does), each link's top hinge on the hinge above it. A chain
    // that starts whole has nothing to draw out: drawn out from one point, a long rope's last
    // link was thrown its whole length at once by the hook's distance joint and the chain
    // flew apart.
    const Vec3 top = previous->position();
    Vec3 toward = boy ? boy->object().position() - top : Vec3(0, -1, 0);
    toward.z = 0.0f;
    const float length = glm::length(toward);
    const Vec3 down = length > 1e-4f ? toward / length : Vec3(0, -1, 0);
    // The turn about z that points a link's own -y axis along the chain.
    const Quat turn = QuatFromEuler({0.0f, 0.0f, glm::degrees(std::atan2(down.x, -down.y))});
    for (int made = 0; made < links; ++made) {
        auto* above = previous->GetComponent<HingeJoint2D>();
        Vec3 at = object().position();
        if (above) {
            at = previous->TransformPoint(Vec3(above->anchor, 0.0f)) -
                 turn * Vec3(above->connectedAnchor, 0.0f);
            at.z = object().position().z;
        }
        Object* link = Instantiate(linkTemplate, at, turn, &object());
        if (!link) break;
        if (above) above->SetConnectedBody(link->GetComponent<Rigidbody2D>());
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
