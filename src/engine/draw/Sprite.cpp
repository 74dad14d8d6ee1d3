/*
 * Registers the sprite component's fields and works out how wide one tile of a strip is. TileWidth
 * takes the set width or, without one, derives it from the height and ArtAspect, which finds a
 * picture's proportions in the head of its SVG file. ArtAspect keeps its answers in a cache shared
 * by all threads, so a path is read at most once.
 */
#include "engine/draw/Sprite.h"

#include "engine/core/Content.h"
#include "engine/core/ContentDir.h"
#include "engine/core/Limits.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>

namespace rs {

void SpriteRenderer::Describe(TypeBuilder<SpriteRenderer>& t) {
    t.field("sprite", &SpriteRenderer::sprite, AssetKind::Picture)
        .field("size", &SpriteRenderer::size, FieldRange{-limits::kMaxShapeSize, limits::kMaxShapeSize})
        .field("offset", &SpriteRenderer::offset, FieldRange{-limits::kWorldExtent, limits::kWorldExtent})
        .field("sortingOrder", &SpriteRenderer::sortingOrder)
        .field("color", &SpriteRenderer::color)
        .field("alpha", &SpriteRenderer::alpha)
        .field("tileX", &SpriteRenderer::tileX)
        .field("tileWidth", &SpriteRenderer::tileWidth, FieldRange{0, limits::kMaxShapeSize})
        .field("wholeTiles", &SpriteRenderer::wholeTiles)
        .field("debugOnly", &SpriteRenderer::debugOnly)
        .field("backdrop", &SpriteRenderer::backdrop)
        .field("visible", &SpriteRenderer::visible);
}
RS_REGISTER_COMPONENT(SpriteRenderer)

float SpriteRenderer::TileWidth() const {
    const float tile = tileWidth > 0.0f ? tileWidth : size.y * ArtAspect(sprite);
    if (!wholeTiles || tile <= 1e-4f || size.x <= 1e-4f) return tile;
    // Rounds to a whole count of at least one: a strip 10 wide with tiles of 3 gets 3 tiles of
    // about 3.33, and a strip 1 wide gets a single tile of 1.
    const float count = std::max(1.0f, std::round(size.x / tile));
    return size.x / count;
}

float ArtAspect(const std::string& art) {
    World* w = World::Current();
    const std::filesystem::path dir = w ? w->scenes().contentDir() : ContentDir();
    const std::filesystem::path file = dir / (art + ".svg");
    // Level checks draw several worlds at once on their own threads.
    static std::mutex mutex;
    // Keyed by full path, since worlds may have different content folders.
    static std::map<std::string, float> cache;
    const std::lock_guard lock(mutex);
    if (auto it = cache.find(file.string()); it != cache.end()) return it->second;
    float aspect = 1.0f;
    // Only a picture inside the content folder is read: never a link out of it, nor a FIFO that
    // would hold the game.
    if (ContentPathProblem(art).empty() && ContentFileProblem(dir, file).empty()) {
        std::ifstream in(file);
        std::string head(512, '\0');
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        // A file shorter than 512 bytes makes the read fail, but gcount still tells how much
        // arrived; the unused rest is cut off.
        head.resize(static_cast<std::size_t>(std::max<std::streamsize>(0, in.gcount())));
        static const std::regex vb(R"re(viewBox="\s*[-\d.]+[\s,]+[-\d.]+[\s,]+([\d.]+)[\s,]+([\d.]+))re");
        static const std::regex wh(R"re(width="([\d.]+)[^"]*"\s+height="([\d.]+))re");
        std::smatch m;
        // The viewBox wins over width and height: "0 0 200 50" gives 200 / 50 = 4.
        if (std::regex_search(head, m, vb) || std::regex_search(head, m, wh)) {
            try {
                const float a = std::stof(m[1].str()), b = std::stof(m[2].str());
                if (a > 0 && b > 0) aspect = a / b;
            } catch (const std::exception&) {
                // A size of dots alone ("."): no proportions to keep.
            }
        }
    }
    // A failure is stored too, as 1, so a picture added later under this path is not picked up.
    cache.emplace(file.string(), aspect);
    return aspect;
}

} // namespace rs
