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

/// The bar at the viewport's right edge: a pale groove and a solid dark thumb with a light rim,
/// so that the thumb stands out (3:1 and more) on the sky, the hills and the buttons alike.
void DrawScrollbar(DrawContext& dc, const Node& n, const ScrollView& v, float s) {
    const std::optional<Scrollbar> bar = ScrollbarOf(n, v);
    if (!bar) return;
    constexpr float kRim = 3.0f;
    const UIRect& t = bar->thumb;
    dc.FillRect(bar->track * s, Color{1.0f, 0.97f, 0.9f, 0.55f});
    dc.FillRect(t * s, Color{1.0f, 0.96f, 0.88f, 1.0f});
    dc.FillRect(UIRect{t.x + kRim, t.y + kRim, t.z - 2 * kRim, t.w - 2 * kRim} * s,
                Color{0.33f, 0.17f, 0.07f, 1.0f});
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
            // A dialog comes in: a little low at first, its veil darkening with it.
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
            // It rises into place at its own size and opacity while the veil darkens: a picture
            // drawn at one size is made once and its opaque parts are copied without blending,
            // so coming in costs no more than standing still (a dialog that grew made its
            // pictures again at every frame of the way, and one that faded blended them all).
            constexpr float kRise = 48.0f;
            r.y -= kRise * (1.0f - appearing.ease);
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
            if (sl->interactable) {
                // A knob where the value is, to take and drag (slim, so that two sliders side by
                // side never meet), and the value in percent on the side of the bar away from it.
                constexpr float kRim = 3.0f;
                const float kw = r.w * 0.5f, kh = r.w * 1.5f;
                const float knobX = r.x + r.z * v;
                const bool textLeft = v > 0.5f;
                const float pad = r.w * 0.3f;
                const UIRect textBox = textLeft ? UIRect{r.x + pad, r.y, knobX - kw - r.x - pad, r.w}
                                                : UIRect{knobX + kw, r.y, r.x + r.z - pad - knobX - kw, r.w};
                const Color ink = textLeft ? Color{1.0f, 1.0f, 1.0f, fade} : Color{0.3f, 0.16f, 0.06f, fade};
                dc.Text(std::to_string(static_cast<int>(std::lround(v * 100.0f))) + "%", textBox * s,
                        r.w * 0.62f * s, ink, textLeft ? TextAlign::Left : TextAlign::Right);
                const UIRect knob{knobX - kw * 0.5f, r.y + (r.w - kh) * 0.5f, kw, kh};
                dc.FillRect(knob * s, Color{0.25f * shade, 0.13f * shade, 0.05f * shade, fade});
                dc.FillRect(UIRect{knob.x + kRim, knob.y + kRim, knob.z - 2 * kRim, knob.w - 2 * kRim} * s,
                            Color{0.98f * shade, 0.62f * shade, 0.25f * shade, fade});
            }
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

void PrepareHiddenDialogs(World& world, DrawContext& dc) {
    Layout L = BuildHiddenDialogs(world, glm::vec2(dc.screenSize()));
    const float s = L.scale;
    // Each picture and text at its own size, and those of a button also as it is drawn under
    // the mouse or held down.
    auto prepare = [&](const Node& n, Vec2 centre, float k) {
        const UIRect r = ScaleAbout(n.rect, centre, k);
        if (const UIImage* img = n.obj->GetComponent<UIImage>(); img && !img->sprite.empty())
            dc.PrepareSprite(img->sprite,
                             (img->preserveAspect ? FitAspect(r, ArtAspect(img->sprite)) : r) * s);
        if (const Text* t = n.obj->GetComponent<Text>(); t && !t->text.empty())
            dc.PrepareText(t->text, r * s, t->fontSize * s * k,
                           Color{t->color.r, t->color.g, t->color.b, t->alpha});
    };
    for (const Node& n : L.nodes) {
        prepare(n, {0, 0}, 1.0f);
        for (const Node& b : L.nodes) {
            if (!b.obj->GetComponent<Button>() || !IsUnder(n.obj, b.obj)) continue;
            const Vec2 centre{b.rect.x + b.rect.z * 0.5f, b.rect.y + b.rect.w * 0.5f};
            prepare(n, centre, 1.06f);
            prepare(n, centre, 0.94f);
        }
    }
}

} // namespace rs
