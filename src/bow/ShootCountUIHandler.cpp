#include "bow/ShootCountUIHandler.h"

#include "engine/core/Object.h"
#include "engine/core/Registry.h"
#include "rules/Const.h"

namespace rs {

void ShootCountUIHandler::Describe(TypeBuilder<ShootCountUIHandler>&) {}
RS_REGISTER_COMPONENT(ShootCountUIHandler)

void ShootCountUIHandler::OnCreate() {
    Instance = this;
}

void ShootCountUIHandler::UpdateShootCountUI(int count) {
    if (count == Const::MaxShootCount) return;
    // A counter with fewer icons than shots simply has nothing to hide at that position.
    if (Object* icon = object().GetChild(count)) icon->SetActive(false);
}

} // namespace rs
