/*
 * Leads from a test play back to the editor by loading the editor's scene. Start adds an Edit
 * button to each dialog that exists at that moment, so this component must start after the
 * behaviours that make them; those buttons call BackToEditor directly.
 */
#include "editor/EditorTestPlay.h"

#include "editor/EditorSession.h"
#include "engine/core/Object.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "engine/draw/UI.h"

namespace rs::editor {

void EditorTestPlay::Describe(TypeBuilder<EditorTestPlay>& t) {
    // The button in TestPlayScene names this action as the text "EditorTestPlay.BackToEditor", so
    // both must change together.
    t.action("BackToEditor", &EditorTestPlay::BackToEditor);
}
RS_REGISTER_COMPONENT(EditorTestPlay)

void EditorTestPlay::Start() {
    // The level's own behaviours made their dialogs before this, the scene's last object, starts.
    for (Dialog* d : world().FindComponents<Dialog>()) {
        Object* b = world().CreateObject("BackToEditor", &d->object());
        auto* rt = b->AddComponent<RectTransform>();
        rt->anchor = {0.5f, 0.0f};
        rt->pivot = {0.5f, 0.0f};
        rt->size = {240.0f, 100.0f};
        rt->position = {0.0f, 24.0f};
        b->AddComponent<UIImage>()->sprite = "art/button_wide";
        b->AddComponent<Button>()->AddListener([this] { BackToEditor(); });
        Object* label = world().CreateObject("Label", b);
        label->AddComponent<RectTransform>()->stretch = true;
        auto* text = label->AddComponent<Text>();
        text->text = "Edit";
        text->fontSize = 44.0f;
    }
}

void EditorTestPlay::BackToEditor() {
    Scenes::Load(kEditorScene);
}

} // namespace rs::editor
