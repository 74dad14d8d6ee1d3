// UI widgets: field tables, layout, press handling and drawing.
//
// [SECTION] widgets and their fields
// [SECTION] layout: one top-down pass that gives every shown UI object its rectangle
// [SECTION] button actions
// [SECTION] the UI system of a world: presses, drags, wheel and keys
// [SECTION] drawing
#include "engine/draw/UI.h"

#include "engine/audio/Audio.h"
#include "engine/core/Content.h"
#include "engine/core/InputFrame.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Trace.h"
#include "engine/core/World.h"
#include "engine/draw/Sprite.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>

namespace rs {

// ---------------------------------------------------------------------------------------------
// [SECTION] widgets and their fields

std::span<const char* const> EnumNames(TextAlign) {
    static constexpr std::array<const char*, 3> names = {"Left", "Center", "Right"};
    return names;
}

void Canvas::Describe(TypeBuilder<Canvas>& t) {
    t.field("sortingOrder", &Canvas::sortingOrder);
}
RS_REGISTER_COMPONENT(Canvas)

void Canvas::OnCreate() {
    ui::Install(world());
}

void RectTransform::Describe(TypeBuilder<RectTransform>& t) {
    t.field("anchor", &RectTransform::anchor)
        .field("pivot", &RectTransform::pivot)
        .field("size", &RectTransform::size)
        .field("position", &RectTransform::position)
        .field("stretch", &RectTransform::stretch)
        .field("margin", &RectTransform::margin);
}
RS_REGISTER_COMPONENT(RectTransform)

void UIImage::Describe(TypeBuilder<UIImage>& t) {
    t.field("sprite", &UIImage::sprite, AssetKind::Picture)
        .field("color", &UIImage::color)
        .field("alpha", &UIImage::alpha)
        .field("preserveAspect", &UIImage::preserveAspect)
        .field("raycastTarget", &UIImage::raycastTarget);
}
// Scene files call it "Image"; the C++ name keeps clear of the renderer's pixel images.
namespace {
[[maybe_unused]] const bool kImageRegistered = RegisterComponent<UIImage>("Image");
}

void Text::Describe(TypeBuilder<Text>& t) {
    t.field("text", &Text::text)
        .field("fontSize", &Text::fontSize, FieldRange{1, 1000})
        .field("color", &Text::color)
        .field("alpha", &Text::alpha)
        .field("alignment", &Text::alignment);
}
RS_REGISTER_COMPONENT(Text)

namespace {
/// An action no behaviour declares would do nothing when clicked: such a name is a mistake.
std::string UnknownAction(const std::vector<std::string>& actions, std::string& where) {
    for (std::size_t i = 0; i < actions.size(); ++i) {
        const std::string& a = actions[i];
        const auto dot = a.find('.');
        if (dot == std::string::npos || !ComponentRegistry::FindAction(a.substr(0, dot), a.substr(dot + 1))) {
            where += "[" + std::to_string(i) + "]";
            return "unknown action \"" + a + "\": no behaviour declares it";
        }
    }
    return {};
}
} // namespace

void Button::Describe(TypeBuilder<Button>& t) {
    t.field("onClick", &Button::onClick, &UnknownAction)
        .field("interactable", &Button::interactable)
        .field("escape", &Button::escape);
}
RS_REGISTER_COMPONENT(Button)

void Slider::Describe(TypeBuilder<Slider>& t) {
    t.field("value", &Slider::value)
        .field("interactable", &Slider::interactable)
        .field("backgroundSprite", &Slider::backgroundSprite, AssetKind::Picture)
        .field("fillSprite", &Slider::fillSprite, AssetKind::Picture);
}
RS_REGISTER_COMPONENT(Slider)

void GridLayout::Describe(TypeBuilder<GridLayout>& t) {
    t.field("cellSize", &GridLayout::cellSize)
        .field("spacing", &GridLayout::spacing)
        .field("columns", &GridLayout::columns)
        .field("padding", &GridLayout::padding)
        .field("fitHeight", &GridLayout::fitHeight);
}
RS_REGISTER_COMPONENT(GridLayout)

void ScrollView::Describe(TypeBuilder<ScrollView>& t) {
    t.field("content", &ScrollView::content)
        .field("wheelStep", &ScrollView::wheelStep)
        .field("keyStep", &ScrollView::keyStep)
        .field("scroll", &ScrollView::scroll)
        .field("scrollbar", &ScrollView::scrollbar);
}
RS_REGISTER_COMPONENT(ScrollView)

void ScrollView::ScrollBy(float pixels) {
    scroll = std::clamp(scroll + pixels, 0.0f, maxScroll_);
}

void ScrollView::StepBy(float steps, float stepPixels) {
    if (rowPitch_ <= 0.0f) {
        ScrollBy(steps * stepPixels);
        return;
    }
    // From a row's edge to the next one, so that no row is left half in view by the step; a
    // drag may have left the view between two edges, and the first step lands on one.
    const float row = scroll / rowPitch_;
    const float from = steps > 0.0f ? std::floor(row + 0.01f) : std::ceil(row - 0.01f);
    scroll = std::clamp((from + steps) * rowPitch_, 0.0f, maxScroll_);
}

void Dialog::Describe(TypeBuilder<Dialog>& t) {
    t.field("dim", &Dialog::dim)
        .field("modal", &Dialog::modal)
        .field("appearSeconds", &Dialog::appearSeconds);
}

void Dialog::OnEnable() {
    announce_ = true;
    shownAt_ = world().uiTime();
}

float Dialog::AppearProgress() const {
    if (appearSeconds <= 0.0f) return 1.0f;
    return std::clamp((world().uiTime() - shownAt_) / appearSeconds, 0.0f, 1.0f);
}
RS_REGISTER_COMPONENT(Dialog)

void Dialog::Announce() {
    // Shown and hidden again within one frame (created hidden) is never announced: OnDisable
    // clears the flag before the next per-frame step.
    if (!announce_) return;
    announce_ = false;
    trace::Emit("dialog_shown", {{"name", object().name}});
}

// ---------------------------------------------------------------------------------------------
// [SECTION] layout

namespace {

bool Contains(const UIRect& r, Vec2 p) {
    return p.x >= r.x && p.x <= r.x + r.z && p.y >= r.y && p.y <= r.y + r.w;
}

UIRect Intersect(const UIRect& a, const UIRect& b) {
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.z, b.x + b.z), y1 = std::min(a.y + a.w, b.y + b.w);
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

bool Inside(const UIRect& inner, const UIRect& outer) {
    constexpr float e = 0.01f;
    return inner.x >= outer.x - e && inner.y >= outer.y - e && inner.x + inner.z <= outer.x + outer.z + e &&
           inner.y + inner.w <= outer.y + outer.w + e;
}

bool IsUnder(const Object* o, const Object* root) {
    for (; o; o = o->parent())
        if (o == root) return true;
    return false;
}

bool HasCanvasAncestor(const Object& o) {
    for (const Object* p = o.parent(); p; p = p->parent())
        if (p->GetComponent<Canvas>()) return true;
    return false;
}

int ActiveChildCount(const Object& o) {
    int n = 0;
    for (const Object* c : o.children())
        if (c->activeSelf() && c->alive() && !c->destroyPending()) ++n;
    return n;
}

int GridColumns(const GridLayout& g, float width) {
    if (g.columns > 0) return g.columns;
    const float usable = width - 2.0f * g.padding.x + g.spacing.x;
    return std::max(1, static_cast<int>(std::floor(usable / (g.cellSize.x + g.spacing.x))));
}

float GridHeight(const GridLayout& g, float width, int count) {
    const int cols = GridColumns(g, width);
    const int rows = (count + cols - 1) / cols;
    return 2.0f * g.padding.y + (rows > 0 ? rows * g.cellSize.y + (rows - 1) * g.spacing.y : 0.0f);
}

UIRect GridCell(const GridLayout& g, const UIRect& r, int index) {
    const int cols = GridColumns(g, r.z);
    const float blockW = cols * g.cellSize.x + (cols - 1) * g.spacing.x;
    const float left = r.x + (r.z - blockW) * 0.5f;
    const float top = r.y + r.w - g.padding.y;
    const int row = index / cols, col = index % cols;
    return {left + col * (g.cellSize.x + g.spacing.x),
            top - g.cellSize.y - row * (g.cellSize.y + g.spacing.y), g.cellSize.x, g.cellSize.y};
}

UIRect Place(const Object& o, const UIRect& parent) {
    const RectTransform* rt = o.GetComponent<RectTransform>();
    if (!rt) return parent;
    if (rt->stretch)
        return {parent.x + rt->margin, parent.y + rt->margin, std::max(0.0f, parent.z - 2 * rt->margin),
                std::max(0.0f, parent.w - 2 * rt->margin)};
    const Vec2 a{parent.x + rt->anchor.x * parent.z + rt->position.x,
                 parent.y + rt->anchor.y * parent.w + rt->position.y};
    return {a.x - rt->pivot.x * rt->size.x, a.y - rt->pivot.y * rt->size.y, rt->size.x, rt->size.y};
}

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

void Visit(Object& o, const UIRect& rect, const std::optional<UIRect>& clip, ScrollView* scroller,
           Layout& out) {
    out.nodes.push_back(Node{&o, rect, clip, scroller});
    if (o.GetComponent<Dialog>()) out.topDialog = &o;
    const GridLayout* grid = o.GetComponent<GridLayout>();
    ScrollView* view = o.GetComponent<ScrollView>();
    std::optional<UIRect> childClip = clip;
    if (view) {
        childClip = clip ? Intersect(*clip, rect) : rect;
        view->viewportHeight_ = rect.w;
        const Object* content = view->content.get();
        const GridLayout* cg = content ? content->GetComponent<GridLayout>() : nullptr;
        view->rowPitch_ = cg ? cg->cellSize.y + cg->spacing.y : 0.0f;
    }
    int index = 0;
    // Copy: nothing changes the tree during layout, but the vector is not ours.
    const std::vector<Object*> kids = o.children();
    for (Object* c : kids) {
        if (!c->activeSelf() || !c->alive() || c->destroyPending()) continue;
        UIRect r = grid ? GridCell(*grid, rect, index) : Place(*c, rect);
        ++index;
        if (const GridLayout* cg = c->GetComponent<GridLayout>(); cg && cg->fitHeight) {
            const float h = GridHeight(*cg, r.z, ActiveChildCount(*c));
            r.y = r.y + r.w - h;
            r.w = h;
        }
        if (view && view->content.get() == c) {
            view->maxScroll_ = std::max(0.0f, r.w - rect.w);
            const std::string key = out.scene + "/" + o.path();
            if (!view->restored_ && out.kept && ActiveChildCount(*c) > 0) {
                // Back on a screen seen before: where the player left it (once the content is
                // filled, so that the place is not clamped away).
                view->restored_ = true;
                if (auto it = out.kept->find(key); it != out.kept->end()) view->scroll = it->second;
            }
            view->scroll = std::clamp(view->scroll, 0.0f, view->maxScroll_);
            if (out.kept && view->restored_) (*out.kept)[key] = view->scroll;
            r.y += view->scroll;
        }
        Visit(*c, r, childClip, view ? view : scroller, out);
    }
}

Layout BuildLayout(World& world, glm::vec2 screen, KeptScroll* kept = nullptr) {
    Layout L;
    L.kept = kept;
    L.scene = world.activeSceneName();
    screen = glm::max(screen, glm::vec2(1.0f));
    L.scale = std::min(screen.x / kUIReferenceWidth, screen.y / kUIReferenceHeight);
    // Every canvas is anchored to the letterboxed 16:9 view (Camera::ViewRect), where the level is
    // drawn too: on a
    // window of another shape the caption and buttons stay beside the bow and the shot counter
    // instead of moving out over the bars.
    const Vec2 full{screen.x / L.scale, screen.y / L.scale};
    L.frame = {(full.x - kUIReferenceWidth) * 0.5f, 0.0f, kUIReferenceWidth, kUIReferenceHeight};
    std::vector<std::pair<Canvas*, Object*>> roots;
    for (Object* o : world.AllObjects()) {
        if (o->destroyPending() || !o->activeInHierarchy()) continue;
        Canvas* c = o->GetComponent<Canvas>();
        if (c && !HasCanvasAncestor(*o)) roots.emplace_back(c, o);
    }
    std::stable_sort(roots.begin(), roots.end(),
                     [](auto& a, auto& b) { return a.first->sortingOrder < b.first->sortingOrder; });
    for (auto& [c, o] : roots)
        Visit(*o, L.frame, std::nullopt, nullptr, L);
    return L;
}

glm::vec2 WorldScreen(World& w) {
    return {static_cast<float>(w.options().screenWidth), static_cast<float>(w.options().screenHeight)};
}

// ---------------------------------------------------------------------------------------------
// [SECTION] button actions

Component* FindActionTarget(const Object& from, const ComponentType& type) {
    for (const Object* o = &from; o; o = o->parent())
        for (auto& c : o->components())
            if (type.isInstance(c.get())) return c.get();
    Component* inactive = nullptr;
    for (Object* o : from.world().AllObjects()) {
        if (o->destroyPending()) continue;
        for (auto& c : o->components())
            if (type.isInstance(c.get())) {
                if (o->activeInHierarchy()) return c.get();
                if (!inactive) inactive = c.get();
            }
    }
    return inactive;
}

void RunAction(const Object& button, const std::string& spec) {
    const auto dot = spec.rfind('.');
    const std::string typeName = dot == std::string::npos ? spec : spec.substr(0, dot);
    const std::string action = dot == std::string::npos ? std::string() : spec.substr(dot + 1);
    const ComponentType* type = ComponentRegistry::Get().Find(typeName);
    const auto* fn = ComponentRegistry::FindAction(typeName, action);
    if (!type || !fn) {
        Log::Error("ui: " + button.path() + ": unknown button action \"" + spec + "\"");
        return;
    }
    Component* target = FindActionTarget(button, *type);
    if (!target) {
        Log::Error("ui: " + button.path() + ": no " + typeName + " in the scene for \"" + spec + "\"");
        return;
    }
    (*fn)(*target);
}

} // namespace

void Button::Click() {
    if (!interactable || !alive()) return;
    PlaySoundEffect("audio/click.ogg");
    trace::Emit("ui_click", {{"name", object().name}});
    // Copies: a handler may load a scene (outside a frame that destroys this button at once) or
    // add listeners.
    const std::vector<std::string> names = onClick;
    const auto listeners = listeners_;
    const auto life = lifetime();
    Object& self = object();
    for (auto& n : names) {
        if (!life->alive) return;
        RunAction(self, n);
    }
    for (auto& l : listeners) {
        if (!life->alive) return;
        l();
    }
}

// ---------------------------------------------------------------------------------------------
// [SECTION] the UI system of a world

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
    Vec2 pressPos_{0, 0};
    float pressScroll_ = 0.0f;
    bool dragging_ = false;
    bool wasHeld_ = false;
    Vec2 lastPos_{0, 0};
    std::int64_t tookFrame_ = -1;
};

namespace {
/// Beyond this many reference pixels a press in a scroll view becomes a drag, not a click.
constexpr float kDragThreshold = 14.0f;

std::map<const World*, std::weak_ptr<UISystem>>& Systems() {
    static std::map<const World*, std::weak_ptr<UISystem>> systems;
    return systems;
}

std::shared_ptr<UISystem> SystemOf(const World& w) {
    auto it = Systems().find(&w);
    return it == Systems().end() ? nullptr : it->second.lock();
}
} // namespace

UISystem::PointerState UISystem::ReadPointer(const World& w) {
    const InputFrame& in = w.input();
    if (in.pointerHeld) return {true, in.pointer};
    if (!in.touches.empty()) {
        const Touch& t = in.touches.front();
        const bool down =
            t.phase == TouchPhase::Began || t.phase == TouchPhase::Moved || t.phase == TouchPhase::Stationary;
        return {down, t.position};
    }
    // A mouse release reports where it happened; a finger that is gone leaves its last place.
    if (w.previousInput().pointerHeld) return {false, in.pointer};
    return {false, lastPos_};
}

bool UISystem::OnPointer(World& w) {
    const PointerState p = ReadPointer(w);
    // The mouse in use again: the keyboard's ring gives way to the pointer's hover.
    if (p.held || w.input().pointer != w.previousInput().pointer) focusShown_ = false;
    const bool pressedNow = p.held && !wasHeld_;
    const bool releasedNow = !p.held && wasHeld_;
    wasHeld_ = p.held;
    const bool keys = !w.input().keysPressed.empty();
    const bool wheel = w.input().wheel != 0.0f;
    if (!pressedNow && !releasedNow && !keys && !wheel && !p.held) return false;

    Layout L = BuildLayout(w, WorldScreen(w), &kept);
    const Vec2 ref = p.pos / L.scale;
    lastPos_ = p.pos;
    bool took = false;
    if (pressedNow) {
        Press(L, ref, w);
        took = L.Takes(ref) || pressed_ || dragView_ || dragSlider_ || tookFrame_ == w.frameCount();
        if (took) tookFrame_ = w.frameCount();
    } else if (p.held) {
        Drag(L, ref);
    } else if (releasedNow) {
        Release(L, ref, w.input().pointerCanceled);
        return false; // a click may have changed the tree; nothing below may use L
    }
    if (wheel) HandleWheel(w, L, ref);
    if (keys) HandleKeys(w, L);
    return took;
}

void UISystem::Press(Layout& L, Vec2 ref, World& w) {
    pressed_.reset();
    dragView_.reset();
    dragSlider_.reset();
    dragging_ = false;
    pressPos_ = ref;
    for (auto it = L.nodes.rbegin(); it != L.nodes.rend(); ++it) {
        const Node& n = *it;
        if (!L.Reachable(n) || !L.Hit(n, ref)) continue;
        Button* b = n.obj->GetComponent<Button>();
        Slider* s = n.obj->GetComponent<Slider>();
        ScrollView* v = n.obj->GetComponent<ScrollView>();
        const UIImage* img = n.obj->GetComponent<UIImage>();
        if (b) {
            if (b->interactable) {
                pressed_ = b;
                b->pressed_ = true;
            }
        } else if (s && s->interactable) {
            dragSlider_ = s;
            SetSlider(L, *s, ref);
        } else if (!v && !(img && img->raycastTarget)) {
            continue;
        }
        ScrollView* view = v ? v : n.scroller;
        if (view) {
            dragView_ = view;
            pressScroll_ = view->scroll;
        }
        tookFrame_ = w.frameCount();
        return;
    }
}

void UISystem::Drag(Layout& L, Vec2 ref) {
    if (Slider* s = dragSlider_.get()) SetSlider(L, *s, ref);
    if (ScrollView* v = dragView_.get()) {
        if (!dragging_ && std::abs(ref.y - pressPos_.y) > kDragThreshold) {
            dragging_ = true;
            if (Button* b = pressed_.get()) b->pressed_ = false;
            pressed_.reset();
        }
        if (dragging_) {
            // Content follows the finger: dragging up scrolls down.
            v->scroll = std::clamp(pressScroll_ + (ref.y - pressPos_.y), 0.0f, v->maxScroll_);
        }
    }
    if (Button* b = pressed_.get()) {
        const Node* n = L.Find(&b->object());
        b->pressed_ = n && L.Hit(*n, ref);
    }
}

void UISystem::Release(Layout& L, Vec2 ref, bool canceled) {
    Ref<Button> b = pressed_;
    pressed_.reset();
    dragView_.reset();
    dragSlider_.reset();
    if (Button* button = b.get()) {
        button->pressed_ = false;
        const Node* n = L.Find(&button->object());
        if (!canceled && !dragging_ && n && L.Reachable(*n) && L.Hit(*n, ref)) button->Click();
    }
    dragging_ = false;
}

void UISystem::SetSlider(Layout& L, Slider& s, Vec2 ref) {
    const Node* n = L.Find(&s.object());
    if (!n || n->rect.z <= 0.0f) return;
    s.value = std::clamp((ref.x - n->rect.x) / n->rect.z, 0.0f, 1.0f);
}

void UISystem::HandleWheel(World& w, Layout& L, Vec2 ref) {
    // The view under the pointer, else the first one a press could reach.
    ScrollView* target = nullptr;
    for (auto it = L.nodes.rbegin(); it != L.nodes.rend() && !target; ++it)
        if (L.Reachable(*it) && L.Hit(*it, ref))
            target = it->obj->GetComponent<ScrollView>() ? it->obj->GetComponent<ScrollView>() : it->scroller;
    for (auto& n : L.nodes)
        if (!target && L.Reachable(n)) target = n.obj->GetComponent<ScrollView>();
    if (!target) return;
    target->StepBy(-w.input().wheel, target->wheelStep);
    trace::Emit("scroll", {{"name", target->object().name}, {"scroll", target->scroll}});
}

void UISystem::HandleKeys(World& w, Layout& L) {
    ScrollView* view = nullptr;
    for (auto& n : L.nodes)
        if (!view && L.Reachable(n)) view = n.obj->GetComponent<ScrollView>();
    Button* back = nullptr;
    for (auto& n : L.nodes)
        if (Button* b = n.obj->GetComponent<Button>();
            b && !back && b->escape && b->interactable && L.Reachable(n))
            back = b;
    for (Key k : w.input().keysPressed) {
        const bool arrow = k == Key::Left || k == Key::Right || k == Key::Up || k == Key::Down;
        // Arrows move the ring once it is shown (Tab shows it) or in a dialog; on a screen
        // without a scroll view they show it; in a level without a dialog they aim the bow.
        const bool ringKey = k == Key::Tab || ((k == Key::Enter || k == Key::Space) && focusShown_) ||
                             (arrow && (focusShown_ || L.topDialog || (!view && !arrowsToWorld)));
        if (ringKey) {
            if (FocusKey(L, k)) return; // a press may have changed the whole tree
            continue;
        }
        if (view) {
            const float page = std::max(view->keyStep, view->viewportHeight_ - view->keyStep);
            switch (k) {
            case Key::Up:
                view->StepBy(-1.0f, view->keyStep);
                break;
            case Key::Down:
                view->StepBy(1.0f, view->keyStep);
                break;
            case Key::PageUp:
                view->ScrollBy(-page);
                break;
            case Key::PageDown:
                view->ScrollBy(page);
                break;
            case Key::Home:
                view->scroll = 0.0f;
                break;
            case Key::End:
                view->scroll = view->maxScroll();
                break;
            default:
                break;
            }
        }
        if (k == Key::Escape && back) {
            // One back step per press; the click may change the whole tree.
            back->Click();
            return;
        }
    }
}

namespace {
bool Focusable(const Layout& L, const Node& n) {
    const Button* b = n.obj->GetComponent<Button>();
    const Slider* sl = n.obj->GetComponent<Slider>();
    // Inside a scroll view it may be out of sight: the view scrolls to it.
    return ((b && b->interactable) || (sl && sl->interactable)) && L.Reachable(n) && n.rect.z > 0.0f &&
           n.rect.w > 0.0f &&
           (n.scroller || Contains(L.frame, Vec2{n.rect.x + n.rect.z * 0.5f, n.rect.y + n.rect.w * 0.5f}));
}
Vec2 Centre(const UIRect& r) {
    return {r.x + r.z * 0.5f, r.y + r.w * 0.5f};
}
} // namespace

const Node* UISystem::FocusNode(Layout& L) {
    const Node* first = nullptr;
    for (const Node& n : L.nodes) {
        if (!Focusable(L, n)) continue;
        if (n.obj == focus_.get()) return &n;
        if (!first) first = &n;
    }
    focus_ = first ? Ref<Object>(first->obj) : Ref<Object>();
    return first;
}

void UISystem::ScrollIntoView(const Node& n) {
    if (!n.scroller || !n.clip) return;
    const UIRect clip = *n.clip;
    if (n.rect.y + n.rect.w > clip.y + clip.w)
        n.scroller->ScrollBy(-((n.rect.y + n.rect.w) - (clip.y + clip.w)));
    if (n.rect.y < clip.y) n.scroller->ScrollBy(clip.y - n.rect.y);
}

bool UISystem::FocusKey(Layout& L, Key k) {
    const bool wasShown = focusShown_;
    focusShown_ = true;
    const Node* at = FocusNode(L);
    if (!at) return false;
    if (!wasShown && k != Key::Enter && k != Key::Space) {
        // The first key only shows where the ring is.
        ScrollIntoView(*at);
        return false;
    }
    if (k == Key::Enter || k == Key::Space) {
        if (Button* b = at->obj->GetComponent<Button>()) {
            b->Click();
            return true;
        }
        return false;
    }
    if (Slider* sl = at->obj->GetComponent<Slider>(); sl && (k == Key::Left || k == Key::Right)) {
        // Left and Right move a slider a tenth at a time; Up and Down leave it.
        sl->value =
            std::clamp(std::round(sl->value * 10.0f) / 10.0f + (k == Key::Right ? 0.1f : -0.1f), 0.0f, 1.0f);
        return false;
    }
    const Node* next = nullptr;
    if (k == Key::Tab) {
        // The next one in drawing order (reading order on a grid), round to the first.
        bool after = false;
        const Node* first = nullptr;
        for (const Node& n : L.nodes) {
            if (!Focusable(L, n)) continue;
            if (!first) first = &n;
            if (after) {
                next = &n;
                break;
            }
            after = &n == at;
        }
        if (!next) next = first;
    } else {
        // The nearest one that way, a step across counting double.
        const Vec2 dir = k == Key::Left    ? Vec2{-1, 0}
                         : k == Key::Right ? Vec2{1, 0}
                         : k == Key::Up    ? Vec2{0, 1}
                                           : Vec2{0, -1};
        const Vec2 from = Centre(at->rect);
        float best = 0.0f;
        for (const Node& n : L.nodes) {
            if (&n == at || !Focusable(L, n)) continue;
            const Vec2 d = Centre(n.rect) - from;
            const float along = d.x * dir.x + d.y * dir.y;
            if (along <= 1.0f) continue;
            const float score = along + 2.0f * std::abs(d.x * dir.y - d.y * dir.x);
            if (!next || score < best) {
                next = &n;
                best = score;
            }
        }
    }
    if (!next) return false;
    focus_ = next->obj;
    ScrollIntoView(*next);
    return false;
}

std::optional<Vec2> UISystem::PointOf(World& w, const std::string& name) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        Layout L = BuildLayout(w, WorldScreen(w), &kept);
        for (auto it = L.nodes.rbegin(); it != L.nodes.rend(); ++it) {
            const Node& n = *it;
            if (n.obj->name != name || !L.Reachable(n)) continue;
            const Button* b = n.obj->GetComponent<Button>();
            const Slider* s = n.obj->GetComponent<Slider>();
            if (!b && !(s && s->interactable)) continue;
            if (L.Visible(n)) {
                const Vec2 c{n.rect.x + n.rect.z * 0.5f, n.rect.y + n.rect.w * 0.5f};
                if (Contains(L.frame, c)) return c * L.scale;
                break;
            }
            // Scrolled out of sight: scroll it into view the way a player would, then look again.
            if (!n.scroller || attempt > 0) break;
            const UIRect clip = *n.clip;
            if (n.rect.y + n.rect.w > clip.y + clip.w)
                n.scroller->scroll -= (n.rect.y + n.rect.w) - (clip.y + clip.w);
            if (n.rect.y < clip.y) n.scroller->scroll += clip.y - n.rect.y;
            break;
        }
    }
    return std::nullopt;
}

namespace {
/// The layout as the player sees it now, kept scroll positions included.
Layout CurrentLayout(World& world) {
    auto sys = SystemOf(world);
    return BuildLayout(world, WorldScreen(world), sys ? &sys->kept : nullptr);
}
} // namespace

namespace ui {

void Install(World& world) {
    if (SystemOf(world)) return;
    auto sys = std::make_shared<UISystem>();
    Systems()[&world] = sys;
    auto prevPointer = world.hooks.uiPointer;
    world.hooks.uiPointer = [sys, prevPointer](World& w) {
        const bool took = sys->OnPointer(w);
        const bool other = prevPointer ? prevPointer(w) : false;
        return took || other;
    };
    auto prevPoint = world.hooks.uiScreenPointOf;
    world.hooks.uiScreenPointOf = [sys, prevPoint](World& w, const std::string& name) -> std::optional<Vec2> {
        if (auto p = sys->PointOf(w, name)) return p;
        return prevPoint ? prevPoint(w, name) : std::nullopt;
    };
}

Object* TopDialog(World& world) {
    return CurrentLayout(world).topDialog;
}

std::optional<UIRect> ScreenRectOf(World& world, const Object& object) {
    Layout L = CurrentLayout(world);
    if (const Node* n = L.Find(&object)) return n->rect * L.scale;
    return std::nullopt;
}

std::optional<Vec2> ScreenPointOf(World& world, const std::string& name) {
    if (auto sys = SystemOf(world)) return sys->PointOf(world, name);
    return std::nullopt;
}

bool PointerTaken(World& world) {
    auto sys = SystemOf(world);
    return sys && sys->tookThisFrame(world);
}

const Object* FocusedButton(World& world) {
    auto sys = SystemOf(world);
    return sys ? sys->shownFocus() : nullptr;
}

void SetArrowsAimInWorld(World& world, bool aim) {
    if (auto sys = SystemOf(world)) sys->arrowsToWorld = aim;
}

bool TakesPress(World& world, Vec2 screen) {
    if (!SystemOf(world)) return false;
    const Layout L = CurrentLayout(world);
    return L.Takes(screen / L.scale);
}

} // namespace ui

// ---------------------------------------------------------------------------------------------
// [SECTION] drawing

namespace {

UIRect FitAspect(const UIRect& r, float aspect) {
    if (r.w <= 0.0f) return r;
    if (r.z / r.w > aspect) {
        const float w = r.w * aspect;
        return {r.x + (r.z - w) * 0.5f, r.y, w, r.w};
    }
    const float h = r.z / aspect;
    return {r.x, r.y + (r.w - h) * 0.5f, r.z, h};
}

UIRect ScaleAbout(const UIRect& r, Vec2 c, float k) {
    return {c.x + (r.x - c.x) * k, c.y + (r.y - c.y) * k, r.z * k, r.w * k};
}

/// A thin bar at the viewport's right edge: its thumb's length is the share of the content in
/// view, its place how far down the view is scrolled.
void DrawScrollbar(DrawContext& dc, const Node& n, const ScrollView& v, float s) {
    if (!v.scrollbar || v.maxScroll() <= 0.0f || n.rect.w <= 0.0f) return;
    constexpr float kWidth = 12.0f, kInset = 8.0f;
    const UIRect track{n.rect.x + n.rect.z - kWidth - kInset, n.rect.y + kInset, kWidth,
                       n.rect.w - 2 * kInset};
    const float total = n.rect.w + v.maxScroll();
    const float thumbH = std::max(40.0f, track.w * n.rect.w / total);
    const float down = std::clamp(v.scroll / v.maxScroll(), 0.0f, 1.0f);
    const UIRect thumb{track.x, track.y + (track.w - thumbH) * (1.0f - down), kWidth, thumbH};
    dc.FillRect(track * s, Color{0.0f, 0.0f, 0.0f, 0.25f});
    dc.FillRect(thumb * s, Color{1.0f, 1.0f, 1.0f, 0.8f});
}

} // namespace

void DrawUI(World& world, DrawContext& dc) {
    const glm::ivec2 size = dc.screenSize();
    auto sys = SystemOf(world);
    Layout L = BuildLayout(world, glm::vec2(size), sys ? &sys->kept : nullptr);
    const float s = L.scale;

    // The button held down, drawn a little smaller and darker with everything on it.
    const Object* pressedRoot = nullptr;
    Vec2 pressedCentre{0, 0};
    for (auto& n : L.nodes)
        if (const Button* b = n.obj->GetComponent<Button>(); b && b->pressed() && b->interactable) {
            pressedRoot = n.obj;
            pressedCentre = {n.rect.x + n.rect.z * 0.5f, n.rect.y + n.rect.w * 0.5f};
        }
    // The button under the mouse (none while a button is held or a finger is down), or the one
    // the keyboard's ring is on, drawn a little larger.
    const Object* liftedRoot = nullptr;
    Vec2 liftedCentre{0, 0};
    const Object* focused = sys ? sys->shownFocus() : nullptr;
    const InputFrame& in = world.input();
    const Vec2 mouse = in.pointer / s;
    for (auto it = L.nodes.rbegin(); it != L.nodes.rend() && !pressedRoot; ++it) {
        const Button* b = it->obj->GetComponent<Button>();
        if (!b || !b->interactable || !L.Reachable(*it)) continue;
        const bool hovered = !focused && !in.pointerHeld && in.touches.empty() && L.Hit(*it, mouse);
        if (hovered || it->obj == focused) {
            liftedRoot = it->obj;
            liftedCentre = {it->rect.x + it->rect.z * 0.5f, it->rect.y + it->rect.w * 0.5f};
            break;
        }
    }

    std::optional<UIRect> currentClip;
    bool clipWorks = true;
    const Node* barOf = nullptr; // a scroll view whose bar is drawn once its content is
    struct Appearing {
        const Object* root = nullptr;
        Vec2 centre{0, 0};
        float ease = 1.0f;
    } appearing;
    auto drawBar = [&] {
        if (!barOf) return;
        if (currentClip) {
            dc.SetClip(std::nullopt);
            currentClip.reset();
        }
        DrawScrollbar(dc, *barOf, *barOf->obj->GetComponent<ScrollView>(), s);
        barOf = nullptr;
    };
    for (auto& n : L.nodes) {
        if (barOf && !IsUnder(n.obj, barOf->obj)) drawBar();
        if (n.obj->GetComponent<ScrollView>()) {
            drawBar();
            barOf = &n;
        }
        if (const Dialog* d = n.obj->GetComponent<Dialog>()) {
            // A dialog comes in: a little smaller and clear at first, its veil with it.
            const float p = d->AppearProgress();
            const float ease = 1.0f - (1.0f - p) * (1.0f - p) * (1.0f - p);
            appearing = {n.obj, {n.rect.x + n.rect.z * 0.5f, n.rect.y + n.rect.w * 0.5f}, ease};
            if (n.obj == L.topDialog) {
                if (currentClip) {
                    dc.SetClip(std::nullopt);
                    currentClip.reset();
                }
                dc.FillRect({0.0f, 0.0f, static_cast<float>(size.x), static_cast<float>(size.y)},
                            Color{0, 0, 0, d->dim * ease});
            }
        } else if (appearing.root && !IsUnder(n.obj, appearing.root)) {
            appearing = {};
        }
        if (n.clip != currentClip) {
            clipWorks = dc.SetClip(n.clip ? std::optional<glm::vec4>(*n.clip * s) : std::nullopt);
            currentClip = n.clip;
        }
        if (n.clip) {
            const UIRect vis = Intersect(n.rect, *n.clip);
            if (vis.z <= 0.0f || vis.w <= 0.0f) continue;
            if (!clipWorks && !Inside(n.rect, *n.clip)) continue;
        }
        const bool inPressed = pressedRoot && IsUnder(n.obj, pressedRoot);
        const bool inLifted = liftedRoot && IsUnder(n.obj, liftedRoot);
        UIRect r = inPressed  ? ScaleAbout(n.rect, pressedCentre, 0.94f)
                   : inLifted ? ScaleAbout(n.rect, liftedCentre, 1.06f)
                              : n.rect;
        float shade = inPressed ? 0.8f : 1.0f;
        float fade = 1.0f;
        if (appearing.root && appearing.ease < 1.0f) {
            r = ScaleAbout(r, appearing.centre, 0.85f + 0.15f * appearing.ease);
            fade = appearing.ease;
        }
        if (const Button* b = n.obj->GetComponent<Button>(); b && !b->interactable) {
            shade = 0.7f;
            fade *= 0.6f;
        }
        if (focused && n.obj == focused) {
            // The ring: a bright frame just outside the button.
            constexpr float kRing = 6.0f, kGap = 4.0f;
            const UIRect o{r.x - kGap - kRing, r.y - kGap - kRing, r.z + 2 * (kGap + kRing),
                           r.w + 2 * (kGap + kRing)};
            const Color ring{1.0f, 0.92f, 0.35f, fade};
            dc.FillRect(UIRect{o.x, o.y, o.z, kRing} * s, ring);
            dc.FillRect(UIRect{o.x, o.y + o.w - kRing, o.z, kRing} * s, ring);
            dc.FillRect(UIRect{o.x, o.y + kRing, kRing, o.w - 2 * kRing} * s, ring);
            dc.FillRect(UIRect{o.x + o.z - kRing, o.y + kRing, kRing, o.w - 2 * kRing} * s, ring);
        }
        if (const UIImage* img = n.obj->GetComponent<UIImage>()) {
            const Color c{img->color.r * shade, img->color.g * shade, img->color.b * shade,
                          img->alpha * fade};
            if (img->sprite.empty()) {
                dc.FillRect(r * s, c);
            } else {
                const UIRect ir = img->preserveAspect ? FitAspect(r, ArtAspect(img->sprite)) : r;
                dc.Sprite(img->sprite, ir * s, 0.0f, false, c);
            }
        }
        if (const Slider* sl = n.obj->GetComponent<Slider>()) {
            if (!sl->backgroundSprite.empty()) dc.Sprite(sl->backgroundSprite, r * s);
            const float v = std::clamp(sl->value, 0.0f, 1.0f);
            if (v > 0.0f && !sl->fillSprite.empty())
                dc.Sprite(sl->fillSprite, UIRect{r.x, r.y, r.z * v, r.w} * s);
        }
        if (const Text* t = n.obj->GetComponent<Text>(); t && !t->text.empty()) {
            const Color c{t->color.r, t->color.g, t->color.b, t->alpha * fade};
            dc.Text(t->text, r * s,
                    t->fontSize * s *
                        (inPressed  ? 0.94f
                         : inLifted ? 1.06f
                                    : 1.0f),
                    c, t->alignment);
        }
    }
    drawBar();
    if (currentClip) dc.SetClip(std::nullopt);
}

} // namespace rs
