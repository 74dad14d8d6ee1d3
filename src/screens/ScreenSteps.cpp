#include "screens/ScreenSteps.h"

#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/services/PreferenceStore.h"
#include "rules/Const.h"
#include "rules/Names.h"

#include <algorithm>
#include <string>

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
    const int stored = prefs::GetInt(PrefKeys::CurrentLevel, 0);
    // A stored value no pass could have written (a negative level, one past the last) would load
    // a scene that does not exist: it counts as the nearest value a pass could have written.
    const int furthest = std::clamp(stored, 0, Const::MaxLevel);
    if (furthest != stored) {
        Log::Error(std::string("saved progress: \"") + PrefKeys::CurrentLevel + "\" is " +
                   std::to_string(stored) + ", outside 0 to " + std::to_string(Const::MaxLevel) +
                   "; it counts as " + std::to_string(furthest));
    }
    if (furthest + 1 > Const::MaxLevel) {
        Show(levelComplete);
        return;
    }
    Scenes::Load(LevelSceneName(furthest + 1));
}

} // namespace rs::screens
