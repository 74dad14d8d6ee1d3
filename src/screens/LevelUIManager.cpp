/*
 * Runs the rating icons and the navigation buttons around a level. Each step except the jump to
 * the main menu or the next available level works from the active scene's name: the number parsed
 * from it picks the score key, the following scene and the hinted mark. Next and Replay log their
 * event before they ask for a scene, and Start must have run for the complete dialog to exist.
 */
#include "screens/LevelUIManager.h"

#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "engine/services/Analytics.h"
#include "engine/services/PreferenceStore.h"
#include "rules/Const.h"
#include "rules/Names.h"
#include "screens/ChapterCard.h"
#include "screens/LevelHint.h"
#include "screens/MapPage.h"
#include "screens/ScreenSteps.h"

namespace rs {

void LevelUIManager::Describe(TypeBuilder<LevelUIManager>& t) {
    t.field("LevelCompleteTemplate", &LevelUIManager::LevelCompleteTemplate)
        .field("NextLevelButton", &LevelUIManager::NextLevelButton)
        .action("LoadNextLevel", &LevelUIManager::LoadNextLevel)
        .action("ReLoadLevel", &LevelUIManager::ReLoadLevel)
        .action("GotoMainMenu", &LevelUIManager::GotoMainMenu)
        .action("GotoNextAvailableLevel", &LevelUIManager::GotoNextAvailableLevel);
}
RS_REGISTER_COMPONENT(LevelUIManager)

void LevelUIManager::Start() {
    ShowRating();
    // With an unset template this stays null and Show passes over it, so Next after the last level
    // then shows nothing.
    _levelCompleteDiaglog = screens::CreateHiddenDialog(LevelCompleteTemplate, object());
    if (Object* next = NextLevelButton.get()) next->SetActive(true);
}

void LevelUIManager::ShowRating() {
    // The level map's name contains "Level" too; there a manager only holds button actions.
    const std::string& scene = Scenes::ActiveName();
    int score = 0;
    if (IsMyLevelScene(scene)) {
        score = prefs::GetInt(PrefKeys::MyLevelScoreTemp(MyLevelIdOf(scene)), 0);
    } else {
        if (scene.find("Level") == std::string::npos || scene == SceneNames::LevelMap) return;
        const auto level = LevelNumberFromScene(scene);
        if (!level) return;
        score = prefs::GetInt(PrefKeys::ScoreLevelTemp(*level), 0);
    }
    auto hide = [this](const char* name) {
        if (Object* icon = object().Find(name)) icon->SetActive(false);
    };
    // The thresholds nest, so icons drop out from the right: 250 hides only the right one, 150 the
    // right and centre, 0 all three.
    if (score < 300) hide(ChildNames::CherryRight);
    if (score < 200) hide(ChildNames::CherryCenter);
    if (score <= 0) hide(ChildNames::CherryLeft);
}

void LevelUIManager::LoadNextLevel() {
    // A player's own level has no next one among the 280: Next goes back to the player's levels.
    if (IsMyLevelScene(Scenes::ActiveName())) {
        screens::BackToMyLevels(world());
        return;
    }
    const auto level = LevelNumberFromScene(Scenes::ActiveName());
    if (!level) return;
    const int next = *level + 1;
    // Reported before the test below: Next after the last level reports Level281.
    std::vector<AnalyticsParam> params = {{Analytics::ParameterLevelName, LevelSceneName(next)}};
    // The mark belongs to the attempt just ended, so it is looked up by the finished level while
    // the event names the next one.
    LevelHint::AddHintedParam(*level, params);
    Analytics::LogEvent(Analytics::EventLevelUp, params);
    if (next > Const::MaxLevel) {
        screens::Show(_levelCompleteDiaglog);
        return;
    }
    // At the end of a chapter the card is shown instead, and the next scene is not loaded here.
    if (ChapterCard::EndsChapter(world(), *level)) {
        ChapterCard::ShowAfter(*level);
        return;
    }
    Scenes::Load(LevelSceneName(next));
}

void LevelUIManager::ReLoadLevel() {
    const std::string scene = Scenes::ActiveName();
    std::vector<AnalyticsParam> params = {{"CurrentLevel", scene}, {"GetLifeCount", std::int64_t{6}}};
    // A scene whose name gives no level number is still reported and reloaded, only without the
    // hinted mark.
    if (const auto level = LevelNumberFromScene(scene)) LevelHint::AddHintedParam(*level, params);
    Analytics::LogEvent("ReLoading_Level", params);
    Scenes::Load(scene);
}

void LevelUIManager::GotoMainMenu() {
    // Lower-case m: the scene registry finds "MainMenu" ignoring case.
    Scenes::Load("Mainmenu");
}

void LevelUIManager::GotoNextAvailableLevel() {
    // Goes by saved progress, not by the active scene: with 12 stored it loads level 13, even from
    // a replay of level 3.
    screens::LoadLevelAfterFurthestPassed(_levelCompleteDiaglog);
}

} // namespace rs
