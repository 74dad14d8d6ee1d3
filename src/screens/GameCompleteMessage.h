#pragma once
// The message of the game-complete dialog. The dialog opens when no level follows the one the
// player asks for, which happens after the last level whatever else was passed, so it says what
// is true: every level passed, or how many of them.
#include "engine/core/Component.h"

#include <string>

namespace rs {

template <class T> class TypeBuilder;

class GameCompleteMessage : public Behaviour {
  public:
    static void Describe(TypeBuilder<GameCompleteMessage>& t);
    /// Writes the message into the Text on its own object when the dialog is first shown.
    void Start() override;
    /// The message for `passed` levels passed out of every level.
    static std::string MessageFor(int passed);
    /// Levels with a saved score (passed at least once).
    static int PassedLevels();
};

} // namespace rs
