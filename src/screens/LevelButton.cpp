/*
 * Binds the button's caption, unlock value and stars to field names; it has no behaviour that
 * changes them by itself.
 */
#include "screens/LevelButton.h"

#include "engine/core/Registry.h"
#include "engine/draw/UI.h"

namespace rs {

void LevelButton::Describe(TypeBuilder<LevelButton>& t) {
    t.field("LevelText", &LevelButton::LevelText)
        .field("unlocked", &LevelButton::unlocked)
        .field("star1", &LevelButton::star1)
        .field("star2", &LevelButton::star2)
        .field("star3", &LevelButton::star3);
}
RS_REGISTER_COMPONENT(LevelButton)

} // namespace rs
