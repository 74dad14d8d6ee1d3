#pragma once
// The editor's screen (scene "Editor"): the level drawn as the game draws it, with the palette of
// every piece on the left, the tools along the top and what the editor knows of the level along
// the bottom. The world stays paused while editing; this behaviour reads the pointer, the fingers
// and the keys itself and edits the session's level.
//
// With the mouse or a finger: tap a piece of the palette, then press on the level to place it
// there (and drag to where it goes), or drag it from the palette onto the level. A rope is drawn
// from its hook to what hangs on it. Press a piece to choose it and drag to move it; drag on empty
// sky to choose every piece in a box. A chosen piece shows its handles: the square at its side
// sets its width (ledges, spikes), the ring above it turns it (sticks); a path's ends are dragged
// by their dots. Keys: Ctrl+Z undo, Ctrl+Shift+Z (or Ctrl+Y) redo, Delete, Ctrl+D duplicate,
// G the grid, the arrows nudge what is chosen by one step of the grid.
#include "editor/EditorMarks.h"
#include "editor/EditorPreview.h"
#include "editor/LevelDocument.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

#include <optional>
#include <string>
#include <vector>

namespace rs {
template <class T> class TypeBuilder;
}

namespace rs::editor {

struct ProofResult;

class Editor : public Behaviour {
  public:
    /// Where the palette's buttons are made (an object with a GridLayout).
    Ref<Object> PaletteGrid;
    /// Texts (on the object or a child) for the status line, the layout problems, the proof and
    /// the level "Copy" copies; each may be unset.
    Ref<Object> StatusText;
    Ref<Object> ProblemsText;
    Ref<Object> ProofText;
    Ref<Object> CopyText;
    Ref<Object> GridText;

    static void Describe(TypeBuilder<Editor>& t);
    void Start() override;
    void Update() override;
    bool UpdatesWhilePaused() const override { return true; }
    void OnDestroy() override;

    // ---- button actions ----
    void Undo();
    void Redo();
    void DeleteSelection();
    void DuplicateSelection();
    void RotateSelection();
    void ToggleGrid();
    void NewLevel();
    void CopyLevel();
    void CopyPrevious();
    void CopyNext();
    void CopyBack10();
    void CopyOn10();
    void TestPlay();
    void Prove();
    void Save();
    void Export();
    void ShareCode();
    void Import();
    void BackToMenu();

    /// The palette is set to place this piece with the next press (tests, the palette's buttons).
    void ChooseTool(const std::string& key);
    const EditorPreview& preview() const { return preview_; }
    const EditorMarks& marks() const { return marks_; }

  private:
    enum class DragKind { None, FromPalette, Move, Rope, Box, Resize, Rotate };
    struct Drag {
        DragKind kind = DragKind::None;
        std::string key;         // FromPalette: the piece
        std::vector<int> pieces; // Move
        int piece = -1;          // Resize, Rotate
        Vec2 start{0, 0};        // world units
        Vec2 now{0, 0};
        Json base; // the level when the drag began
        Vec2 lastDelta{0, 0};
        bool changed = false;
    };

    /// This frame's press, from the mouse or the finger that began it.
    struct Press {
        bool pressed = false, held = false, released = false, canceled = false;
        Vec2 screen{0, 0};
    };
    Press ReadPress();
    void MakePalette();
    void ShowTool();
    void OnPress(Vec2 screen, Vec2 at);
    void OnDrag(Vec2 at);
    void OnRelease(Vec2 screen, Vec2 at);
    void Keys();
    void Nudge(Vec2 delta);
    /// The level changed: its picture, its problems and the marks are made again.
    void Refresh();
    void DrawMarks();
    void ShowTexts();
    void PollProof();
    /// Once a proof ends, the log and the trace say how it went and what it cost the frames.
    void TellProofEnd(const ProofResult& r);
    void ImportFrom(const std::string& code);
    std::optional<std::string> PaletteKeyAt(Vec2 screen) const;
    /// Where the handles of the one chosen piece are, when it has them.
    std::optional<Vec2> ResizeHandle() const;
    std::optional<Vec2> RotateHandle() const;
    Vec2 ToWorld(Vec2 screen) const;

    EditorPreview preview_;
    EditorMarks marks_;
    Drag drag_;
    std::uint64_t shownVersion_ = 0;
    bool marksDirty_ = true;
    std::vector<std::string> problemObjects_;
    std::vector<Ref<Object>> paletteButtons_;
    /// The finger whose press is being followed (-1: the mouse, or none), and where it was last.
    int finger_ = -1;
    Vec2 lastScreen_{0, 0};
    /// The status line last put in the trace.
    std::string tracedStatus_;
};

} // namespace rs::editor
