#pragma once
// The way back from a test play: its button returns to the editor, which finds the level as it was
// left (the session outlives the level's scene).
#include "engine/core/Component.h"

namespace rs {
template <class T> class TypeBuilder;
}

namespace rs::editor {

class EditorTestPlay : public Behaviour {
  public:
    static void Describe(TypeBuilder<EditorTestPlay>& t);
    void BackToEditor();
};

} // namespace rs::editor
