/*
 * Prepares the menu's dialogs hidden at the start, so that a button action only has to show one or
 * load a scene. Dialogs whose template is unset stay empty references, and showing them does
 * nothing.
 */
#include "screens/Mainmenu.h"

#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "rules/Names.h"
#include "screens/ScreenSteps.h"

namespace rs {

void Mainmenu::Describe(TypeBuilder<Mainmenu>& t) {
    t.field("SettingsMenuTemplate", &Mainmenu::SettingsMenuTemplate)
        .field("QuitDialogTemplate", &Mainmenu::QuitDialogTemplate)
        .field("LevelCompleteTemplate", &Mainmenu::LevelCompleteTemplate)
        .action("StartGame", &Mainmenu::StartGame)
        .action("GotoLevelMap", &Mainmenu::GotoLevelMap)
        .action("Quit", &Mainmenu::Quit)
        .action("LoadSettings", &Mainmenu::LoadSettings);
}
RS_REGISTER_COMPONENT(Mainmenu)

void Mainmenu::Start() {
    _settingsMenu = screens::CreateHiddenDialog(SettingsMenuTemplate, object());
    _quitDialog = screens::CreateHiddenDialog(QuitDialogTemplate, object());
    _levelCompleteDialog = screens::CreateHiddenDialog(LevelCompleteTemplate, object());
}

void Mainmenu::StartGame() {
    // With nothing saved yet this starts level 1; the dialog passed in is shown only when the
    // furthest level passed is the last.
    screens::LoadLevelAfterFurthestPassed(_levelCompleteDialog);
}
void Mainmenu::GotoLevelMap() {
    // Goes to the loading screen, which then brings in the map itself.
    Scenes::Load(SceneNames::LoadingScreenLevelMap);
}
void Mainmenu::Quit() {
    // Nothing ends here; the choice is left to the dialog's own buttons.
    screens::Show(_quitDialog);
}
void Mainmenu::LoadSettings() {
    screens::Show(_settingsMenu);
}

} // namespace rs
