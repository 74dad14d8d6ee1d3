// The UI's input: presses, drags, the wheel and keys on the layout, the keyboard's ring (focus),
// and what the rest of the program asks of the UI (ui::).
#include "engine/draw/UISystem.h"

#include "engine/core/Log.h"
#include "engine/core/Trace.h"
#include "engine/draw/UI.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>

namespace rs {

using namespace uilayout;

namespace {
/// Beyond this many reference pixels a press in a scroll view becomes a drag, not a click.
constexpr float kDragThreshold = 14.0f;

/// Whether a press at `ref` reaches the button of `n`: on it, or for a finger within the smallest
/// target a finger has (`target` reference pixels square, centred on the button).
bool ButtonHit(const Layout& L, const Node& n, Vec2 ref, float target) {
    if (L.Hit(n, ref)) return true;
    if (target <= 0.0f) return false;
    const float w = std::max(n.rect.z, target), h = std::max(n.rect.w, target);
    const UIRect grown{n.rect.x + (n.rect.z - w) / 2, n.rect.y + (n.rect.w - h) / 2, w, h};
    return Contains(grown, ref) && (!n.clip || Contains(*n.clip, ref));
}

std::map<const World*, std::weak_ptr<UISystem>>& Systems() {
    static std::map<const World*, std::weak_ptr<UISystem>> systems;
    return systems;
}
// Worlds may play on several threads at once (the editor proves a level in the background).
std::mutex systemsMutex;
} // namespace

std::shared_ptr<UISystem> SystemOf(const World& w) {
    const std::lock_guard lock(systemsMutex);
    auto it = Systems().find(&w);
    return it == Systems().end() ? nullptr : it->second.lock();
}

UISystem::PointerState UISystem::ReadPointer(const World& w) {
    const InputFrame& in = w.input();
    if (in.pointerHeld) return {true, in.pointer};
    // A finger that is gone is forgotten; one pulling the bow is the world's, and the UI looks
    // at the next finger (the one that taps the pause button meanwhile).
    std::erase_if(worldFingers_, [&](int id) {
        return std::none_of(in.touches.begin(), in.touches.end(), [&](const Touch& t) {
            return t.fingerId == id && t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled;
        });
    });
    for (const Touch& t : in.touches) {
        if (std::find(worldFingers_.begin(), worldFingers_.end(), t.fingerId) != worldFingers_.end())
            continue;
        const bool down =
            t.phase == TouchPhase::Began || t.phase == TouchPhase::Moved || t.phase == TouchPhase::Stationary;
        finger_ = t.fingerId;
        return {down, t.position};
    }
    finger_ = -1;
    // A mouse release reports where it happened; a finger that is gone leaves its last place.
    if (w.previousInput().pointerHeld) return {false, in.pointer};
    return {false, lastPos_};
}

void UISystem::Sync(const World& w) {
    if (w.scenesLoaded() == scene_) return;
    scene_ = w.scenesLoaded();
    focus_.reset();
    focusShown_ = false;
    if (Button* b = pressed_.get()) b->pressed_ = false;
    pressed_.reset();
    dragView_.reset();
    dragSlider_.reset();
    dragging_ = false;
}

void UISystem::DialogOpened(World& w, Object& dialog) {
    Sync(w);
    focus_.reset();
    // Hidden ones count: a dialog may show its buttons in its own first step, after this.
    std::vector<Button*> buttons;
    dialog.GetComponentsInChildren(buttons);
    for (Button* b : buttons)
        if (b->primary) {
            focus_ = &b->object();
            break;
        }
    // No primary one: the first key finds the dialog's first button.
    focusShown_ = true;
}

void UISystem::DialogClosed(World& w) {
    Sync(w);
    if (!arrowsToWorld) return;
    focus_.reset();
    focusShown_ = false;
}

bool UISystem::OnPointer(World& w) {
    Sync(w);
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
        pressTouch_ = !w.input().pointerHeld && !w.input().touches.empty();
        touchTarget_ = pressTouch_ && L.scale > 0.0f ? w.options().touchTargetPixels / L.scale : 0.0f;
        Press(L, ref, w);
        took = L.Takes(ref) || pressed_ || dragView_ || dragSlider_ || dragThumb_ ||
               tookFrame_ == w.frameCount();
        if (took) tookFrame_ = w.frameCount();
        // A finger that came down on the world is the world's until it lifts.
        if (!took && finger_ >= 0) worldFingers_.push_back(finger_);
    } else if (p.held) {
        Drag(L, ref);
    } else if (releasedNow) {
        Release(L, ref, w.input().pointerCanceled, w);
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
    dragThumb_.reset();
    dragging_ = false;
    pressPos_ = ref;
    // A scrollbar lies over its view's content: the thumb is taken where it was pressed; a press
    // beside it on the track brings the thumb's middle there.
    for (auto it = L.nodes.rbegin(); it != L.nodes.rend(); ++it) {
        ScrollView* v = it->obj->GetComponent<ScrollView>();
        if (!v || !L.Reachable(*it)) continue;
        const std::optional<Scrollbar> bar = ScrollbarOf(*it, *v);
        if (!bar || !Contains(bar->grab, ref)) continue;
        const UIRect& t = bar->thumb;
        const bool onThumb = ref.y >= t.y && ref.y <= t.y + t.w;
        thumbGrab_ = onThumb ? t.y + t.w - ref.y : t.w * 0.5f;
        dragThumb_ = v;
        v->scroll = bar->ScrollFor(ref.y + thumbGrab_, v->maxScroll());
        tookFrame_ = w.frameCount();
        return;
    }
    // A finger near a small button presses it, unless it lands on another button; the nearest
    // such button above what the finger lands on wins.
    const Node* near = nullptr;
    float nearest = 0.0f;
    auto pressNear = [&] {
        Button* b = near->obj->GetComponent<Button>();
        pressed_ = b;
        b->pressed_ = true;
        tookFrame_ = w.frameCount();
    };
    for (auto it = L.nodes.rbegin(); it != L.nodes.rend(); ++it) {
        const Node& n = *it;
        if (!L.Reachable(n)) continue;
        if (!L.Hit(n, ref)) {
            const Button* b = n.obj->GetComponent<Button>();
            if (b && b->interactable && touchTarget_ > 0.0f && ButtonHit(L, n, ref, touchTarget_)) {
                const float dx = n.rect.x + n.rect.z / 2 - ref.x, dy = n.rect.y + n.rect.w / 2 - ref.y;
                if (!near || dx * dx + dy * dy < nearest) {
                    near = &n;
                    nearest = dx * dx + dy * dy;
                }
            }
            continue;
        }
        Button* b = n.obj->GetComponent<Button>();
        if (!b && near && L.Stops(n)) return pressNear();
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
    if (near) pressNear();
}

void UISystem::Drag(Layout& L, Vec2 ref) {
    if (Slider* s = dragSlider_.get()) SetSlider(L, *s, ref);
    if (ScrollView* v = dragThumb_.get()) {
        // The thumb follows the pointer: dragging it down shows what lies further down.
        const Node* n = L.Find(&v->object());
        if (const std::optional<Scrollbar> bar = n ? ScrollbarOf(*n, *v) : std::nullopt)
            v->scroll = bar->ScrollFor(ref.y + thumbGrab_, v->maxScroll());
    }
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
        b->pressed_ = n && ButtonHit(L, *n, ref, touchTarget_);
    }
}

bool UISystem::SecondOfADoubleClick(const World& w, Vec2 ref) {
    // The first click of a double click may have loaded a scene (Replay, the hint): the second
    // lands on the same spot of the new scene and would do it all again. A player means one.
    constexpr double kDoubleClickSeconds = 0.4;
    constexpr float kDoubleClickReach = 12.0f; // reference pixels
    const bool dropped = w.scenesLoaded() == clickLoaded_ &&
                         w.uiTimeExact() - clickTime_ < kDoubleClickSeconds &&
                         glm::distance(ref, clickAt_) < kDoubleClickReach;
    clickTime_ = w.uiTimeExact();
    clickAt_ = ref;
    return dropped;
}

void UISystem::Clicked(const World& w) {
    // The scene this click brings in, if it asked for one; else none can match.
    clickLoaded_ = w.sceneLoadPending() ? w.scenesLoaded() + 1 : 0;
}

void UISystem::Release(Layout& L, Vec2 ref, bool canceled, const World& w) {
    Ref<Button> b = pressed_;
    pressed_.reset();
    dragView_.reset();
    dragSlider_.reset();
    dragThumb_.reset();
    if (Button* button = b.get()) {
        button->pressed_ = false;
        const Node* n = L.Find(&button->object());
        if (!canceled && !dragging_ && n && L.Reachable(*n) && ButtonHit(L, *n, ref, touchTarget_) &&
            !SecondOfADoubleClick(w, ref)) {
            button->Click();
            Clicked(w);
        }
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
        if (!next) {
            // Past the last button of a level's own row the keys go back to the bow.
            if (arrowsToWorld && !L.topDialog) {
                focusShown_ = false;
                return false;
            }
            next = first;
        }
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

Layout CurrentLayout(World& world) {
    auto sys = SystemOf(world);
    return BuildLayout(world, WorldScreen(world), sys ? &sys->kept : nullptr);
}

namespace ui {

void Install(World& world) {
    if (SystemOf(world)) return;
    auto sys = std::make_shared<UISystem>();
    {
        const std::lock_guard lock(systemsMutex);
        Systems()[&world] = sys;
    }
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

void DialogOpened(World& world, Object& dialog) {
    if (auto sys = SystemOf(world)) sys->DialogOpened(world, dialog);
}

void DialogClosed(World& world) {
    if (auto sys = SystemOf(world)) sys->DialogClosed(world);
}

bool TakesPress(World& world, Vec2 screen) {
    if (!SystemOf(world)) return false;
    const Layout L = CurrentLayout(world);
    return L.Takes(screen / L.scale);
}

} // namespace ui

} // namespace rs
