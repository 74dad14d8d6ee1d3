/*
 * Keeps whole levels in a list with a cursor on the current one; undo and redo move the cursor,
 * and a commit writes after it.
 */
#include "editor/EditHistory.h"

#include <utility>

namespace rs::editor {

EditHistory::EditHistory(Json initial) {
    Reset(std::move(initial));
}

void EditHistory::Reset(Json initial) {
    states_.clear();
    states_.push_back({std::move(initial), {}});
    cursor_ = 0;
}

bool EditHistory::Commit(const Json& level, std::string what) {
    if (level == Current()) return false;
    // Drops the undone states first: with five states and the cursor at 2, three stay and the new
    // one becomes index 3.
    states_.resize(cursor_ + 1);
    states_.push_back({level, std::move(what)});
    cursor_ = states_.size() - 1;
    return true;
}

const Json& EditHistory::Undo() {
    if (CanUndo()) --cursor_;
    return Current();
}

const Json& EditHistory::Redo() {
    if (CanRedo()) ++cursor_;
    return Current();
}

const std::string& EditHistory::UndoLabel() const {
    static const std::string none;
    return CanUndo() ? states_[cursor_].what : none;
}

} // namespace rs::editor
