#include "editor/EditorSession.h"

#include <algorithm>
#include <cmath>

namespace rs::editor {

EditorSession& EditorSession::Get() {
    static EditorSession session;
    return session;
}

void EditorSession::Begin(Json level, std::string from) {
    doc = LevelDocument(std::move(level));
    history.Reset(doc.json());
    selection.clear();
    tool.clear();
    source = std::move(from);
    savedId.clear();
    keptProof = {};
    if (prover) prover->Cancel();
    status = "Editing " + source;
    ++version;
}

bool EditorSession::Commit(const std::string& what) {
    ++version;
    TidySelection();
    if (!history.Commit(doc.json(), what)) return false;
    status = what;
    return true;
}

void EditorSession::Undo() {
    if (!history.CanUndo()) return;
    status = "Undid " + history.UndoLabel();
    doc = LevelDocument(history.Undo());
    ++version;
    TidySelection();
}

void EditorSession::Redo() {
    if (!history.CanRedo()) return;
    doc = LevelDocument(history.Redo());
    status = "Redid " + history.UndoLabel();
    ++version;
    TidySelection();
}

void EditorSession::TidySelection() {
    std::vector<int> kept;
    for (int i : selection)
        if (i >= 0 && i < doc.Count() && doc.Selectable(i) &&
            std::find(kept.begin(), kept.end(), i) == kept.end())
            kept.push_back(i);
    selection = kept;
}

float Snap(float v, float step) {
    return Tidy(std::round(v / step) * step);
}

Vec2 Snap(Vec2 v, bool grid) {
    const float step = grid ? kGridStep : kFineStep;
    return {Snap(v.x, step), Snap(v.y, step)};
}

} // namespace rs::editor
