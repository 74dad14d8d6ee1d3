#pragma once
// Screen-space UI widgets: canvases, layout, images, texts, buttons, sliders, grids, scroll views
// and modal dialogs. The full description is in docs/ui.md; in short:
//
// - A top-level object with a `Canvas` is a UI root. Its reference frame is 1920x1080 pixels,
//   scaled uniformly to the screen (world.options().screenWidth/Height) and widened along the
//   longer side, so that anchors at the edges stay at the screen's edges.
// - Every UI object below it places itself in its parent's rectangle with a `RectTransform`
//   (anchor, pivot, size, position in reference pixels); without one it fills its parent.
//   Object transforms (position, rotation, scale) play no part in UI layout.
// - Draw order: canvases by sortingOrder, then creation order; inside a canvas, parents before
//   children, children in order. Hit tests run the other way round.
// - A shown `Dialog` (its object active in the hierarchy) dims the screen behind it. A press on
//   one of its widgets (its panel, its buttons) goes to it; widgets behind it hear nothing; a
//   press anywhere else reaches the world (the bow still aims). A `modal` dialog (the pause)
//   takes every press, the world's included. Mouse and fingers follow the same rule.
// - A button runs its "Type.Action" handlers and then its run-time listeners when a press that
//   began on it is released over it. The component of that type is looked for on the button's
//   own object, then on its nearest ancestors, then on any object of the scene (active ones
//   first, in creation order).
// - Esc clicks the shown button marked `escape` (the top dialog's own when a dialog is shown).
// - The keyboard: Tab shows a ring on a button and moves it on, the arrows move it to the
//   nearest button that way, Enter or Space presses it. The button under the mouse, or the one
//   with the ring, is drawn a little larger; a held one smaller and darker.
// - Scroll views scroll with the wheel, a drag, and Up/Down/PageUp/PageDown/Home/End. A view
//   whose content is a grid moves a whole row per wheel notch and key step. The position is
//   kept for the next visit to the same scene while the game runs.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/draw/Draw.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace rs {

template <class T> class TypeBuilder;
class World;

/// x, y of the bottom-left corner, width, height; reference pixels unless said otherwise.
using UIRect = glm::vec4;

inline constexpr float kUIReferenceWidth = 1920.0f;
inline constexpr float kUIReferenceHeight = 1080.0f;

std::span<const char* const> EnumNames(TextAlign);

/// Marks a top-level UI root. Creating one installs the UI on its world (once per world).
class Canvas : public Component {
  public:
    /// Canvases with a higher order are drawn over (and hit before) lower ones.
    int sortingOrder = 0;
    static void Describe(TypeBuilder<Canvas>& t);
    void OnCreate() override;
};

/// Where a UI object sits inside its parent's rectangle.
class RectTransform : public Component {
  public:
    /// Point of the parent's rectangle (0..1 each way, y up) that `position` is measured from.
    Vec2 anchor{0.5f, 0.5f};
    /// Point of this rectangle (0..1) that lands on anchor + position.
    Vec2 pivot{0.5f, 0.5f};
    /// Reference pixels.
    Vec2 size{100.0f, 100.0f};
    Vec2 position{0.0f, 0.0f};
    /// Fill the parent's rectangle less `margin` on every side; anchor, pivot and size unused.
    bool stretch = false;
    float margin = 0.0f;
    static void Describe(TypeBuilder<RectTransform>& t);
};

/// A picture ("art/x") or, without a sprite, a plain coloured rectangle. "Image" in scene files.
class UIImage : public Component {
  public:
    std::string sprite;
    Vec3 color{1.0f, 1.0f, 1.0f};
    float alpha = 1.0f;
    /// Fit the picture inside the rectangle keeping its own width-to-height ratio.
    bool preserveAspect = false;
    /// Presses on it stop here instead of reaching the world behind.
    bool raycastTarget = false;
    static void Describe(TypeBuilder<UIImage>& t);
};

/// One line of text fitted into the object's rectangle.
class Text : public Component {
  public:
    std::string text;
    /// Reference pixels.
    float fontSize = 48.0f;
    Vec3 color{1.0f, 1.0f, 1.0f};
    float alpha = 1.0f;
    TextAlign alignment = TextAlign::Center;
    static void Describe(TypeBuilder<Text>& t);
};

class Button : public Component {
  public:
    /// Button actions by name, "Type.Action", run in order on a click.
    std::vector<std::string> onClick;
    bool interactable = true;
    /// The Esc key clicks this button while it is shown (and not behind a dialog).
    bool escape = false;
    /// The keyboard's ring starts on this button when its dialog opens (the move the dialog
    /// suggests: Replay after a fail, Next after a pass).
    bool primary = false;
    static void Describe(TypeBuilder<Button>& t);

    /// Adds a handler run after the named actions on every click.
    void AddListener(std::function<void()> fn) { listeners_.push_back(std::move(fn)); }
    /// What a click does: nothing when not interactable, else the click sound, the named
    /// actions, then the listeners.
    void Click();
    /// Held down by the pointer right now (drawn pressed).
    bool pressed() const { return pressed_; }

  private:
    friend class UISystem;
    std::vector<std::function<void()>> listeners_;
    bool pressed_ = false;
};

/// A bar showing a value from 0 to 1 (drawn as a background and a fill from the left).
class Slider : public Component {
  public:
    float value = 0.0f;
    /// When set, a press or drag on the bar sets the value.
    bool interactable = false;
    std::string backgroundSprite = "art/loading_bar_bg";
    std::string fillSprite = "art/loading_bar_fill";
    static void Describe(TypeBuilder<Slider>& t);
};

/// Arranges the active children in a grid of equal cells, row by row from the top left; the
/// block of cells is centred horizontally.
class GridLayout : public Component {
  public:
    Vec2 cellSize{200.0f, 200.0f};
    Vec2 spacing{20.0f, 20.0f};
    /// Cells per row; 0 fits as many as the width allows.
    int columns = 0;
    /// Free space at the top and bottom (y) and at least at the left and right (x).
    Vec2 padding{20.0f, 20.0f};
    /// Make this object exactly as tall as its rows (its top edge stays), so that a scroll
    /// view around it knows how far it can scroll.
    bool fitHeight = true;
    static void Describe(TypeBuilder<GridLayout>& t);
};

/// A vertical scroll view: this object is the viewport; `content` (a child, usually anchored at
/// the top) moves up as the view scrolls down. Children of the viewport are clipped to it.
class ScrollView : public Component {
  public:
    Ref<Object> content;
    /// Reference pixels per wheel step and per Up/Down key.
    float wheelStep = 120.0f;
    float keyStep = 120.0f;
    /// How far the content is scrolled down from its top, in reference pixels.
    float scroll = 0.0f;
    /// Draw a scrollbar at the right edge while there is anything to scroll.
    bool scrollbar = true;
    static void Describe(TypeBuilder<ScrollView>& t);

    /// Greatest useful `scroll` at the last layout.
    float maxScroll() const { return maxScroll_; }
    void ScrollBy(float pixels);
    /// One wheel notch or arrow key: `steps` rows of a grid content (landing on a row's edge),
    /// else `steps` times `stepPixels`. Positive scrolls down.
    void StepBy(float steps, float stepPixels);
    /// Height of one row of the content's grid (cell plus spacing), 0 when it is no grid.
    float rowPitch() const { return rowPitch_; }

    // Filled by every layout pass (reference pixels).
    float maxScroll_ = 0.0f;
    float viewportHeight_ = 0.0f;
    float rowPitch_ = 0.0f;
    /// The kept position of an earlier visit has been looked up.
    bool restored_ = false;
};

/// Marks a dialog: while shown it takes every press meant for what lies under it. Says
/// "dialog_shown" in the trace each time it is shown.
class Dialog : public Behaviour {
  public:
    /// Opacity of the black veil drawn over everything behind the dialog.
    float dim = 0.6f;
    /// Takes every press while shown, also those that land beside it.
    bool modal = false;
    /// Seconds it takes to come in (rise a little into place as its veil darkens); 0 shows it
    /// at once.
    float appearSeconds = 0.25f;
    /// How far it has come in, 0 to 1 (1 once the appearance is over).
    float AppearProgress() const;
    static void Describe(TypeBuilder<Dialog>& t);
    void OnEnable() override;
    void OnDisable() override;
    void Start() override { Announce(); }
    void Update() override { Announce(); }
    bool UpdatesWhilePaused() const override { return true; }

  private:
    void Announce();
    bool announce_ = false;
    bool announced_ = false;
    float shownAt_ = 0.0f;
};

/// Draws every shown UI object of the world over the scene (the renderer calls it last).
void DrawUI(World& world, DrawContext& dc);
/// Gets the pictures and texts of the world's hidden dialogs ready at the size they will be
/// drawn, so that the frame a dialog first comes in does not make them.
void PrepareHiddenDialogs(World& world, DrawContext& dc);

namespace ui {
/// Installs the UI's world hooks (press handling, the simulation's click points) once.
void Install(World& world);
/// The shown dialog on top of all others, or null.
Object* TopDialog(World& world);
/// Rectangle of a shown UI object in screen pixels (y up) at the world's screen size.
std::optional<UIRect> ScreenRectOf(World& world, const Object& object);
/// Centre, in screen pixels, of the first shown clickable object (button or slider) of this
/// name that a press can reach now; a scroll view around it is first scrolled to bring it into
/// view. nullopt when there is none (hidden, behind a dialog, not clickable).
std::optional<Vec2> ScreenPointOf(World& world, const std::string& name);
/// The UI took the pointer press of this frame (it landed on a widget, or a modal dialog is
/// shown).
bool PointerTaken(World& world);
/// A press at this screen point (pixels, y up) would go to the UI and not to the world: it lands
/// on a shown widget, or a modal dialog is shown. For code that reads touches itself.
bool TakesPress(World& world, Vec2 screen);
/// The button or slider the keyboard's ring is on while the ring is shown (Tab, or an arrow
/// where arrows move it), else null. Enter or Space presses a button, Left and Right move a
/// slider; moving the mouse hides the ring.
const Object* FocusedButton(World& world);
/// While set, the arrow keys are left to the world (a bow that aims with them) unless a dialog
/// is shown or the ring is; otherwise they move the ring on screens without a scroll view.
void SetArrowsAimInWorld(World& world, bool aim);
/// A dialog came up: every press in progress ends and the ring shows on its primary button.
void DialogOpened(World& world, Object& dialog);
/// A dialog went away: in a level the keys aim the bow again.
void DialogClosed(World& world);
} // namespace ui

} // namespace rs
