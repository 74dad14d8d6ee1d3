#pragma once
// The UI's layout, shared by its input and its drawing and seen by nothing else: one top-down
// pass over the shown UI objects of every canvas that gives each its rectangle in reference
// pixels (1920 x 1080 fitted into the 16:9 view), its clip inside scroll views, and the order
// they are drawn and hit in.
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/draw/UI.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace rs {

class World;

namespace uilayout {

bool Contains(const UIRect& r, Vec2 p);
UIRect Intersect(const UIRect& a, const UIRect& b);
/// `inner` lies within `outer` (to a hundredth of a pixel).
bool Inside(const UIRect& inner, const UIRect& outer);
/// `o` is `root` or stands under it.
bool IsUnder(const Object* o, const Object* root);

/// One shown UI object as laid out this time.
struct Node {
    Object* obj = nullptr;
    UIRect rect{};                  // reference pixels
    std::optional<UIRect> clip;     // set inside scroll views
    ScrollView* scroller = nullptr; // nearest scroll view at or above the object
};

/// Scroll positions kept across visits of a scene, by scene and viewport path.
using KeptScroll = std::map<std::string, float>;

struct Layout {
    float scale = 1.0f;      // screen pixels per reference pixel
    UIRect frame{};          // the reference frame of every canvas
    std::vector<Node> nodes; // draw order
    Object* topDialog = nullptr;
    KeptScroll* kept = nullptr;
    std::string scene;

    bool TopModal() const {
        const Dialog* d = topDialog ? topDialog->GetComponent<Dialog>() : nullptr;
        return d && d->modal;
    }

    const Node* Find(const Object* o) const {
        for (auto& n : nodes)
            if (n.obj == o) return &n;
        return nullptr;
    }
    /// A press can reach this object: no dialog is shown, or it belongs to the top one.
    bool Reachable(const Node& n) const { return !topDialog || IsUnder(n.obj, topDialog); }
    bool Visible(const Node& n) const { return !n.clip || Inside(n.rect, *n.clip); }
    bool Hit(const Node& n, Vec2 p) const { return Contains(n.rect, p) && (!n.clip || Contains(*n.clip, p)); }
    /// A press on this object stops at the UI: buttons, sliders, scroll views, pictures marked as
    /// targets, and any picture of the top dialog (its panel).
    bool Stops(const Node& n) const {
        if (n.obj->GetComponent<Button>() || n.obj->GetComponent<Slider>() ||
            n.obj->GetComponent<ScrollView>())
            return true;
        const UIImage* img = n.obj->GetComponent<UIImage>();
        return img && (img->raycastTarget || (topDialog && IsUnder(n.obj, topDialog)));
    }
    /// A press at `ref` goes to the UI rather than the world.
    bool Takes(Vec2 ref) const {
        if (TopModal()) return true;
        return std::any_of(nodes.begin(), nodes.end(),
                           [&](const Node& n) { return Hit(n, ref) && Stops(n); });
    }
};

/// The scrollbar of a scroll view laid out at `n`, in reference pixels: a track along the
/// viewport's right edge and the thumb in it, whose length is the share of the content in view
/// and whose place is how far down the view is scrolled. `grab` is the wider strip a press
/// takes the bar in. Nothing when the view has no bar or nothing to scroll.
struct Scrollbar {
    UIRect track{}, thumb{}, grab{};
    /// The scroll for the thumb's top edge at height `top` (y up).
    float ScrollFor(float top, float maxScroll) const;
};
std::optional<Scrollbar> ScrollbarOf(const Node& n, const ScrollView& v);

/// Lays out the dialogs of `world` that are made and hidden (a dialog canvas switched off whose
/// parents are all on), as each will stand once shown, for a screen of `screen` pixels.
Layout BuildHiddenDialogs(World& world, glm::vec2 screen);

/// Lays out every shown canvas of `world` for a screen of `screen` pixels; scroll views take
/// their kept positions from `kept` (and update them) when it is given.
Layout BuildLayout(World& world, glm::vec2 screen, KeptScroll* kept = nullptr);

/// The world's own screen size (its options), in pixels.
glm::vec2 WorldScreen(World& w);

} // namespace uilayout
} // namespace rs
