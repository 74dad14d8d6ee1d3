/*
 * Captions the Text on its own object with the current level number; up to 9 a zero goes in front,
 * so 7 gives "Level 07".
 */
#include "screens/UIText.h"

#include "engine/core/Registry.h"
#include "engine/draw/UI.h"
#include "rules/Names.h"

namespace rs {

void UIText::Describe(TypeBuilder<UIText>&) {}
RS_REGISTER_COMPONENT(UIText)

void UIText::Start() {
    const int level = CurrentLevelNumber();
    if (Text* text = object().GetComponent<Text>())
        text->text = (level <= 9 ? "Level 0" : "Level ") + std::to_string(level);
}

} // namespace rs
