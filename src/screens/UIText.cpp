/*
 * Captions a level when it starts: a player-made scene gets its stored title, any other the
 * current level number.
 */
#include "screens/UIText.h"

#include "engine/core/Content.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "engine/draw/UI.h"
#include "rules/Names.h"
#include "screens/LevelLine.h"

namespace rs {

void UIText::Describe(TypeBuilder<UIText>&) {}
RS_REGISTER_COMPONENT(UIText)

void UIText::Start() {
    Text* text = object().GetComponent<Text>();
    if (!text) return;
    const std::string& scene = Scenes::ActiveName();
    if (IsMyLevelScene(scene)) {
        // A player's level is captioned with the title its maker gave it.
        std::string title;
        // A ContentError leaves the title empty, so the caption falls back to "My level", as for
        // an untitled level.
        try {
            title = LevelMetaLine(*world().scenes().Scene(scene), "title");
        } catch (const ContentError&) {
        }
        text->text = title.empty() ? "My level" : title;
        return;
    }
    const int level = CurrentLevelNumber();
    // The prefix carries the padding: 9 gives "Level 09", 10 gives "Level 10".
    text->text = (level <= 9 ? "Level 0" : "Level ") + std::to_string(level);
}

} // namespace rs
