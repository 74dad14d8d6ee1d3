#include "engine/draw/Sprite.h"

#include "engine/core/Registry.h"

namespace rs {

void SpriteRenderer::Describe(TypeBuilder<SpriteRenderer>& t) {
    t.field("sprite", &SpriteRenderer::sprite)
        .field("size", &SpriteRenderer::size)
        .field("offset", &SpriteRenderer::offset)
        .field("sortingOrder", &SpriteRenderer::sortingOrder)
        .field("color", &SpriteRenderer::color)
        .field("alpha", &SpriteRenderer::alpha)
        .field("tileX", &SpriteRenderer::tileX)
        .field("tileWidth", &SpriteRenderer::tileWidth)
        .field("debugOnly", &SpriteRenderer::debugOnly)
        .field("backdrop", &SpriteRenderer::backdrop)
        .field("visible", &SpriteRenderer::visible);
}
RS_REGISTER_COMPONENT(SpriteRenderer)

} // namespace rs
