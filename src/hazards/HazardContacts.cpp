/*
 * Picks one collider per object, the object's own before a child's, and has the physics engine
 * ignore that single pair; any further colliders on either object are left as they were.
 */
#include "hazards/HazardContacts.h"

#include <vector>

namespace rs::hazards {

Collider2D* FirstCollider(const Object& o) {
    if (auto* c = o.GetComponent<Collider2D>()) return c;
    std::vector<Collider2D*> below;
    o.GetComponentsInChildren(below);
    return below.empty() ? nullptr : below.front();
}

void IgnoreFirstColliders(const Contact& c, const Object& self) {
    Collider2D* mine = FirstCollider(self);
    if (!mine) mine = c.thisCollider;
    Collider2D* theirs = c.otherObject ? FirstCollider(*c.otherObject) : nullptr;
    if (!theirs) theirs = c.otherCollider;
    if (mine && theirs) Physics2D::IgnoreCollision(mine, theirs);
}

} // namespace rs::hazards
