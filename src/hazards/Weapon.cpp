/*
 * Spawns a bullet from the template with the muzzle's position and rotation; with either one
 * unset, a shot does nothing.
 */
#include "hazards/Weapon.h"

#include "engine/core/Registry.h"

namespace rs {

void Weapon::Describe(TypeBuilder<Weapon>& t) {
    t.field("firePoint", &Weapon::firePoint).field("bulletTemplate", &Weapon::bulletTemplate);
}
RS_REGISTER_COMPONENT(Weapon)

void Weapon::Shoot() {
    if (!firePoint || !bulletTemplate) return;
    Instantiate(bulletTemplate, firePoint->position(), firePoint->rotation());
}

} // namespace rs
