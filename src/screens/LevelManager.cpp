/*
 * Builds the buttons of the level map from the scene's LevelList and ties each to the level it
 * opens. FillList runs once, when the map object is created, and for each entry it instantiates a
 * button, fills it from the entry and the saved score, and hangs it under Spacer. The caption is
 * the thread through it all: it ends the button's object name, the key of the saved score and the
 * name of the scene that LoadScene is given.
 */
#include "screens/LevelManager.h"

#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "engine/draw/UI.h"
#include "engine/services/PreferenceStore.h"
#include "screens/LevelButton.h"

namespace rs {

void LevelManager::Level::Describe(RecordBuilder<Level>& t) {
    t.field("LevelText", &Level::LevelText)
        .field("UnLocked", &Level::UnLocked)
        .field("IsInterarable", &Level::IsInterarable);
}

void LevelManager::Describe(TypeBuilder<LevelManager>& t) {
    t.field("levelButton", &LevelManager::levelButton)
        .field("Spacer", &LevelManager::Spacer)
        .field("LevelList", &LevelManager::LevelList);
}
RS_REGISTER_COMPONENT(LevelManager)

void LevelManager::FillList() {
    for (Level& entry : LevelList) {
        Object* root = Instantiate(levelButton);
        LevelButton* button = root->GetComponent<LevelButton>();
        button->LevelText->text = entry.LevelText;
        const std::string caption = button->LevelText->text;
        root->name = "LevelButton" + caption;

        // Every level is open from the start.
        entry.IsInterarable = true;
        // These two writes replace whatever the scene file holds for the entry, so changing the
        // values there does not lock a button.
        entry.UnLocked = 1;
        button->unlocked = entry.UnLocked;
        Button* widget = root->GetComponent<Button>();
        widget->interactable = entry.IsInterarable;

        // The caption is read when pressed, not now.
        Ref<LevelButton> self(button);
        // The listener runs long after this loop has ended, so it holds references that it can
        // test when pressed rather than the loop's raw pointers.
        Ref<LevelManager> manager(this);
        widget->AddListener([self, manager] {
            if (!self || !manager || !self->LevelText) return;
            manager->LoadScene("Level" + self->LevelText->text);
        });

        // The caption names the saved score as it stands ("Score_Level" followed by it).
        const int score = prefs::GetInt("Score_Level" + caption, 0);
        // A score of 250 gives two stars, and a missing score reads as 0 and gives none. Stars are
        // only switched on here, so an unearned one looks the way the template left it.
        const int stars = score >= 300 ? 3 : score >= 200 ? 2 : score >= 1 ? 1 : 0;
        if (stars >= 1) button->star1->SetActive(true);
        if (stars >= 2) button->star2->SetActive(true);
        if (stars >= 3) button->star3->SetActive(true);

        root->SetParent(Spacer.get(), false);
    }
}

void LevelManager::LoadScene(const std::string& v) {
    Scenes::Load(v);
}

} // namespace rs
