/*
 * Binds the sprite component's data members to field names, with limits on the geometric ones, and
 * registers the type so that it can be found by name.
 */
#include "engine/draw/Sprite.h"

#include "engine/core/Limits.h"
#include "engine/core/Registry.h"

namespace rs {

void SpriteRenderer::Describe(TypeBuilder<SpriteRenderer>& t) {
    // The range of size reaches below zero as far as above it, so code reading it must cope with
    // negative extents; tileWidth starts at 0.
    t.field("sprite", &SpriteRenderer::sprite, AssetKind::Picture)
        .field("size", &SpriteRenderer::size, FieldRange{-limits::kMaxShapeSize, limits::kMaxShapeSize})
        .field("offset", &SpriteRenderer::offset, FieldRange{-limits::kWorldExtent, limits::kWorldExtent})
        .field("sortingOrder", &SpriteRenderer::sortingOrder)
        .field("color", &SpriteRenderer::color)
        .field("alpha", &SpriteRenderer::alpha)
        .field("tileX", &SpriteRenderer::tileX)
        .field("tileWidth", &SpriteRenderer::tileWidth, FieldRange{0, limits::kMaxShapeSize})
        .field("debugOnly", &SpriteRenderer::debugOnly)
        .field("backdrop", &SpriteRenderer::backdrop)
        .field("visible", &SpriteRenderer::visible);
}
RS_REGISTER_COMPONENT(SpriteRenderer)

} // namespace rs
