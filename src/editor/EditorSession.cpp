/*
 * Keeps one editing session for the whole run and takes each change through the same steps.
 * Callers edit doc directly and then call Commit, which records a step only if the level has
 * changed; Undo and Redo put a stored level in place of doc. When they do so they raise version
 * and tidy the selection, since its indices may no longer fit.
 */
#include "editor/EditorSession.h"

#include "engine/core/Trace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace rs::editor {

namespace {

/// What the trace says of the level after each change: scripted runs (the page's among them)
/// follow the editing by it.
void Announce(const std::string& what, const LevelDocument& doc) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : doc.Serialize())
        h = (h ^ c) * 1099511628211ull;
    // Sixteen hex digits and the closing zero.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    trace::Emit("edit", {{"what", what}, {"pieces", doc.Count()}, {"level", hex}});
}

} // namespace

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
    Announce("begin", doc);
}

bool EditorSession::Commit(const std::string& what) {
    ++version;
    TidySelection();
    if (!history.Commit(doc.json(), what)) return false;
    status = what;
    Announce(what, doc);
    return true;
}

void EditorSession::Undo() {
    if (!history.CanUndo()) return;
    // The label is read before the step back; Redo reads it after stepping forward, when the
    // redone step is the one to undo.
    status = "Undid " + history.UndoLabel();
    doc = LevelDocument(history.Undo());
    ++version;
    TidySelection();
    Announce("undo", doc);
}

void EditorSession::Redo() {
    if (!history.CanRedo()) return;
    doc = LevelDocument(history.Redo());
    status = "Redid " + history.UndoLabel();
    ++version;
    TidySelection();
    Announce("redo", doc);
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
    // With a step of 0.05, 0.13 is 2.6 steps, rounds to 3 and gives 0.15; Tidy takes the float
    // noise off the product.
    return Tidy(std::round(v / step) * step);
}

Vec2 Snap(Vec2 v, bool grid) {
    const float step = grid ? kGridStep : kFineStep;
    return {Snap(v.x, step), Snap(v.y, step)};
}

} // namespace rs::editor
