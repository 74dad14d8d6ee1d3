#pragma once
// The main menu: Play, the level map, the settings dialog and the quit dialog.
#include "engine/core/Component.h"
#include "engine/core/Content.h"
#include "engine/core/Ref.h"

namespace rs {

class Mainmenu : public Behaviour {
  public:
    /// The settings dialog (its root carries a SettingsManager); may be unset.
    Template SettingsMenuTemplate;
    /// The quit dialog (OK and Cancel call ButtonEvents.QuitOK / QuitCancel); may be unset.
    Template QuitDialogTemplate;
    /// The game-complete dialog, shown when Play finds no level left; may be unset.
    Template LevelCompleteTemplate;
    static void Describe(TypeBuilder<Mainmenu>& t);

    /// Creates the three dialogs hidden.
    void Start() override;

    void StartGame();
    void GotoLevelMap();
    void Quit();
    void LoadSettings();

    Object* settingsMenu() const { return _settingsMenu.get(); }
    Object* quitDialog() const { return _quitDialog.get(); }
    Object* levelCompleteDialog() const { return _levelCompleteDialog.get(); }

  private:
    // Top-level objects of the menu scene; they go away with it.
    Ref<Object> _settingsMenu;
    Ref<Object> _quitDialog;
    Ref<Object> _levelCompleteDialog;
};

} // namespace rs
