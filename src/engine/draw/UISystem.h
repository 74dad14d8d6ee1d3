#pragma once
// The UI system of a world, shared by the UI's input and its drawing and seen by nothing else:
// presses, drags, the wheel and keys on the layout, and the keyboard's ring. ui::Install makes one
// per world.
#include "engine/core/InputFrame.h"
#include "engine/core/Ref.h"
#include "engine/core/World.h"
#include "engine/draw/UILayout.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rs {

using uilayout::KeptScroll;
using uilayout::Layout;
using uilayout::Node;

class UISystem {
  public:
    /// World hook, step 4 of the frame: returns true when the UI took this frame's press.
    bool OnPointer(World& w);
    std::optional<Vec2> PointOf(World& w, const std::string& name);
    bool tookThisFrame(const World& w) const { return tookFrame_ == w.frameCount(); }
    KeptScroll kept;
    /// The button the keyboard (or a game controller) is on, while its ring is shown.
    Object* shownFocus() const { return focusShown_ ? focus_.get() : nullptr; }
    /// The arrow keys aim in the world (the bow) unless a dialog is shown or the ring is.
    bool arrowsToWorld = false;
    /// A dialog came up: the ring shows on its primary button (else on its first one).
    void DialogOpened(World& w, Object& dialog);
    /// A dialog went away: where the keys aim in the world, they go back to it.
    void DialogClosed(World& w);

  private:
    /// What the ring and the presses were about belongs to the scene they were made in: a new
    /// scene starts with nothing held and no ring, whatever route led to it.
    void Sync(const World& w);
    struct PointerState {
        bool held = false;
        Vec2 pos{0, 0};
    };
    PointerState ReadPointer(const World& w);
    void HandleKeys(World& w, Layout& L);
    void HandleWheel(World& w, Layout& L, Vec2 ref);
    void Press(Layout& L, Vec2 ref, World& w);
    void Drag(Layout& L, Vec2 ref);
    void Release(Layout& L, Vec2 ref, bool canceled, const World& w);
    /// Counts a click: true when it is the second of a double click whose first one brought a
    /// new scene in, on the same spot: the player did not mean to press again.
    bool SecondOfADoubleClick(const World& w, Vec2 ref);
    void Clicked(const World& w);
    void SetSlider(Layout& L, Slider& s, Vec2 ref);
    /// Tab and the arrows move the ring, Enter and Space press its button. True when the key
    /// was used.
    bool FocusKey(Layout& L, Key k);
    /// Makes sure the focused button can be pressed now, else puts the ring on the first one.
    const Node* FocusNode(Layout& L);
    void ScrollIntoView(const Node& n);

    Ref<Object> focus_; // a button or a slider
    bool focusShown_ = false;

    Ref<Button> pressed_;
    Ref<ScrollView> dragView_;
    Ref<Slider> dragSlider_;
    /// The scroll view whose scrollbar thumb is held, and how far below the thumb's top edge it
    /// was taken (reference pixels).
    Ref<ScrollView> dragThumb_;
    float thumbGrab_ = 0.0f;
    Vec2 pressPos_{0, 0};
    float pressScroll_ = 0.0f;
    bool dragging_ = false;
    bool wasHeld_ = false;
    bool pressTouch_ = false;  // the press is a finger's
    float touchTarget_ = 0.0f; // the smallest target a finger has, in reference pixels
    Vec2 lastPos_{0, 0};
    std::int64_t tookFrame_ = -1;
    std::uint64_t scene_ = 0;
    /// The finger read this frame (-1: the mouse, or none), and the fingers that came down on
    /// the world, which the UI passes over.
    int finger_ = -1;
    double clickTime_ = -1.0;
    /// The scene count the last click's load brings (0 when it asked for none).
    std::uint64_t clickLoaded_ = 0;
    Vec2 clickAt_{0, 0};
    std::vector<int> worldFingers_;
};

/// The UI system installed in `w`; null when there is none.
std::shared_ptr<UISystem> SystemOf(const World& w);
/// The layout as the player sees it now, kept scroll positions included.
Layout CurrentLayout(World& world);

} // namespace rs
