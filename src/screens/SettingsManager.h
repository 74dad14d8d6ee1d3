#pragma once
// The settings dialog: three stored settings (music, sound, alarm) switched by buttons, each
// showing a check mark while its setting is on.
#include "engine/core/Component.h"

namespace rs {

template <class T> class TypeBuilder;

class SettingsManager : public Behaviour {
  public:
    static void Describe(TypeBuilder<SettingsManager>& t);

    /// Runs when the dialog is first shown: check marks from the stored settings.
    void Start() override;

    void ToggleBackgroundMusic();
    void ToggleSound();
    void ToggleAlarm();
    void GotoMainMenu();

  private:
    /// Switches the setting stored under `key` and its check mark; returns the new value.
    int Toggle(const char* key, const char* button, const char* check);
    void ShowCheck(const char* button, const char* check, bool on);
};

} // namespace rs
