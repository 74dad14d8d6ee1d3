/*
 * Turns presses, keys and button actions into edits of the level held in the shared EditorSession,
 * and draws the result. Update reads one press a frame and passes it through OnPress, OnDrag and
 * OnRelease, which share drag_; keys, pasted codes and the proof follow. Moving, resizing and
 * turning work out the document afresh from the copy taken when the drag began, and commit on
 * release. Pictures and problems are rebuilt when the session's version differs from the one
 * shown, and the marks when marksDirty_ is set, so an action has to touch one of these to be seen.
 */
#include "editor/Editor.h"

#include "bow/Bow.h"
#include "editor/CodeField.h"
#include "editor/EditorSession.h"
#include "editor/MyLevels.h"
#include "editor/Palette.h"
#include "editor/Proof.h"
#include "engine/core/Content.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Registry.h"
#include "engine/core/Trace.h"
#include "engine/core/World.h"
#include "engine/draw/Camera.h"
#include "engine/draw/UI.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/services/Clipboard.h"
#include "engine/services/Paths.h"
#include "rules/Const.h"
#include "rules/Names.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace rs::editor {

namespace {

constexpr Color kChosen{1.0f, 0.85f, 0.2f, 1.0f};
constexpr Color kHandle{1.0f, 1.0f, 1.0f, 1.0f};
constexpr Color kPath{0.35f, 0.85f, 1.0f, 0.9f};
constexpr Color kProblem{1.0f, 0.3f, 0.25f, 1.0f};
constexpr Color kViewFrame{1.0f, 1.0f, 1.0f, 0.55f};
constexpr Color kGridLine{1.0f, 1.0f, 1.0f, 0.12f};
constexpr Color kBoxSelect{0.35f, 0.85f, 1.0f, 0.25f};
constexpr Color kFlight{1.0f, 1.0f, 1.0f, 0.45f};
/// How near (world units) a press must land to a handle to take it.
constexpr float kHandleReach = 0.3f;
constexpr float kHandleSize = 0.32f;
/// The player's view of a level: 16:9, ten units high, about the origin.
constexpr float kViewHalfWidth = 8.89f, kViewHalfHeight = 5.0f;
/// Milliseconds of each frame the page gives the search for a solution.
constexpr double kProofSliceMs = 8.0;
/// How near a link a flight's dot must come to cut it (the hint's own reach).
constexpr float kCutReach = 0.15f;
/// A drag shorter than this (world units) is a tap.
constexpr float kTapSlop = 0.08f;

// Writes to the holder's own Text or, failing that, to the first child that has one. An unset
// holder, or one with no Text in either place, is passed over, so a scene may leave a text field
// out.
void SetText(const Ref<Object>& holder, const std::string& text) {
    Object* o = holder.get();
    if (!o) return;
    Text* t = o->GetComponent<Text>();
    if (!t)
        for (Object* c : o->children())
            if ((t = c->GetComponent<Text>())) break;
    if (t) t->text = text;
}

std::string LabelOf(const LevelDocument& doc, int i) {
    return doc.Object(i).value("name", std::string("piece"));
}

/// Where the editor writes an exported level: beside the saved ones, in a folder of its own.
std::filesystem::path ExportFolder() {
    // Gives the path alone; Export creates the folder before it writes there.
    return paths::DataDir() / "exports";
}

} // namespace

void Editor::Describe(TypeBuilder<Editor>& t) {
    t.field("PaletteGrid", &Editor::PaletteGrid)
        .field("StatusText", &Editor::StatusText)
        .field("ProblemsText", &Editor::ProblemsText)
        .field("ProofText", &Editor::ProofText)
        .field("CopyText", &Editor::CopyText)
        .field("GridText", &Editor::GridText)
        .action("Undo", &Editor::Undo)
        .action("Redo", &Editor::Redo)
        .action("DeleteSelection", &Editor::DeleteSelection)
        .action("DuplicateSelection", &Editor::DuplicateSelection)
        .action("RotateSelection", &Editor::RotateSelection)
        .action("ToggleGrid", &Editor::ToggleGrid)
        .action("NewLevel", &Editor::NewLevel)
        .action("CopyLevel", &Editor::CopyLevel)
        .action("CopyPrevious", &Editor::CopyPrevious)
        .action("CopyNext", &Editor::CopyNext)
        .action("CopyBack10", &Editor::CopyBack10)
        .action("CopyOn10", &Editor::CopyOn10)
        .action("TestPlay", &Editor::TestPlay)
        .action("Prove", &Editor::Prove)
        .action("Save", &Editor::Save)
        .action("Export", &Editor::Export)
        .action("ShareCode", &Editor::ShareCode)
        .action("Import", &Editor::Import)
        .action("BackToMenu", &Editor::BackToMenu);
}
RS_REGISTER_COMPONENT(Editor)

void Editor::Start() {
    // Nothing in the level moves while it is edited; the editor's own frame step runs regardless.
    world().SetPaused(true);
    // The arrows nudge the chosen pieces rather than walk the buttons.
    ui::SetArrowsAimInWorld(world(), true);
    MakePalette();
    // Builds the first picture at once and notes its version, so the first Update rebuilds only if
    // the version has moved since.
    Refresh();
}

void Editor::OnDestroy() {
    preview_.Clear();
    // The search stops with the screen (its thread must not outlive what it plays in); what it
    // found stays for the editor's return.
    EditorSession& s = EditorSession::Get();
    if (s.prover) {
        // The result is taken out before the prover is destroyed: PollProof goes on without a
        // prover as long as keptProof is not idle.
        s.keptProof = s.prover->Result();
        s.prover.reset();
    }
}

Vec2 Editor::ToWorld(Vec2 screen) const {
    return Vec2(Camera::ScreenToWorld(Vec3(screen, 0.0f)));
}

// Makes one button for each palette entry. The object's name, the prefix \"Palette_\" and the
// entry's key, is read back by ShowTool and PaletteKeyAt, so the prefix must stay the same in all
// three.
void Editor::MakePalette() {
    Object* grid = PaletteGrid.get();
    if (!grid) return;
    for (const PaletteEntry& e : Palette()) {
        Object* b = world().CreateObject("Palette_" + e.key, grid);
        b->AddComponent<RectTransform>();
        auto* img = b->AddComponent<UIImage>();
        img->color = {0.16f, 0.22f, 0.3f};
        img->alpha = 0.85f;
        auto* button = b->AddComponent<Button>();
        const std::string key = e.key;
        // The listener holds its own copy of the key, as `e` is gone once the loop moves on.
        button->AddListener([this, key] { ChooseTool(key); });
        Object* icon = world().CreateObject("Icon", b);
        auto* irt = icon->AddComponent<RectTransform>();
        // Anchor and pivot both sit at the top middle, so the icon hangs 6 units under the
        // button's top edge; the label does the same from the bottom edge, 4 units up.
        irt->anchor = {0.5f, 1.0f};
        irt->pivot = {0.5f, 1.0f};
        irt->size = {110.0f, 44.0f};
        irt->position = {0.0f, -6.0f};
        auto* iimg = icon->AddComponent<UIImage>();
        iimg->sprite = e.icon;
        iimg->preserveAspect = true;
        Object* label = world().CreateObject("Label", b);
        auto* lrt = label->AddComponent<RectTransform>();
        lrt->anchor = {0.5f, 0.0f};
        lrt->pivot = {0.5f, 0.0f};
        lrt->size = {128.0f, 26.0f};
        lrt->position = {0.0f, 4.0f};
        auto* text = label->AddComponent<Text>();
        text->text = e.label;
        text->fontSize = 22.0f;
        paletteButtons_.emplace_back(b);
    }
    ShowTool();
}

void Editor::ChooseTool(const std::string& key) {
    EditorSession& s = EditorSession::Get();
    // Choosing the tool already in hand puts it down again. The status is then left as it was,
    // since the hint below is for a tool in hand.
    s.tool = s.tool == key ? std::string() : key;
    if (!s.tool.empty()) {
        const PaletteEntry* e = FindEntry(key);
        s.status = e && e->kind == PieceKind::Rope ? "Rope: drag from its hook to what hangs on it"
                                                   : "Press on the level to place: " + (e ? e->label : key);
    }
    ShowTool();
    ShowTexts();
}

void Editor::ShowTool() {
    const std::string& tool = EditorSession::Get().tool;
    for (const Ref<Object>& r : paletteButtons_)
        if (Object* b = r.get())
            if (auto* img = b->GetComponent<UIImage>()) {
                const bool on = b->name == "Palette_" + tool;
                img->color = on ? Vec3(0.85f, 0.6f, 0.15f) : Vec3(0.16f, 0.22f, 0.3f);
            }
}

// Finds the button under a screen point and cuts the prefix off its name to get the key. The
// rectangle is read as x, y, width and height, with its edges counted as inside.
std::optional<std::string> Editor::PaletteKeyAt(Vec2 screen) const {
    for (const Ref<Object>& r : paletteButtons_) {
        Object* b = r.get();
        if (!b) continue;
        const auto rect = ui::ScreenRectOf(world(), *b);
        if (rect && screen.x >= rect->x && screen.x <= rect->x + rect->z && screen.y >= rect->y &&
            screen.y <= rect->y + rect->w)
            return b->name.substr(std::string("Palette_").size());
    }
    return std::nullopt;
}

// Offered when exactly one piece is chosen and its palette entry can be resized. It lies on the
// piece's own x axis, 0.25 past its end: a piece centred at (0, 0) with half width 1, turned 90
// degrees, has it at (0, 1.25). OnDrag takes the same 0.25 off again.
std::optional<Vec2> Editor::ResizeHandle() const {
    const EditorSession& s = EditorSession::Get();
    if (s.selection.size() != 1) return std::nullopt;
    const int i = s.selection[0];
    const PaletteEntry* e = EntryForObject(s.doc.Object(i));
    if (!e || e->resize == Resize::None) return std::nullopt;
    const PieceBox b = s.doc.Box(i);
    const float r = glm::radians(b.degrees);
    return b.centre + Vec2(std::cos(r), std::sin(r)) * (b.half.x + 0.25f);
}

// The same for turning, on the piece's own y axis and 0.45 past its edge: an unturned piece with
// half height 0.5 has it 0.95 above its centre. OnDrag relies on this direction when it works out
// the angle.
std::optional<Vec2> Editor::RotateHandle() const {
    const EditorSession& s = EditorSession::Get();
    if (s.selection.size() != 1) return std::nullopt;
    const int i = s.selection[0];
    const PaletteEntry* e = EntryForObject(s.doc.Object(i));
    if (!e || !e->rotatable) return std::nullopt;
    const PieceBox b = s.doc.Box(i);
    const float r = glm::radians(b.degrees);
    return b.centre + Vec2(-std::sin(r), std::cos(r)) * (b.half.y + 0.45f);
}

// Makes one press out of touches and the pointer. While a finger is being followed, the pointer is
// not read; with no finger, a touch is taken up only if the pointer is not held and the first
// touch in the list has just begun. Otherwise the pointer's state is passed on.
Editor::Press Editor::ReadPress() {
    Press p;
    const auto& touches = Input::touches();
    if (finger_ >= 0) {
        // The finger that began the press keeps it to its end, whatever others do meanwhile.
        const auto it = std::find_if(touches.begin(), touches.end(),
                                     [&](const Touch& t) { return t.fingerId == finger_; });
        // A finger missing from the list counts as lifted, at the last place it was seen; one
        // reported as canceled ends the press without a release, so Update takes the drag back
        // instead of finishing it.
        if (it == touches.end() || it->phase == TouchPhase::Ended || it->phase == TouchPhase::Canceled) {
            p.canceled = it != touches.end() && it->phase == TouchPhase::Canceled;
            p.released = !p.canceled;
            finger_ = -1;
        } else {
            p.held = true;
        }
        p.screen = it != touches.end() ? it->position : lastScreen_;
    } else if (!Input::PointerHeld() && !touches.empty() && touches.front().phase == TouchPhase::Began) {
        finger_ = touches.front().fingerId;
        p.pressed = p.held = true;
        p.screen = touches.front().position;
    } else {
        p.pressed = Input::PointerPressedThisFrame();
        p.held = Input::PointerHeld();
        p.released = Input::PointerReleasedThisFrame();
        p.canceled = Input::PointerCanceledThisFrame();
        p.screen = Input::pointerPosition();
    }
    // Kept for the frame on which a followed finger has left the list and has no position of its
    // own.
    lastScreen_ = p.screen;
    return p;
}

// The order matters: the press is handled before the keys, and the version is compared after
// everything that may raise it, so several changes in a frame cost one rebuild. Refresh sets
// marksDirty_, so the marks are drawn last.
void Editor::Update() {
    EditorSession& s = EditorSession::Get();
    const Press press = ReadPress();
    const Vec2 screen = press.screen;
    const Vec2 at = ToWorld(screen);
    if (press.pressed) OnPress(screen, at);
    // On the frame of the press this ends at once, since the place has not changed. On the frame
    // of the release it applies the last stretch of movement before OnRelease closes the drag.
    if (drag_.kind != DragKind::None && (press.held || press.released)) OnDrag(at);
    if (press.released) OnRelease(screen, at);
    if (press.canceled && drag_.kind != DragKind::None) {
        // A press taken away undoes what its drag did so far.
        if (!drag_.base.is_null()) s.doc = LevelDocument(drag_.base);
        drag_ = {};
        // The pictures may have followed the drag, so a new version makes this same Update rebuild
        // them from the restored level. A piece this press placed stays: its base was taken after
        // the placing.
        ++s.version;
    }
    Keys();
    if (auto pasted = codefield::TakePasted()) ImportFrom(*pasted);
    PollProof();
    if (s.version != shownVersion_) Refresh();
    if (marksDirty_) DrawMarks();
}

// Decides what a press means, first match wins: the user interface, the tool in hand, a handle of
// the chosen piece, a waypoint, a piece, and last the empty level, which starts a selection box.
// What it leaves in drag_ steers OnDrag and OnRelease until the press ends.
void Editor::OnPress(Vec2 screen, Vec2 at) {
    EditorSession& s = EditorSession::Get();
    drag_ = {};
    if (ui::TakesPress(world(), screen)) {
        // A press on a palette button: let go over the level, it places the piece there.
        if (auto key = PaletteKeyAt(screen)) {
            drag_.kind = DragKind::FromPalette;
            drag_.key = *key;
            drag_.start = drag_.now = at;
        }
        return;
    }
    // The snapped point is for placing; handles and pieces are tested against the raw one, so the
    // grid does not shift what the player hits.
    const Vec2 p = Snap(at, s.grid);
    drag_.start = drag_.now = at;
    if (!s.tool.empty()) {
        // Copied before the session's tool is cleared: a tool serves for one press and is then put
        // down, whether or not a piece came of it.
        const std::string tool = s.tool;
        s.tool.clear();
        ShowTool();
        if (tool == "rope") {
            drag_.kind = DragKind::Rope;
            // The hook goes to the snapped point, while the free end, drag_.now, follows the
            // pointer. The rope itself is added on release, when it is known what lies under its
            // end.
            drag_.start = p;
            marksDirty_ = true;
            return;
        }
        if (auto made = s.doc.Add(tool, p)) {
            s.selection = {*made};
            s.Commit("Place " + LabelOf(s.doc, *made));
            drag_.kind = DragKind::Move;
            drag_.pieces = {*made};
            // Taken after the commit, with the new piece in it, so dragging on moves that piece
            // and is committed on release as a move of its own.
            drag_.base = s.doc.json();
        }
        return;
    }
    // Handles come before pieces, as one may lie over a neighbouring piece and would otherwise be
    // out of reach.
    if (auto h = ResizeHandle(); h && glm::distance(*h, at) <= kHandleReach) {
        drag_.kind = DragKind::Resize;
        drag_.piece = s.selection[0];
        drag_.base = s.doc.json();
        return;
    }
    if (auto h = RotateHandle(); h && glm::distance(*h, at) <= kHandleReach) {
        drag_.kind = DragKind::Rotate;
        drag_.piece = s.selection[0];
        drag_.base = s.doc.json();
        return;
    }
    const auto hit = s.doc.PieceAt(at);
    if (hit && s.doc.Kind(*hit) == PieceKind::Waypoint) {
        // A path's end is its own handle: it moves alone, the choice stays.
        drag_.kind = DragKind::Move;
        drag_.pieces = {*hit};
        drag_.base = s.doc.json();
        return;
    }
    // Pressing a piece outside the selection makes it the whole selection; pressing one already in
    // it keeps the others, so that the group moves together.
    if (hit && s.doc.Selectable(*hit)) {
        if (std::find(s.selection.begin(), s.selection.end(), *hit) == s.selection.end())
            s.selection = {*hit};
        drag_.kind = DragKind::Move;
        drag_.pieces = s.selection;
        drag_.base = s.doc.json();
        s.status = "Chose " + LabelOf(s.doc, *hit);
        marksDirty_ = true;
        ShowTexts();
        return;
    }
    // A press on nothing drops the selection at once, so a plain tap on empty ground is enough to
    // let go of everything.
    s.selection.clear();
    drag_.kind = DragKind::Box;
    marksDirty_ = true;
    ShowTexts();
}

// Updates the document and its pictures while the pointer moves; nothing is committed here. Each
// kind starts from drag_.base instead of the last frame's result, so rounding does not pile up and
// dragging back to the start gives the first state again.
void Editor::OnDrag(Vec2 at) {
    EditorSession& s = EditorSession::Get();
    if (drag_.now == at) return;
    drag_.now = at;
    marksDirty_ = true;
    switch (drag_.kind) {
    case DragKind::Move: {
        Vec2 delta = at - drag_.start;
        // Small trembling does not move a piece that was merely tapped. Once something has moved
        // the limit no longer holds, or the piece could not be brought back to within 0.08 of its
        // start.
        if (glm::length(delta) < kTapSlop && !drag_.changed) return;
        // The distance is snapped, not the place, so the chosen pieces keep their spacing and a
        // piece standing off the grid keeps its offset.
        delta = Snap(delta, s.grid);
        if (delta == drag_.lastDelta) return;
        drag_.lastDelta = delta;
        s.doc = LevelDocument(drag_.base);
        s.doc.Move(drag_.pieces, delta);
        drag_.changed = true;
        // The pictures follow without being made again; the release makes them anew.
        preview_.Follow(s.doc);
        break;
    }
    case DragKind::Resize: {
        LevelDocument base(drag_.base);
        const PieceBox b = base.Box(drag_.piece);
        const float r = glm::radians(-b.degrees);
        const Vec2 d = at - base.Position(drag_.piece);
        // Turns the pointer's offset back by the piece's own angle and takes the part along its x
        // axis. The absolute value lets the width grow on either side.
        const float local = std::abs(d.x * std::cos(r) - d.y * std::sin(r));
        // Undoes the gap of ResizeHandle: a pointer 1.75 along the axis gives 2 * 1.75 - 0.5 =
        // 3.0. The width does not go below 0.5, and snaps to 0.1 with the grid on or to the fine
        // step with it off.
        const float width = Snap(std::max(0.5f, 2.0f * local - 0.5f), s.grid ? 0.1f : kFineStep);
        s.doc = base;
        if (s.doc.SetWidth(drag_.piece, width)) {
            drag_.changed = true;
            preview_.Follow(s.doc);
        }
        break;
    }
    case DragKind::Rotate: {
        LevelDocument base(drag_.base);
        const Vec2 d = at - base.Box(drag_.piece).centre;
        // The handle stands on the piece's y axis, a quarter turn ahead of its x axis: a pointer
        // straight above the centre measures 90 degrees and gives 0, one straight to the right
        // gives -90.
        float deg = glm::degrees(std::atan2(d.y, d.x)) - 90.0f;
        if (s.grid) deg = std::round(deg / kTurnStep) * kTurnStep;
        s.doc = base;
        if (s.doc.SetRotation(drag_.piece, deg)) {
            drag_.changed = true;
            preview_.Follow(s.doc);
        }
        break;
    }
    // A rope, a box or a piece from the palette changes nothing until the release; the new
    // drag_.now and the dirty marks are enough to draw it.
    default:
        break;
    }
}

void Editor::OnRelease(Vec2 screen, Vec2 at) {
    EditorSession& s = EditorSession::Get();
    // The drag is copied and cleared first, so marks drawn from here on show none and the next
    // press starts afresh.
    const Drag d = drag_;
    drag_ = {};
    marksDirty_ = true;
    switch (d.kind) {
    case DragKind::FromPalette:
        // Letting go over the user interface places nothing, which leaves an ordinary click on a
        // palette button to its listener, ChooseTool.
        if (!ui::TakesPress(world(), screen)) {
            if (d.key == "rope") {
                s.doc.AddRope(Snap(at, s.grid), std::nullopt);
                s.selection = {s.doc.Count() - 1};
                s.Commit("Place a rope");
            } else if (auto made = s.doc.Add(d.key, Snap(at, s.grid))) {
                s.selection = {*made};
                s.Commit("Place " + LabelOf(s.doc, *made));
            }
        }
        break;
    case DragKind::Move:
        if (d.changed) s.Commit(d.pieces.size() == 1 ? "Move " + LabelOf(s.doc, d.pieces[0]) : "Move pieces");
        // Raised even when nothing was committed, so that Refresh replaces the pictures that
        // merely followed the drag.
        ++s.version;
        break;
    case DragKind::Rope: {
        std::optional<int> target;
        // A rope takes hold of the boy or a saw; released over any other piece it is placed as if
        // over empty ground.
        if (auto hit = s.doc.PieceAt(at))
            if (s.doc.Kind(*hit) == PieceKind::Boy || s.doc.Kind(*hit) == PieceKind::Saw) target = hit;
        const int rope = s.doc.AddRope(d.start, target);
        // With nothing to hang, the drag's length sets the rope's. A drag within the tap limit
        // keeps the links AddRope gave it. RopeDistance is derived from the same link count, so
        // the two fields have to be set together.
        if (!target && glm::distance(d.start, at) > kTapSlop) {
            const int links = LinksForLength(glm::distance(d.start, at));
            s.doc.SetField(rope, "Rope", "links", links);
            s.doc.SetField(rope, "Rope", "RopeDistance", RopeDistanceFor(links));
        }
        s.selection = {rope};
        s.Commit(target ? "Hang " + LabelOf(s.doc, *target) + " on a rope" : "Place a rope");
        break;
    }
    case DragKind::Box:
        s.selection = s.doc.PiecesIn(d.start, at);
        s.status = s.selection.empty() ? std::string("Nothing chosen")
                                       : "Chose " + std::to_string(s.selection.size()) + " pieces";
        break;
    case DragKind::Resize:
        if (d.changed) s.Commit("Resize " + LabelOf(s.doc, d.piece));
        ++s.version;
        break;
    case DragKind::Rotate:
        if (d.changed) s.Commit("Turn " + LabelOf(s.doc, d.piece));
        ++s.version;
        break;
    case DragKind::None:
        break;
    }
    ShowTexts();
}

void Editor::Keys() {
    const EditorSession& s = EditorSession::Get();
    if (Input::KeyPressed(Key::Undo)) Undo();
    if (Input::KeyPressed(Key::Redo)) Redo();
    if (Input::KeyPressed(Key::Delete)) DeleteSelection();
    if (Input::KeyPressed(Key::Duplicate)) DuplicateSelection();
    if (Input::KeyPressed(Key::Grid)) ToggleGrid();
    // The session is held by reference, so a Delete handled just above is already seen here. While
    // a button has the focus the arrows leave the pieces alone.
    if (s.selection.empty() || ui::FocusedButton(world())) return;
    const float step = s.grid ? kGridStep : kFineStep;
    if (Input::KeyPressed(Key::Left)) Nudge({-step, 0});
    if (Input::KeyPressed(Key::Right)) Nudge({step, 0});
    if (Input::KeyPressed(Key::Up)) Nudge({0, step});
    if (Input::KeyPressed(Key::Down)) Nudge({0, -step});
}

void Editor::Nudge(Vec2 delta) {
    EditorSession& s = EditorSession::Get();
    // Each key press that moves something is a commit of its own; one that moves nothing is not
    // committed.
    if (s.doc.Move(s.selection, delta)) s.Commit("Nudge");
}

// Brings all that is shown into line with the document: pictures, layout problems, marks and
// texts.
void Editor::Refresh() {
    EditorSession& s = EditorSession::Get();
    // Noted before the work starts, so a version raised later is still seen as new by the next
    // Update.
    shownVersion_ = s.version;
    preview_.Build(world(), s.doc);
    problemObjects_.clear();
    std::vector<std::string> lines;
    for (const LayoutProblem& p : LayoutProblems(s.doc.json())) {
        // Every problem's object is kept for DrawMarks to outline, though the text line has room
        // for the first two problems.
        problemObjects_.push_back(p.object);
        if (lines.size() < 2) lines.push_back((p.object.empty() ? "" : p.object + ": ") + p.text);
    }
    // A preview error goes in front of the layout problems, and also keeps the line from saying
    // there are none.
    if (!preview_.error().empty()) lines.insert(lines.begin(), preview_.error());
    std::string text = lines.empty() ? "No layout problems" : "";
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += (i ? "   " : "") + lines[i];
    if (problemObjects_.size() > lines.size())
        text += "   (+" + std::to_string(problemObjects_.size() - lines.size()) + " more)";
    SetText(ProblemsText, text);
    marksDirty_ = true;
    ShowTexts();
}

void Editor::ShowTexts() {
    const EditorSession& s = EditorSession::Get();
    // Without a message of its own the status tells what is being edited. The object count, and
    // the number chosen if there are any, follow in either case.
    std::string status = s.status.empty() ? "Editing " + s.source : s.status;
    status += "   |   " + std::to_string(s.doc.Count()) + " objects";
    if (!s.selection.empty()) status += ", " + std::to_string(s.selection.size()) + " chosen";
    SetText(StatusText, status);
    if (trace::Enabled() && status != tracedStatus_) {
        // Whoever follows the game by its trace reads what each of the player's actions did.
        tracedStatus_ = status;
        trace::Emit("editor_status", {{"status", status}, {"objects", s.doc.Count()}});
    }
    SetText(CopyText, "Level " + std::to_string(s.copyLevel));
    SetText(GridText, s.grid ? "Grid on" : "Grid off");
}

// Draws every mark anew between Begin and End: the view's frame, the grid, paths, problems, the
// selection with its handles, the drag under way and the shots of a proof.
void Editor::DrawMarks() {
    marksDirty_ = false;
    const EditorSession& s = EditorSession::Get();
    const LevelDocument& doc = s.doc;
    marks_.Begin(world());
    // The player's view: what lies outside it is not seen in play.
    marks_.Outline({0, 0}, {kViewHalfWidth, kViewHalfHeight}, 0.0f, kViewFrame, 0.05f);
    if (s.grid) {
        // The extra 0.01 keeps rounding from losing the last line: 17 upright lines from -8 to 8,
        // and 9 level ones from -4 to 4.
        for (float x = -8.0f; x <= 8.01f; x += 1.0f)
            marks_.Line({x, -kViewHalfHeight}, {x, kViewHalfHeight}, kGridLine, 0.02f);
        for (float y = -4.0f; y <= 4.01f; y += 1.0f)
            marks_.Line({-kViewHalfWidth, y}, {kViewHalfWidth, y}, kGridLine, 0.02f);
    }
    for (int i = 0; i < doc.Count(); ++i) {
        const auto wps = doc.Waypoints(i);
        if (wps.size() == 2) {
            marks_.Line(doc.Position(wps[0]), doc.Position(wps[1]), kPath, 0.035f);
            for (int w : wps)
                marks_.Handle(doc.Position(w), 0.24f, kPath);
        }
        // Problems are matched by name, so all objects sharing the name are outlined. A problem
        // that names no object is told in the text alone.
        const std::string name = doc.Object(i).value("name", std::string());
        if (!name.empty() &&
            std::find(problemObjects_.begin(), problemObjects_.end(), name) != problemObjects_.end()) {
            const PieceBox b = doc.Box(i);
            marks_.Outline(b.centre, b.half + Vec2(0.06f), b.degrees, kProblem, 0.05f);
        }
    }
    for (int i : s.selection) {
        // Indexes outside the document are passed over instead of being handed to Box.
        if (i < 0 || i >= doc.Count()) continue;
        const PieceBox b = doc.Box(i);
        marks_.Outline(b.centre, b.half + Vec2(0.03f), b.degrees, kChosen, 0.045f);
    }
    if (auto h = ResizeHandle()) marks_.Fill(*h, Vec2(kHandleSize * 0.5f), kHandle);
    if (auto h = RotateHandle()) marks_.Handle(*h, kHandleSize, kHandle);
    if (drag_.kind == DragKind::Rope) {
        marks_.Handle(drag_.start, 0.3f, kChosen);
        marks_.Line(drag_.start, drag_.now, kChosen, 0.06f);
    }
    if (drag_.kind == DragKind::Box) {
        // A box may be dragged in any direction, so its corners are sorted first: from (2, 1) to
        // (-1, 3) gives the centre (0.5, 2) and the half size (1.5, 1).
        const Vec2 lo = glm::min(drag_.start, drag_.now), hi = glm::max(drag_.start, drag_.now);
        marks_.Fill((lo + hi) * 0.5f, (hi - lo) * 0.5f, kBoxSelect);
        marks_.Outline((lo + hi) * 0.5f, (hi - lo) * 0.5f, 0.0f, kPath, 0.03f);
    }
    // A proof's shots, as the hint draws its guide: the flight each arrow takes from the bow.
    if (s.provingVersion == s.version && s.Proof().state == ProofResult::State::Found)
        if (Bow* bow = Bow::Instance.get(); bow && bow->alive()) {
            const Vec2 from = bow->initialPosition();
            const Vec2 g = Physics2D::gravity();
            // As the hint draws it: the flight ends at the first rope it meets, which it cuts.
            std::vector<Vec2> links;
            // Gathers the links that still count: those switched off or about to be destroyed
            // would end a flight too early.
            for (Object* o : world().AllObjects())
                if (o->tag == Tags::Link && o->activeInHierarchy() && !o->destroyPending())
                    links.push_back(Vec2(o->position()));
            for (const ShotPlan& shot : s.Proof().shots) {
                // A tap on a stick has no flight: a dot where the finger goes.
                if (shot.tap) {
                    marks_.Dot(shot.point, 0.22f, kChosen);
                    continue;
                }
                // Force over mass serves as the speed at launch, and gravity alone bends the path
                // from there.
                const Vec2 v = bow->GetForceFrom(Vec3(from, 0), Vec3(shot.point, 0)) / bow->ArrowMass();
                // Dots stand 0.05 s apart, so a flight is drawn for 2 s at most; it ends sooner
                // one unit outside the view or at a link.
                for (int k = 1; k <= 40; ++k) {
                    const float t = static_cast<float>(k) * 0.05f;
                    const Vec2 p = from + v * t + 0.5f * g * t * t;
                    if (std::abs(p.x) > kViewHalfWidth + 1 || std::abs(p.y) > kViewHalfHeight + 1) break;
                    marks_.Dot(p, 0.14f, kFlight);
                    // Half the way flown between two dots is added to the cutting reach, so a link
                    // lying between dots is not missed: at 12 units per second that is 0.3 + 0.15
                    // = 0.45.
                    const float reach = glm::length(v + g * t) * 0.05f * 0.5f + kCutReach;
                    if (std::any_of(links.begin(), links.end(),
                                    [&](Vec2 l) { return glm::distance(l, p) < reach; }))
                        break;
                }
                marks_.Dot(shot.point, 0.22f, kChosen);
            }
        }
    marks_.End();
}

// Runs every frame: gives a running search its share of time, shows how far it came, and stores a
// solution once it is found. With no prover and no kept result there is nothing to tell.
void Editor::PollProof() {
    EditorSession& s = EditorSession::Get();
    if (!s.prover && s.keptProof.state == ProofResult::State::Idle) return;
    // A result holds for the version Prove noted. Once the level has moved on, the result is
    // neither shown nor stored.
    if (s.provingVersion != s.version) {
        // A search for a level that is no more is of no use.
        if (s.prover && s.prover->Result().state == ProofResult::State::Searching) s.prover->Cancel();
        SetText(ProofText, "The level changed: Prove again");
        return;
    }
    // In the page the search shares the frame: half of a 60 Hz frame for it, the editor's own
    // work taking about a millisecond (bench/BenchEditor.cpp). On the desktop it runs on its own
    // thread and this only looks at how far it came.
    if (s.prover) s.proofClock.Poll(*s.prover, kProofSliceMs);
    const ProofResult& r = s.Proof();
    TellProofEnd(r);
    std::string text = r.summary;
    if (r.state == ProofResult::State::NotFound || r.state == ProofResult::State::Invalid)
        s.status = "Not proven";
    if (r.state == ProofResult::State::Searching)
        text = "Proving (" + std::to_string(static_cast<int>(r.searched * 100.0)) + "%): " + r.summary;
    if (r.state == ProofResult::State::Found) {
        // Found stays the state frame after frame; this flag lets the solution be written into the
        // level once per search.
        if (!s.proofStored) {
            s.status = "Proven: its solution and star scale are in the level";
            ShowTexts();
            // The proof goes into the level: its solution and its star scale. Not an edit of
            // the layout, so the proof stays current.
            Json level = s.doc.json();
            StoreProof(level, r);
            s.doc = LevelDocument(level);
            // Goes straight to the history and leaves the version as it is; a raised version would
            // make the check above take this very proof for outdated.
            s.history.Commit(s.doc.json(), "Proof");
            s.proofStored = true;
            marksDirty_ = true;
        }
    }
    SetText(ProofText, text);
}

// Reports the end of a search once, to the log and the trace. PollProof calls it each frame, so
// the told flag has to be set before anything is written.
void Editor::TellProofEnd(const ProofResult& r) {
    EditorSession& s = EditorSession::Get();
    if (s.proofClock.told || r.state == ProofResult::State::Searching || r.state == ProofResult::State::Idle)
        return;
    s.proofClock.told = true;
    const char* state = r.state == ProofResult::State::Found      ? "found"
                        : r.state == ProofResult::State::NotFound ? "not found"
                                                                  : "invalid";
    const double ms = s.proofClock.SinceStartMs();
    char line[160];
    std::snprintf(line, sizeof line,
                  "editor: proof %s after %.0f ms in %d slices of the frame, the longest %.2f ms", state, ms,
                  s.proofClock.slices, s.proofClock.longestMs);
    Log::Info(line);
    trace::Emit("proof", {{"state", state},
                          {"arrows", r.arrows},
                          {"ms", ms},
                          {"slices", s.proofClock.slices},
                          {"longest_slice_ms", s.proofClock.longestMs},
                          {"summary", r.summary}});
}

// ---- button actions ----

void Editor::Undo() {
    EditorSession::Get().Undo();
    // The texts are refreshed at once; the pictures wait for Update to find a changed version. The
    // other actions here share the work in the same way.
    ShowTexts();
}

void Editor::Redo() {
    EditorSession::Get().Redo();
    ShowTexts();
}

void Editor::DeleteSelection() {
    EditorSession& s = EditorSession::Get();
    if (s.selection.empty()) return;
    const std::size_t n = s.selection.size();
    if (s.doc.Delete(s.selection)) {
        // The indexes meant pieces that are now gone, so they are dropped before the commit. The
        // count for its label was taken earlier for the same reason.
        s.selection.clear();
        s.Commit(n == 1 ? "Delete a piece" : "Delete " + std::to_string(n) + " pieces");
    }
    ShowTexts();
}

void Editor::DuplicateSelection() {
    EditorSession& s = EditorSession::Get();
    if (s.selection.empty()) return;
    const Vec2 offset = s.grid ? Vec2(0.5f, -0.5f) : Vec2(0.3f, -0.3f);
    // The copies become the selection, shifted so they do not hide the originals. Duplicating
    // again therefore steps on: with the grid, the second copy lies (1.0, -1.0) from the first
    // piece.
    s.selection = s.doc.Duplicate(s.selection, offset);
    s.Commit("Duplicate");
    ShowTexts();
}

void Editor::RotateSelection() {
    EditorSession& s = EditorSession::Get();
    bool changed = false;
    for (int i : s.selection) {
        const PaletteEntry* e = EntryForObject(s.doc.Object(i));
        // Using |= calls SetRotation for each turnable piece; a short-circuiting \"or\" would stop
        // after the first that changed. All the turns then share one commit.
        if (e && e->rotatable) changed |= s.doc.SetRotation(i, s.doc.Rotation(i) + 90.0f);
    }
    if (changed) s.Commit("Turn");
    ShowTexts();
}

void Editor::ToggleGrid() {
    EditorSession& s = EditorSession::Get();
    s.grid = !s.grid;
    s.status = s.grid ? "Snapping to the grid" : "Placing freely";
    marksDirty_ = true;
    ShowTexts();
}

void Editor::NewLevel() {
    EditorSession::Get().Begin(LevelDocument::EmptyLevel(), "a new level");
    ShowTexts();
}

void Editor::CopyLevel() {
    EditorSession& s = EditorSession::Get();
    const std::string name = "Level" + std::to_string(s.copyLevel);
    const auto dir = world().scenes().contentDir();
    // A level that cannot be read throws before Begin is reached, so the one being edited stays
    // and the status tells the reason.
    try {
        const Json level =
            ReadContentJson(dir, dir / "levels" / (name + ".json"), "content/levels/" + name + ".json");
        // A copy: the shipped file is read, never written.
        s.Begin(LevelDocument::CopyOf(level, "Level " + std::to_string(s.copyLevel)),
                "a copy of Level " + std::to_string(s.copyLevel));
    } catch (const ContentError& e) {
        s.status = e.what();
    }
    ShowTexts();
}

void Editor::CopyPrevious() {
    EditorSession& s = EditorSession::Get();
    // Single steps wrap round, from 1 to the last level and back; the steps of ten stop at the
    // ends instead, so from level 4 ten back is level 1.
    s.copyLevel = s.copyLevel > 1 ? s.copyLevel - 1 : Const::MaxLevel;
    ShowTexts();
}

void Editor::CopyNext() {
    EditorSession& s = EditorSession::Get();
    s.copyLevel = s.copyLevel < Const::MaxLevel ? s.copyLevel + 1 : 1;
    ShowTexts();
}

void Editor::CopyBack10() {
    EditorSession& s = EditorSession::Get();
    s.copyLevel = std::max(1, s.copyLevel - 10);
    ShowTexts();
}

void Editor::CopyOn10() {
    EditorSession& s = EditorSession::Get();
    s.copyLevel = std::min(Const::MaxLevel, s.copyLevel + 10);
    ShowTexts();
}

void Editor::TestPlay() {
    EditorSession& s = EditorSession::Get();
    // The scene is made from the document as it stands, unsaved edits included. If it does not
    // load, the editor stays open and says so.
    world().scenes().AddScene(kTestPlayScene, TestPlayScene(s.doc.json()));
    if (!world().LoadScene(kTestPlayScene)) {
        s.status = "The level cannot be played yet (see the layout problems)";
        ShowTexts();
    }
}

void Editor::Prove() {
    EditorSession& s = EditorSession::Get();
    if (!s.prover) s.prover = std::make_unique<Prover>();
    s.prover->Start(s.doc.json());
    // An earlier result is dropped so that it cannot pass for the new search's.
    s.keptProof = {};
    s.proofClock.Start();
    // Ties the search to the level as it is now; from here on a raised version makes PollProof
    // cancel it.
    s.provingVersion = s.version;
    s.proofStored = false;
    s.status = "Looking for a solution";
    SetText(ProofText, "Proving...");
    ShowTexts();
}

void Editor::Save() {
    EditorSession& s = EditorSession::Get();
    try {
        // The id that comes back is kept and handed in at the next save. If saving throws, the old
        // id stays and the file below is not written.
        s.savedId = SaveMyLevel(s.doc.json(), s.savedId);
        s.status = "Saved to My levels";
        if (!s.file.empty()) {
            std::ofstream out(s.file, std::ios::binary);
            out << s.doc.Serialize();
            s.status += out ? " and to " + s.file : std::string(", but ") + s.file + " could not be written";
        }
    } catch (const std::exception& e) {
        s.status = std::string("Not saved: ") + e.what();
    }
    ShowTexts();
}

void Editor::Export() {
    EditorSession& s = EditorSession::Get();
    std::error_code ec;
    // With an error code passed in, a folder that cannot be made does not throw; what the player
    // reads comes from ExportFile.
    std::filesystem::create_directories(ExportFolder(), ec);
    // Named after the saved level, or \"level\" before a first save, so exporting again goes to
    // the same path.
    const std::filesystem::path file = ExportFolder() / ((s.savedId.empty() ? "level" : s.savedId) + ".json");
    std::string error;
    if (ExportFile(s.doc.json(), file, &error))
        s.status = "Exported to " + file.string();
    else
        s.status = "Not exported: " + error;
    ShowTexts();
}

void Editor::ShareCode() {
    EditorSession& s = EditorSession::Get();
    std::string error;
    // The namespace is spelled out because inside the class the plain name means this method, not
    // the function that makes the code.
    if (auto code = editor::ShareCode(s.doc.json(), &error)) {
        if (codefield::InPage()) {
            codefield::Show(*code);
            s.status = "The level's code is in the field above: copy it from there";
        } else {
            clipboard::Set(*code);
            s.status = "The level's code is on the clipboard";
        }
    } else {
        s.status = "Not shared: " + error;
    }
    ShowTexts();
}

void Editor::Import() {
    if (codefield::InPage()) {
        // The page's field opens; its own Import button hands the code over (TakePasted).
        codefield::Ask();
        EditorSession::Get().status = "Paste a level's code into the field above";
        ShowTexts();
        return;
    }
    ImportFrom(clipboard::Get());
}

// Import calls this with the clipboard's text and Update with what the page handed over. A code
// that cannot be read leaves the current level in place and puts the reason in the status.
void Editor::ImportFrom(const std::string& code) {
    EditorSession& s = EditorSession::Get();
    std::string error;
    if (auto level = ImportCode(code, &error))
        s.Begin(*level, "an imported level");
    else
        s.status = "Not imported: " + error;
    ShowTexts();
}

void Editor::BackToMenu() {
    world().LoadScene("MainMenu");
}

} // namespace rs::editor
