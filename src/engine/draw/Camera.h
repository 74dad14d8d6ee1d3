#pragma once
// The orthographic main camera: half-height in world units, a 16:9 view letterboxed into the
// screen, and conversions between screen pixels (y up) and world units.
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace rs {

template <class T> class TypeBuilder;

class Camera : public Component {
  public:
    /// Half the view's height in world units.
    float orthographicSize = 5.0f;
    Vec3 backgroundColor{0.55f, 0.8f, 0.85f};
    static void Describe(TypeBuilder<Camera>& t);

    /// The camera tagged "MainCamera", else the first camera; null when the scene has none.
    static Camera* Main();

    /// The 16:9 view rectangle inside the screen, in pixels: x, y (bottom left), width, height.
    static glm::vec4 ViewRect();
    static Vec3 ScreenToWorld(Vec3 screen);
    static Vec3 WorldToScreen(Vec3 world);

    /// The main camera's mapping between world and screen as it stands now. Taking it once
    /// and converting many points with it spares looking the camera up for every point.
    struct Mapping {
        glm::vec4 rect;   // ViewRect()
        float halfHeight; // ViewHalfHeight()
        Vec2 centre;      // ViewCenter()
        Vec3 WorldToScreen(Vec3 world) const;
        Vec3 ScreenToWorld(Vec3 screen) const;
    };
    static Mapping CurrentMapping();
    /// World units per screen pixel.
    static float WorldPerPixel();
    /// Centre and half-height of what the main camera sees (defaults without a camera).
    static Vec2 ViewCenter();
    static float ViewHalfHeight();
};

inline constexpr float kViewAspect = 16.0f / 9.0f;

} // namespace rs
