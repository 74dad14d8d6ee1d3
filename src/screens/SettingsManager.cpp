/*
 * Mirrors three stored on/off settings as check marks and flips them on a button press. Start
 * reads each setting once to set its mark; after that Toggle writes the new value and updates the
 * mark together, so the two stay equal. The preference store is the only state, as the class has
 * no fields of its own.
 */
#include "screens/SettingsManager.h"

#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "engine/services/PreferenceStore.h"
#include "rules/Const.h"
#include "rules/Names.h"
#include "screens/BackGroundMusic.h"

namespace rs {

void SettingsManager::Describe(TypeBuilder<SettingsManager>& t) {
    t.action("ToggleBackgroundMusic", &SettingsManager::ToggleBackgroundMusic)
        .action("ToggleSound", &SettingsManager::ToggleSound)
        .action("ToggleAlarm", &SettingsManager::ToggleAlarm)
        .action("GotoMainMenu", &SettingsManager::GotoMainMenu);
}
RS_REGISTER_COMPONENT(SettingsManager)

void SettingsManager::ShowCheck(const char* button, const char* check, bool on) {
    // The buttons and their marks are part of the dialog's content; a dialog without them is
    // passed over rather than crashing.
    if (Object* b = object().Find(button))
        if (Object* c = b->Find(check)) c->SetActive(on);
}

void SettingsManager::Start() {
    using namespace ChildNames;
    // The default of 1 means a setting that was never stored counts as on; Toggle must use the
    // same default, or the first press would not match the mark shown.
    ShowCheck(BackgroundSoundButton, BackgroundSoundCheck, prefs::GetInt(Const::BackGroundMusicKey, 1) == 1);
    ShowCheck(SoundButton, SoundCheck, prefs::GetInt(Const::SoundKey, 1) == 1);
    ShowCheck(AlarmButton, AlarmCheck, prefs::GetInt(Const::AlarmKey, 1) == 1);
}

int SettingsManager::Toggle(const char* key, const char* button, const char* check) {
    // Only 1 counts as on, so any other stored value, such as 0 or 2, turns into 1 on the next
    // press, and a setting never stored turns into 0.
    const int value = prefs::GetInt(key, 1) == 1 ? 0 : 1;
    prefs::SetInt(key, value);
    ShowCheck(button, check, value == 1);
    return value;
}

void SettingsManager::ToggleBackgroundMusic() {
    Toggle(Const::BackGroundMusicKey, ChildNames::BackgroundSoundButton, ChildNames::BackgroundSoundCheck);
    // The music object is told as well because it may be playing now; when there is none, only the
    // stored value and the mark change.
    if (BackGroundMusic* music = BackGroundMusic::Instance()) music->TogggleBackGroundMusic();
}

void SettingsManager::ToggleSound() {
    // No object is told here: the effects gain function in SoundEffects.cpp reads this key each
    // time it is called.
    Toggle(Const::SoundKey, ChildNames::SoundButton, ChildNames::SoundCheck);
}
void SettingsManager::ToggleAlarm() {
    Toggle(Const::AlarmKey, ChildNames::AlarmButton, ChildNames::AlarmCheck);
}
void SettingsManager::GotoMainMenu() {
    Scenes::Load(SceneNames::MainMenu);
}

} // namespace rs
