#include "editor/EditorTestPlay.h"

#include "editor/EditorSession.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"

namespace rs::editor {

void EditorTestPlay::Describe(TypeBuilder<EditorTestPlay>& t) {
    t.action("BackToEditor", &EditorTestPlay::BackToEditor);
}
RS_REGISTER_COMPONENT(EditorTestPlay)

void EditorTestPlay::BackToEditor() {
    Scenes::Load(kEditorScene);
}

} // namespace rs::editor
