/*
 * Registers a component whose "OpenEditor" action loads the editor's scene; the call hands over
 * only the scene's constant, no level.
 */
#include "editor/EditorLauncher.h"

#include "editor/EditorSession.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"

namespace rs::editor {

void EditorLauncher::Describe(TypeBuilder<EditorLauncher>& t) {
    t.action("OpenEditor", &EditorLauncher::OpenEditor);
}
RS_REGISTER_COMPONENT(EditorLauncher)

void EditorLauncher::OpenEditor() {
    Scenes::Load(kEditorScene);
}

} // namespace rs::editor
