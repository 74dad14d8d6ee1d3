#pragma once
// The main menu's "Create": opens the editor on the level last edited (a new one at first).
#include "engine/core/Component.h"

namespace rs {
template <class T> class TypeBuilder;
}

namespace rs::editor {

class EditorLauncher : public Behaviour {
  public:
    static void Describe(TypeBuilder<EditorLauncher>& t);
    void OpenEditor();
};

} // namespace rs::editor
