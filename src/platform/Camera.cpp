/*
 * Converts between screen pixels and world units for a view of fixed aspect centred in the window.
 * ViewRect supplies the pixel side, the main camera the world side, and both are looked up anew on
 * each call.
 */
#include "platform/Camera.h"

#include "platform/Registry.h"
#include "platform/World.h"

#include <algorithm>

namespace rs {

void Camera::Describe(TypeBuilder<Camera>& t) {
    t.field("orthographicSize", &Camera::orthographicSize).field("backgroundColor", &Camera::backgroundColor);
}
RS_REGISTER_COMPONENT(Camera)

Camera* Camera::Main() {
    World* w = World::Current();
    if (!w) return nullptr;
    Camera* first = nullptr;
    for (Camera* c : w->FindComponents<Camera>()) {
        if (!c->object().activeInHierarchy()) continue;
        if (c->object().tag == "MainCamera") return c;
        // Only remembered, not returned, since a tagged camera later in the list still wins.
        if (!first) first = c;
    }
    return first;
}

glm::vec4 Camera::ViewRect() {
    World* w = World::Current();
    const float sw = w ? static_cast<float>(w->options().screenWidth) : 1920.0f;
    const float sh = w ? static_cast<float>(w->options().screenHeight) : 1080.0f;
    float vw = sw, vh = sw / kViewAspect;
    // Full width would be too tall, so height decides. With an aspect of 2, a 1000 by 400 window
    // gives 800 by 400 and 100 free pixels at each side.
    if (vh > sh) {
        vh = sh;
        vw = sh * kViewAspect;
    }
    return {(sw - vw) * 0.5f, (sh - vh) * 0.5f, vw, vh};
}

Vec2 Camera::ViewCenter() {
    if (Camera* c = Main()) return Vec2(c->object().position());
    return {0, 0};
}

float Camera::ViewHalfHeight() {
    if (Camera* c = Main()) return c->orthographicSize;
    return 5.0f;
}

// Here w is the view's height in pixels.
float Camera::WorldPerPixel() { return ViewHalfHeight() * 2.0f / ViewRect().w; }

Vec3 Camera::ScreenToWorld(Vec3 s) {
    const glm::vec4 r = ViewRect();
    const float h = ViewHalfHeight();
    const Vec2 c = ViewCenter();
    // Runs from -1 at the view's left edge to 1 at its right; points outside go beyond, unclamped.
    const float nx = (s.x - r.x) / r.z * 2.0f - 1.0f;
    const float ny = (s.y - r.y) / r.w * 2.0f - 1.0f;
    return {c.x + nx * h * kViewAspect, c.y + ny * h, 0.0f};
}

Vec3 Camera::WorldToScreen(Vec3 w) {
    const glm::vec4 r = ViewRect();
    const float h = ViewHalfHeight();
    const Vec2 c = ViewCenter();
    const float nx = (w.x - c.x) / (h * kViewAspect);
    const float ny = (w.y - c.y) / h;
    // z passes through unchanged, whereas ScreenToWorld returns 0 for it.
    return {r.x + (nx + 1.0f) * 0.5f * r.z, r.y + (ny + 1.0f) * 0.5f * r.w, w.z};
}

} // namespace rs
