/*
 * Holds the dialog and level-choice steps that the menu, pause and level screens call, so that
 * unset templates and the end of the game are handled alike in each.
 */
#include "screens/ScreenSteps.h"

#include "engine/core/Component.h"
#include "engine/core/World.h"
#include "engine/services/PreferenceStore.h"
#include "rules/Const.h"
#include "rules/Names.h"

namespace rs::screens {

Ref<Object> CreateHiddenDialog(const Template& t, const Object& owner) {
    if (!t) return nullptr;
    Object* dialog = Instantiate(t, owner.position(), Quat(1, 0, 0, 0), nullptr);
    if (dialog) dialog->SetActive(false);
    return dialog;
}

void Show(const Ref<Object>& dialog) {
    if (Object* d = dialog.get()) d->SetActive(true);
}

void LoadLevelAfterFurthestPassed(const Ref<Object>& levelComplete) {
    const int furthest = prefs::GetInt(PrefKeys::CurrentLevel, 0);
    // Nothing saved counts as 0 and leads to level 1; having passed the last level shows the
    // dialog and loads nothing.
    if (furthest + 1 > Const::MaxLevel) {
        Show(levelComplete);
        return;
    }
    Scenes::Load(LevelSceneName(furthest + 1));
}

} // namespace rs::screens
