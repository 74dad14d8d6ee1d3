#pragma once
// What the editor keeps while its scene comes and goes: the level being edited, its history, the
// selection and the editor's settings. Test play replaces the editor's scene with the level's; the
// session outlives it, so coming back finds the edit as it was left.
#include "editor/EditHistory.h"
#include "editor/LevelDocument.h"
#include "editor/Proof.h"
#include "editor/ProofClock.h"

#include <memory>

#include <optional>
#include <string>
#include <vector>

namespace rs::editor {

/// The scene the editor plays its level in: neither a shipped level's name nor a saved level's
/// ("my/..."), so a test play is taken for neither and saves no progress.
inline constexpr const char* kTestPlayScene = "Editor/TestPlay";
inline constexpr const char* kEditorScene = "Editor";

struct EditorSession {
    LevelDocument doc;
    EditHistory history{LevelDocument().json()};
    /// Pieces chosen, by index in the level's objects.
    std::vector<int> selection;
    /// Snap to the grid (positions to kGridStep, turns to kTurnStep).
    bool grid = true;
    /// The piece the palette is set to place with the next press on the level; empty for none.
    std::string tool;
    /// Which shipped level "Copy" copies.
    int copyLevel = 1;
    /// Where the level came from ("a new level", "Level 12", a file), for the status line.
    std::string source = "a new level";
    /// The file `ropeshot edit FILE` opened, which Save writes back; empty for none.
    std::string file;
    /// The saved level's id once saved (Save then replaces it).
    std::string savedId;
    /// The status line: what the last action did.
    std::string status;
    /// Counts changes to the level, so that what depends on it knows when to look again.
    std::uint64_t version = 1;
    /// The search for a solution, kept across test plays; made at the first "Prove".
    std::unique_ptr<Prover> prover;
    /// The level version the search runs on (a result for an older level is not shown), and
    /// whether its result has been written into the level.
    std::uint64_t provingVersion = 0;
    bool proofStored = false;
    /// What the search had found when the editor's scene went (test play, the menu): a search
    /// does not outlive the screen that shows it, its finding does.
    ProofResult keptProof;
    const ProofResult& Proof() const { return prover ? prover->Result() : keptProof; }
    /// How the search spends the editor's frames (its figure in the page).
    ProofClock proofClock;

    static EditorSession& Get();
    /// Starts editing `level` afresh: nothing to undo, nothing chosen.
    void Begin(Json level, std::string from);
    /// Records the level as it is now after an edit called `what`; true when it changed.
    bool Commit(const std::string& what);
    void Undo();
    void Redo();
    /// The selection without pieces that are gone or cannot be chosen.
    void TidySelection();
};

/// The grid's step in world units, and the turn a snapped rotation moves by in degrees.
inline constexpr float kGridStep = 0.05f;
inline constexpr float kTurnStep = 15.0f;
/// Without the grid, positions still keep to a hundredth.
inline constexpr float kFineStep = 0.01f;

float Snap(float v, float step);
Vec2 Snap(Vec2 v, bool grid);

} // namespace rs::editor
