/*
 * Handles the buttons that lead from one scene to another or out of the game. The next level and
 * the replay are both worked out from the active scene's name, so no level number is stored here.
 * Start has to run before LoadNextLevel, because it creates the hidden dialog shown after the last
 * level.
 */
#include "screens/ButtonEvents.h"

#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "rules/Const.h"
#include "rules/Names.h"
#include "screens/MapPage.h"
#include "screens/ScreenSteps.h"

namespace rs {

void ButtonEvents::Describe(TypeBuilder<ButtonEvents>& t) {
    t.field("LevelCompleteTemplate", &ButtonEvents::LevelCompleteTemplate)
        .field("NextLevelButton", &ButtonEvents::NextLevelButton)
        .action("LoadNextLevel", &ButtonEvents::LoadNextLevel)
        .action("ReLoad", &ButtonEvents::ReLoad)
        .action("GoToMainMenu", &ButtonEvents::GoToMainMenu)
        .action("QuitOK", &ButtonEvents::QuitOK)
        .action("QuitCancel", &ButtonEvents::QuitCancel);
}
RS_REGISTER_COMPONENT(ButtonEvents)

void ButtonEvents::Start() {
    _levelCompleteDiaglog = screens::CreateHiddenDialog(LevelCompleteTemplate, object());
    if (Object* next = NextLevelButton.get()) next->SetActive(true);
}

void ButtonEvents::LoadNextLevel() {
    // Tested first because a "my/<id>" name yields no level number, and the button would otherwise
    // do nothing.
    if (IsMyLevelScene(Scenes::ActiveName())) {
        screens::BackToMyLevels(world());
        return;
    }
    const auto level = LevelNumberFromScene(Scenes::ActiveName());
    if (!level) return;
    const int next = *level + 1;
    // From level 279 this loads Level280; from 280, next is 281, so the dialog appears and the
    // scene stays.
    if (next > Const::MaxLevel) {
        screens::Show(_levelCompleteDiaglog);
        return;
    }
    Scenes::Load(LevelSceneName(next));
}

void ButtonEvents::ReLoad() {
    Scenes::Load(Scenes::ActiveName());
}
void ButtonEvents::GoToMainMenu() {
    Scenes::Load(SceneNames::MainMenu);
}
void ButtonEvents::QuitOK() {
    Scenes::Quit();
}
// Loading the menu afresh also creates all of its dialogs hidden again.
void ButtonEvents::QuitCancel() {
    Scenes::Load(SceneNames::MainMenu);
}

} // namespace rs
