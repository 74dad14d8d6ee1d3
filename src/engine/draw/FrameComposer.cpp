#include "engine/draw/FrameComposer.h"

#include "engine/core/Object.h"
#include "engine/core/World.h"
#include "engine/draw/Animator.h"
#include "engine/draw/Sprite.h"

#include <algorithm>
#include <cmath>

namespace rs {

Pose2D::Pose2D(const Object& o) : m(o.localToWorld()) {
    ax = Vec2(m[0][0], m[0][1]);
    ay = Vec2(m[1][0], m[1][1]);
    sx = glm::length(ax);
    sy = glm::length(ay);
    // A figure turned 180 degrees about y (or scaled by -1 in x) shows its picture mirrored: its
    // own x axis then points the other way round its y axis.
    mirrored = ax.x * ay.y - ax.y * ay.x < 0.0f;
    const Vec2 dir = mirrored ? -ax : ax;
    angleDeg = std::atan2(dir.y, dir.x) * kRad2Deg;
}

namespace {

using Item = ComposedFrame::Sorted;

/// A strip: the picture repeats along the object's x axis at its own aspect. `windowW` > 0: the
/// strip runs across the whole view and goes on, tile after tile, to the window's edges (0 and
/// `windowW` pixels); it then ends on whole tiles beyond them instead of its own ends.
void Tiles(const SpriteRenderer& sr, const SpriteCopy& pl, const ScreenMap& toScreen, float ppu,
           float windowW, std::vector<SpriteCopy>& out) {
    const Pose2D pose(sr.object());
    const float tileW = sr.TileWidth();
    if (tileW <= 1e-4f) return;
    const float left = sr.offset.x - sr.size.x * 0.5f;
    const float tilePx = tileW * pose.sx * ppu;
    float turn = std::fmod(pose.angleDeg, 360.0f);
    if (turn < 0.0f) turn += 360.0f;
    SpriteCopy tile = pl;
    tile.mirrored = pose.mirrored;
    const int count = static_cast<int>(std::ceil((sr.size.x - 1e-4f) / tileW));
    if (turn < 0.05f || turn > 359.95f) {
        // Level strips meet their neighbours on whole pixels: every tile edge is rounded once and
        // shared by the two tiles beside it, so no hairline of sky shows between them at any
        // window size.
        const float y = toScreen(pose.Point(Vec2{left, sr.offset.y})).y;
        const bool toEdges = windowW > 0.0f;
        auto edge = [&](float along) {
            if (!toEdges) along = std::min(sr.size.x, along);
            return static_cast<float>(std::lround(toScreen(pose.Point(Vec2{left + along, sr.offset.y})).x));
        };
        int firstTile = 0, endTile = count;
        if (toEdges) {
            // The tiles, on the strip's own grid, that reach from one edge of the window to the other.
            const float x0 = toScreen(pose.Point(Vec2{left, sr.offset.y})).x;
            const float perTile = toScreen(pose.Point(Vec2{left + tileW, sr.offset.y})).x - x0;
            if (std::abs(perTile) < 1.0f) return;
            const float a = (0.0f - x0) / perTile, b = (windowW - x0) / perTile;
            firstTile = static_cast<int>(std::floor(std::min(a, b)));
            endTile = static_cast<int>(std::ceil(std::max(a, b)));
        }
        const float fullPx = std::max(1.0f, std::round(tilePx));
        tile.toEdges = toEdges;
        float from = edge(static_cast<float>(firstTile) * tileW);
        for (int i = firstTile; i < endTile; ++i) {
            const float to = edge(static_cast<float>(i + 1) * tileW);
            const float w = std::abs(to - from);
            const bool whole = toEdges || sr.size.x - static_cast<float>(i) * tileW >= tileW - 1e-4f;
            if (w >= 1.0f) {
                tile.centre = {(from + to) * 0.5f, y};
                tile.w = w;
                tile.angleDeg = 0.0f;
                tile.part = whole ? 1.0f : w / fullPx;
                tile.rasterW = whole ? 0.0f : fullPx;
                out.push_back(tile);
            }
            from = to;
        }
        return;
    }
    for (int i = 0; i < count; ++i) {
        const float done = static_cast<float>(i) * tileW;
        const float part = std::min(1.0f, (sr.size.x - done) / tileW);
        const Vec2 local{left + done + part * tileW * 0.5f, sr.offset.y};
        tile.centre = toScreen(pose.Point(local));
        tile.w = tilePx * part;
        tile.angleDeg = pose.angleDeg;
        tile.part = part;
        tile.rasterW = tilePx;
        out.push_back(tile);
    }
}

/// Whether an unturned copy runs across the whole width of the view.
bool SpansView(const SpriteCopy& pl, const glm::vec4& view) {
    float turn = std::fmod(pl.angleDeg, 360.0f);
    if (turn < 0.0f) turn += 360.0f;
    if (turn > 0.05f && turn < 359.95f) return false;
    return pl.centre.x - pl.w * 0.5f <= view.x + 0.5f && pl.centre.x + pl.w * 0.5f >= view.x + view.z - 0.5f;
}

/// A picture that runs across the view, carried on to the window's edges: copies side by side,
/// every other one mirrored so that each meets its neighbour on the same column of pixels, all
/// of one whole width so that no seam opens between them.
void ToEdges(SpriteCopy pl, float windowW, std::vector<SpriteCopy>& out) {
    pl.w = std::max(1.0f, std::round(pl.w));
    pl.toEdges = true;
    pl.siblings = nullptr;
    out.push_back(pl);
    for (int side = -1; side <= 1; side += 2)
        for (int k = 1;; ++k) {
            SpriteCopy copy = pl;
            copy.centre.x = pl.centre.x + static_cast<float>(side * k) * pl.w;
            if (side < 0 ? copy.centre.x + pl.w * 0.5f <= 0.0f : copy.centre.x - pl.w * 0.5f >= windowW)
                break;
            copy.mirrored = (k % 2 == 1) != pl.mirrored;
            out.push_back(copy);
        }
}

} // namespace

void ComposeFrame(World& world, glm::ivec2 out, bool debugView, ComposedFrame& frame) {
    frame.grown.clear();
    frame.sprites.clear();
    frame.hasFirst = false;

    const glm::vec4 view = Camera::ViewRect();
    const ScreenMap toScreen;
    const float perPixel = Camera::WorldPerPixel();
    const float ppu = perPixel > 0.0f ? 1.0f / perPixel : 0.0f;
    frame.view = view;

    std::vector<Item>& items = frame.order;
    items.clear();
    for (SpriteRenderer* sr : world.FindComponents<SpriteRenderer>()) {
        if (!sr->visible || sr->sprite.empty() || sr->alpha <= 0.0f) continue;
        if (sr->debugOnly && !debugView) continue;
        if (!sr->object().activeInHierarchy()) continue;
        items.push_back({sr, sr->object().position().z});
    }
    // Sorting order first; within one order the farther object (larger z, the camera looks along
    // +z) is drawn first so that nearer ones cover it; then creation order.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        if (a.sr->sortingOrder != b.sr->sortingOrder) return a.sr->sortingOrder < b.sr->sortingOrder;
        return a.z > b.z;
    });

    // One sprite as drawn: its picture's centre, size and turn on screen.
    auto place = [&](const SpriteRenderer& sr, SpriteCopy& pl) {
        const Pose2D pose(sr.object());
        if (pose.sx < 1e-6f || pose.sy < 1e-6f) return false;
        pl = SpriteCopy{};
        pl.art = &sr.sprite;
        pl.tint = {sr.color.r, sr.color.g, sr.color.b, sr.alpha};
        pl.h = sr.size.y * pose.sy * ppu;
        pl.w = sr.size.x * pose.sx * ppu;
        pl.centre = toScreen(pose.Point(sr.offset));
        pl.mirrored = pose.mirrored;
        const Animator* an = sr.tileX ? nullptr : sr.object().GetComponent<Animator>();
        pl.angleDeg = pose.angleDeg + (an ? an->spinAngle() : 0.0f);
        return true;
    };

    frame.noBars = view.x <= 0.5f && view.y <= 0.5f && view.x + view.z >= out.x - 0.5f &&
                   view.y + view.w >= out.y - 0.5f;
    frame.hasFirst =
        frame.noBars && !items.empty() && !items[0].sr->tileX && place(*items[0].sr, frame.first);
    Camera* cam = Camera::Main();
    frame.background = cam ? cam->backgroundColor : Camera().backgroundColor;

    if (!frame.noBars) {
        // The backdrop, grown about the middle of the view's bottom edge (the view stands on the
        // window's bottom), fills the bars; what stands in the level stays inside the view.
        const Vec2 c{view.x + view.z * 0.5f, view.y};
        const float k = std::max(static_cast<float>(out.x) / std::max(1.0f, view.z),
                                 static_cast<float>(out.y) / std::max(1.0f, view.w));
        for (const Item& it : items) {
            SpriteCopy pl;
            if (!it.sr->backdrop || it.sr->tileX || !place(*it.sr, pl)) continue;
            pl.centre = c + (pl.centre - c) * k;
            pl.w *= k;
            pl.h *= k;
            frame.grown.push_back(pl);
        }
    }

    const bool sideBars = static_cast<float>(out.x) > view.z + 1.0f;
    for (const Item& it : items) {
        const SpriteRenderer& sr = *it.sr;
        if (sr.backdrop && !sr.tileX && !frame.noBars) continue; // grown, above
        SpriteCopy pl;
        if (!place(sr, pl)) continue;
        // Nothing to draw when even the picture's diagonal misses the view.
        const float reach = 0.5f * std::sqrt(pl.w * pl.w + pl.h * pl.h);
        if (pl.centre.x + reach < view.x || pl.centre.x - reach > view.x + view.z ||
            pl.centre.y + reach < view.y || pl.centre.y - reach > view.y + view.w)
            continue;
        // Bars beside the view: what runs across the whole view (the ground, a menu's hills) is
        // scenery, and goes on to the window's edges instead of stopping at the view's.
        const bool toEdges = sideBars && !sr.backdrop && SpansView(pl, view);
        if (!sr.tileX) {
            if (toEdges) {
                ToEdges(pl, static_cast<float>(out.x), frame.sprites);
                continue;
            }
            if (const Animator* an = sr.object().GetComponent<Animator>()) pl.siblings = &an->allFrames();
            frame.sprites.push_back(pl);
            continue;
        }
        Tiles(sr, pl, toScreen, ppu, toEdges ? static_cast<float>(out.x) : 0.0f, frame.sprites);
    }
}

} // namespace rs
