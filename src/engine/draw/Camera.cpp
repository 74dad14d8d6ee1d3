#include "engine/draw/Camera.h"

#include "engine/core/Registry.h"
#include "engine/core/World.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace rs {

void Camera::Describe(TypeBuilder<Camera>& t) {
    t.field("orthographicSize", &Camera::orthographicSize).field("backgroundColor", &Camera::backgroundColor);
}
RS_REGISTER_COMPONENT(Camera)

Camera* Camera::Main() {
    World* w = World::Current();
    if (!w) return nullptr;
    // The world's cameras, searched for again only when objects or components came or went:
    // the search goes over every component of every object, and the camera is asked for many
    // times a frame. Whether a camera is active, going or tagged is read afresh each time.
    thread_local std::uint64_t searched = 0;
    thread_local std::vector<Camera*> cameras;
    if (searched != w->membership()) {
        cameras = w->FindComponents<Camera>();
        searched = w->membership();
    }
    Camera* first = nullptr;
    for (Camera* c : cameras) {
        if (!c->object().alive() || c->object().destroyPending() || !c->object().activeInHierarchy())
            continue;
        if (c->object().tag == "MainCamera") return c;
        if (!first) first = c;
    }
    return first;
}

glm::vec4 Camera::ViewRect() {
    World* w = World::Current();
    const float sw = w ? static_cast<float>(w->options().screenWidth) : 1920.0f;
    const float sh = w ? static_cast<float>(w->options().screenHeight) : 1080.0f;
    // A 1920x1200 screen gives 1920x1080 with 120 pixels free above; 2560x1080 would need a height
    // of 1440, so it becomes 1920x1080 starting at x 320.
    float vw = sw, vh = sw / kViewAspect;
    if (vh > sh) {
        vh = sh;
        vw = sh * kViewAspect;
    }
    // Centred across, standing on the bottom edge: on a window taller than 16:9 the ground meets
    // the window's bottom and the one bar, above, is sky.
    return {(sw - vw) * 0.5f, 0.0f, vw, vh};
}

namespace {
Vec2 CentreOf(const Camera* c) {
    return c ? Vec2(c->object().position()) : Vec2(0, 0);
}
float HalfHeightOf(const Camera* c) {
    return c ? c->orthographicSize : 5.0f;
}
} // namespace

Vec2 Camera::ViewCenter() {
    return CentreOf(Main());
}

float Camera::ViewHalfHeight() {
    return HalfHeightOf(Main());
}

float Camera::WorldPerPixel() {
    // `w` is the rectangle's height: 10 units over 1080 pixels by default.
    return ViewHalfHeight() * 2.0f / ViewRect().w;
}

Camera::Mapping Camera::CurrentMapping() {
    // One search for the camera, not one per figure.
    const Camera* c = Main();
    return {ViewRect(), HalfHeightOf(c), CentreOf(c)};
}

Vec3 Camera::Mapping::ScreenToWorld(Vec3 s) const {
    // Runs from -1 at the left edge to 1 at the right; points in the bars fall outside that and
    // are not clamped.
    const float nx = (s.x - rect.x) / rect.z * 2.0f - 1.0f;
    const float ny = (s.y - rect.y) / rect.w * 2.0f - 1.0f;
    return {centre.x + nx * halfHeight * kViewAspect, centre.y + ny * halfHeight, 0.0f};
}

// Undoes ScreenToWorld for x and y. Here z passes through, while ScreenToWorld returns 0 for it.
Vec3 Camera::Mapping::WorldToScreen(Vec3 w) const {
    const float nx = (w.x - centre.x) / (halfHeight * kViewAspect);
    const float ny = (w.y - centre.y) / halfHeight;
    return {rect.x + (nx + 1.0f) * 0.5f * rect.z, rect.y + (ny + 1.0f) * 0.5f * rect.w, w.z};
}

Vec3 Camera::ScreenToWorld(Vec3 s) {
    return CurrentMapping().ScreenToWorld(s);
}

Vec3 Camera::WorldToScreen(Vec3 w) {
    return CurrentMapping().WorldToScreen(w);
}

} // namespace rs
