#pragma once
// Unlimited undo and redo of a level: every edit keeps the whole level as it was after it, so that
// undoing gives back exactly the level that was (the same file, byte for byte) and redoing after
// that gives back exactly the level that was undone.
#include "engine/core/Registry.h"

#include <cstddef>
#include <string>
#include <vector>

namespace rs::editor {

class EditHistory {
  public:
    explicit EditHistory(Json initial = Json::object());
    /// Starts again from `initial` with nothing to undo.
    void Reset(Json initial);
    /// Records the level after an edit; an edit that changed nothing is not recorded. Whatever
    /// had been undone can no longer be redone. Returns whether it was recorded.
    bool Commit(const Json& level, std::string what);
    bool CanUndo() const { return cursor_ > 0; }
    bool CanRedo() const { return cursor_ + 1 < states_.size(); }
    /// The level before the last edit (or after the undone one); the current one when there is
    /// nothing to undo (redo).
    const Json& Undo();
    const Json& Redo();
    const Json& Current() const { return states_[cursor_].level; }
    /// What the edit that would be undone next did ("Move Boy"); empty when none.
    const std::string& UndoLabel() const;
    /// Edits kept, and how many of them are done now.
    std::size_t Size() const { return states_.size() - 1; }
    std::size_t Done() const { return cursor_; }

  private:
    struct State {
        Json level;
        std::string what;
    };
    std::vector<State> states_;
    std::size_t cursor_ = 0;
};

} // namespace rs::editor
