#pragma once
// Steps that several screen behaviours share: creating a dialog hidden, showing it, and the
// "level after the furthest one passed" choice of Play and Next available level.
#include "engine/core/Content.h"
#include "engine/core/Ref.h"

namespace rs::screens {

/// Creates the dialog from `t` at `owner`'s world position, with no rotation and no parent,
/// and hides it. Null when `t` is unset.
Ref<Object> CreateHiddenDialog(const Template& t, const Object& owner);
/// Shows the dialog; an unset one is passed over.
void Show(const Ref<Object>& dialog);
/// Loads level "currentLevel" + 1, or shows `levelComplete` when that is past the last level.
void LoadLevelAfterFurthestPassed(const Ref<Object>& levelComplete);

} // namespace rs::screens
