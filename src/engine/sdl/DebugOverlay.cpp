// The debug view drawn over the world: collider outlines, joints, and the guides behaviours give
// (aim lines, reach circles). Physics is the one part of the frame only this overlay knows.
#include "engine/sdl/DebugOverlay.h"

#include "engine/core/Component.h"
#include "engine/core/World.h"
#include "engine/draw/Camera.h"
#include "engine/draw/FrameComposer.h"
#include "engine/draw/Guides.h"
#include "engine/physics/Physics.h"
#include "engine/sdl/Renderer.h"

#include <cmath>
#include <vector>

namespace rs {

void DrawDebugOverlay(World& world, Renderer& r) {
    const ScreenMap toScreen;
    const float perPixel = Camera::WorldPerPixel();
    const float ppu = perPixel > 0.0f ? 1.0f / perPixel : 0.0f;
    // Collider outlines: solid bodies green, trigger areas orange.
    for (Collider2D* c : world.FindComponents<Collider2D>()) {
        if (!c->object().activeInHierarchy()) continue;
        const Pose2D pose(c->object());
        const Color col = c->isTrigger ? Color{1.0f, 0.55f, 0.1f, 1.0f} : Color{0.2f, 0.9f, 0.3f, 1.0f};
        auto poly = [&](const std::vector<Vec2>& pts, bool closed) {
            for (std::size_t i = 0; i + 1 < pts.size() + (closed ? 1 : 0); ++i)
                r.Line(toScreen(pose.Point(pts[i] + c->offset)),
                       toScreen(pose.Point(pts[(i + 1) % pts.size()] + c->offset)), col);
        };
        if (auto* b = dynamic_cast<BoxCollider2D*>(c)) {
            const Vec2 h = b->size * 0.5f;
            poly({{-h.x, -h.y}, {h.x, -h.y}, {h.x, h.y}, {-h.x, h.y}}, true);
        } else if (auto* ci = dynamic_cast<CircleCollider2D*>(c)) {
            std::vector<Vec2> pts;
            for (int i = 0; i < 24; ++i) {
                const float a = static_cast<float>(i) / 24.0f * 6.2831853f;
                pts.push_back(Vec2(std::cos(a), std::sin(a)) * ci->radius);
            }
            poly(pts, true);
        } else if (auto* p = dynamic_cast<PolygonCollider2D*>(c)) {
            poly(p->points, true);
        } else if (auto* e = dynamic_cast<EdgeCollider2D*>(c)) {
            poly(e->points, false);
        }
    }
    // Joints: a blue line from the anchor on one body to the anchor on the other.
    for (Joint2D* j : world.FindComponents<Joint2D>()) {
        Vec2 a, b;
        if (!j->object().activeInHierarchy() || !j->WorldAnchors(a, b)) continue;
        r.Line(toScreen(Vec3(a, 0)), toScreen(Vec3(b, 0)), Color{0.25f, 0.5f, 1.0f, 1.0f});
    }
    Guides guides;
    for (Behaviour* b : world.FindComponents<Behaviour>())
        if (b->object().activeInHierarchy()) b->OnDrawGuides(guides);
    for (const auto& l : guides.lines())
        r.Line(toScreen(Vec3(l.a, 0)), toScreen(Vec3(l.b, 0)), l.color);
    for (const auto& c : guides.circles()) {
        const float rPx = c.radius * ppu;
        const Vec2 o = toScreen(Vec3(c.centre, 0));
        for (int i = 0; i < 24; ++i) {
            const float a0 = static_cast<float>(i) / 24.0f * 6.2831853f,
                        a1 = static_cast<float>(i + 1) / 24.0f * 6.2831853f;
            r.Line(o + Vec2(std::cos(a0), std::sin(a0)) * rPx, o + Vec2(std::cos(a1), std::sin(a1)) * rPx,
                   c.color);
        }
    }
}

} // namespace rs
