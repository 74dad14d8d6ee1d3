/*
 * Counts the levels with a saved score above zero and writes the matching sentence into the
 * object's Text. The count is taken once, in Start, so a score saved later does not change the
 * message.
 */
#include "screens/GameCompleteMessage.h"

#include "engine/core/Registry.h"
#include "engine/draw/UI.h"
#include "engine/services/PreferenceStore.h"
#include "rules/Const.h"
#include "rules/Names.h"

namespace rs {

void GameCompleteMessage::Describe(TypeBuilder<GameCompleteMessage>&) {}
RS_REGISTER_COMPONENT(GameCompleteMessage)

int GameCompleteMessage::PassedLevels() {
    int passed = 0;
    // Level numbers start at 1, and a level without a saved score reads as 0 and is not counted.
    for (int level = 1; level <= Const::MaxLevel; ++level)
        if (prefs::GetInt(PrefKeys::ScoreLevel(level), 0) > 0) ++passed;
    return passed;
}

std::string GameCompleteMessage::MessageFor(int passed) {
    if (passed >= Const::MaxLevel) return "Every level is passed.";
    return "Last level done: " + std::to_string(passed) + " of " + std::to_string(Const::MaxLevel) +
           " passed.";
}

void GameCompleteMessage::Start() {
    if (Text* text = object().GetComponent<Text>()) text->text = MessageFor(PassedLevels());
}

} // namespace rs
