// The UI drawn: every shown UI object of the layout in order, with pressed buttons, the
// keyboard's ring, dialogs appearing, and scrollbars.
#include "engine/draw/UI.h"

#include "engine/core/World.h"
#include "engine/draw/Sprite.h"
#include "engine/draw/UISystem.h"

#include <algorithm>
#include <cmath>

namespace rs {

using namespace uilayout;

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
            // The ring: a bright frame just outside the button with a dark one around it, so
            // that on any background, pale sky or dark panel, one of the two stands out at
            // least 3:1.
            constexpr float kRing = 5.0f, kDark = 3.0f, kGap = 4.0f;
            auto frame = [&](const UIRect& o, float t, const Color& c) {
                dc.FillRect(UIRect{o.x, o.y, o.z, t} * s, c);
                dc.FillRect(UIRect{o.x, o.y + o.w - t, o.z, t} * s, c);
                dc.FillRect(UIRect{o.x, o.y + t, t, o.w - 2 * t} * s, c);
                dc.FillRect(UIRect{o.x + o.z - t, o.y + t, t, o.w - 2 * t} * s, c);
            };
            const float out = kGap + kRing + kDark;
            const UIRect o{r.x - out, r.y - out, r.z + 2 * out, r.w + 2 * out};
            frame(o, kDark, Color{0.10f, 0.06f, 0.02f, fade});
            frame(UIRect{o.x + kDark, o.y + kDark, o.z - 2 * kDark, o.w - 2 * kDark}, kRing,
                  Color{1.0f, 0.92f, 0.35f, fade});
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
