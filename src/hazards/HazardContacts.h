#pragma once
// Contact helpers the gunman and the bear share.
#include "engine/core/Object.h"
#include "engine/physics/Physics.h"

namespace rs::hazards {

/// The collider that stands for `o` when collisions are switched off: the first one on the
/// object itself, else (a body whose colliders sit on children) the first one below it.
Collider2D* FirstCollider(const Object& o);

/// Switches off collisions for the rest of the level between the first collider of `self` and
/// that of the other object of `c`. When either object has no collider of its own, the collider
/// named by the contact stands in for it, so that the pair never touches again.
void IgnoreFirstColliders(const Contact& c, const Object& self);

} // namespace rs::hazards
