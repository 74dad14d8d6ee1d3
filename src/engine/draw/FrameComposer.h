#pragma once
// What a frame of the world shows, worked out without drawing anything: the sprites of active
// objects through the main camera, sorted by sorting order and depth, strips cut into tiles, and
// on a window that is not 16:9 the view's rectangle, the backdrops grown to fill the bars and the
// scenery that runs across the view carried on to the window's edges. The renderer is handed the
// result and only draws it.
#include "engine/core/Math.h"
#include "engine/draw/Camera.h"
#include "engine/draw/Draw.h"

#include <string>
#include <vector>

namespace rs {

class Object;
class SpriteRenderer;
class World;

/// How an object's world transform shows on screen: its x and y axes in world units.
struct Pose2D {
    glm::mat4 m;
    Vec2 ax, ay;
    float sx = 1, sy = 1;
    bool mirrored = false;
    float angleDeg = 0; // counter-clockwise, of the unmirrored picture

    explicit Pose2D(const Object& o);
    Vec3 Point(Vec2 local) const { return Vec3(m * glm::vec4(local, 0.0f, 1.0f)); }
};

/// The main camera's world-to-screen mapping, taken once per frame.
struct ScreenMap {
    Camera::Mapping mapping = Camera::CurrentMapping();
    Vec2 operator()(Vec3 w) const { return Vec2(mapping.WorldToScreen(w)); }
};

/// One copy of a picture: centred at `centre` (pixels, y up), w x h pixels, turned
/// counter-clockwise by `angleDeg`. `part` is the share of the picture's width shown, from its
/// left edge (tiles cut at the end of a strip); `rasterW` the width of the whole picture when
/// only part is shown. `siblings`: the other frames of the sprite's animation, to be made at the
/// same size as soon as this one is.
struct SpriteCopy {
    const std::string* art = nullptr;
    Vec2 centre{0, 0};
    float w = 0, h = 0, angleDeg = 0;
    bool mirrored = false;
    Color tint;
    float part = 1.0f;
    float rasterW = 0.0f;
    const std::vector<std::string>* siblings = nullptr;
    /// Drawn to the window's edges, not clipped to the view: scenery that runs across the whole
    /// view (the ground, the hills of a menu) goes on into the bars beside it.
    bool toEdges = false;
};

/// The world's part of one frame, in drawing order.
struct ComposedFrame {
    /// The 16:9 view in output pixels (y up), and whether it fills the output (no bars).
    glm::vec4 view{0, 0, 0, 0};
    bool noBars = true;
    /// The main camera's background colour.
    Vec3 background{0, 0, 0};
    /// The first sprite of the frame as drawn, when it is a single picture: a backdrop that
    /// covers the whole output lets the renderer skip clearing under it.
    bool hasFirst = false;
    SpriteCopy first;
    /// Backdrops grown about the middle of the view's bottom edge to fill the bars (only when
    /// there are bars); drawn before the view is clipped.
    std::vector<SpriteCopy> grown;
    /// Everything else, drawn clipped to the view (but for the copies marked `toEdges`).
    std::vector<SpriteCopy> sprites;

    /// The frame's sprites in drawing order, with their depth (the composer's own list).
    struct Sorted {
        SpriteRenderer* sr = nullptr;
        float z = 0;
    };
    std::vector<Sorted> order;
};

/// Composes the world's sprites for an output of `out` pixels; the world's camera must already
/// map into that output. `debugView` shows the debugOnly sprites too. `frame` is reused between
/// calls, so a frame allocates nothing once the lists have grown.
void ComposeFrame(World& world, glm::ivec2 out, bool debugView, ComposedFrame& frame);

} // namespace rs
