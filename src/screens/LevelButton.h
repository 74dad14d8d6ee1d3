#pragma once
// One button of the level map: its caption, and the three stars shown for the saved score.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace rs {

template <class T> class TypeBuilder;

class Text;

class LevelButton : public Behaviour {
  public:
    /// Shows the caption, the level's number.
    Ref<Text> LevelText;
    /// Receives the map entry's UnLocked (always 1).
    int unlocked = 0;
    /// Star pictures, hidden in the template; the map shows as many as the level's stars.
    Ref<Object> star1;
    Ref<Object> star2;
    Ref<Object> star3;
    static void Describe(TypeBuilder<LevelButton>& t);
};

} // namespace rs
