#pragma once
// A sprite drawn at its object's world pose: an SVG under content/ rasterised at the pixel size
// it is drawn. Drawing order: sortingOrder, then z (smaller z in front... see Renderer).
#include "engine/core/Component.h"
#include "engine/core/Math.h"

#include <string>

namespace rs {

template <class T> class TypeBuilder;

class SpriteRenderer : public Component {
  public:
    /// Path under content/ without extension, e.g. "art/boy_idle".
    std::string sprite;
    /// Size in world units (before the object's scale).
    Vec2 size{1, 1};
    /// Offset of the sprite's centre from the object's origin, in the object's own units.
    Vec2 offset{0, 0};
    int sortingOrder = 0;
    Vec3 color{1, 1, 1};
    float alpha = 1.0f;
    /// Repeat the picture along x every `size.y * aspect` units instead of stretching it
    /// (ground strips).
    bool tileX = false;
    float tileWidth = 0.0f;
    /// Stretch or squeeze the tiles a little so that a whole number of them fills the strip:
    /// a ledge then ends in its picture's own rounded end, not a cut-off tile.
    bool wholeTiles = false;
    /// Hidden in play mode, shown in the debug view (guides such as end-point markers).
    bool debugOnly = false;
    /// A backdrop (sky, hills): on a window that is not 16:9 it is scaled up about the view's
    /// centre until it covers the bars beside or above the view too, so they are never black.
    bool backdrop = false;
    bool visible = true;
    static void Describe(TypeBuilder<SpriteRenderer>& t);

    /// The width of one tile of a strip, in the object's units (0 when there is none to draw).
    float TileWidth() const;
};

/// Width over height of an SVG under the running world's content folder ("art/ground"), read
/// once from its viewBox or its width and height; 1 when it cannot be read. A strip without a
/// tile width tiles at it, and a UI image that keeps its proportions is fitted to it.
float ArtAspect(const std::string& art);

} // namespace rs
