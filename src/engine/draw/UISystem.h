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

  private:
    struct PointerState {
        bool held = false;
        Vec2 pos{0, 0};
    };
    PointerState ReadPointer(const World& w);
    void HandleKeys(World& w, Layout& L);
    void HandleWheel(World& w, Layout& L, Vec2 ref);
    void Press(Layout& L, Vec2 ref, World& w);
    void Drag(Layout& L, Vec2 ref);
    void Release(Layout& L, Vec2 ref, bool canceled);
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
    Vec2 lastPos_{0, 0};
    std::int64_t tookFrame_ = -1;
};

/// The UI system installed in `w`; null when there is none.
std::shared_ptr<UISystem> SystemOf(const World& w);
/// The layout as the player sees it now, kept scroll positions included.
Layout CurrentLayout(World& world);

} // namespace rs
