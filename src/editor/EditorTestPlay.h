#pragma once
// The way back from a test play: its button returns to the editor, which finds the level as it was
// left (the session outlives the level's scene). The button is beside the level's own, and in each of
// its dialogs.
#include "engine/core/Component.h"

namespace rs {
template <class T> class TypeBuilder;
}

namespace rs::editor {

class EditorTestPlay : public Behaviour {
  public:
    static void Describe(TypeBuilder<EditorTestPlay>& t);
    /// Puts the way back into every dialog of the level too (passed, failed, the pause): a shown
    /// dialog takes every press meant for what lies under it.
    void Start() override;
    void BackToEditor();
};

} // namespace rs::editor
