#pragma once
// The SDL renderer's pictures. Sprites are SVG files under content/ rasterised at the pixel size
// they are drawn (rounded up to a size bucket, see RasterBucket) and kept per (file, bucket) on
// the CPU, then made once into textures at the exact pixel size drawn, so that drawing one is a
// plain copy. A new window size gives new buckets, and pictures no longer drawn are dropped.
#include "engine/draw/ArtCache.h"
#include "engine/sdl/Renderer.h"

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace rs {

class PictureCache {
  public:
    /// A rectangle of a picture, all fully opaque or not.
    struct Piece {
        int x = 0, y = 0, w = 0, h = 0;
        bool opaque = false;
    };
    /// An SVG rasterised at a size bucket, kept on the CPU: the source of the exact-size
    /// textures below.
    struct Raster {
        SDL_Surface* surface = nullptr;
        bool opaque = false; // every pixel fully covered: drawn without blending
        /// Rasterised at half the bucket's size for a quick first frame (see `quick`).
        bool provisional = false;
        std::int64_t lastUsed = 0;
    };
    /// A texture with the modulation and blend mode last set on it.
    struct Tex {
        SDL_Texture* tex = nullptr;
        SDL_BlendMode mode = SDL_BLENDMODE_BLEND;
        Uint8 r = 255, g = 255, b = 255, a = 255;
        void Set(Uint8 cr, Uint8 cg, Uint8 cb, Uint8 ca, SDL_BlendMode m) {
            if (cr != r || cg != g || cb != b) {
                SDL_SetTextureColorMod(tex, cr, cg, cb);
                r = cr, g = cg, b = cb;
            }
            if (ca != a) {
                SDL_SetTextureAlphaMod(tex, ca);
                a = ca;
            }
            if (m != mode) {
                SDL_SetTextureBlendMode(tex, m);
                mode = m;
            }
        }
    };
    /// A piece of a picture (see SplitPicture) in a texture of its own. Opaque pieces are copied
    /// without blending and clear parts have no piece at all: a backdrop with open sky above
    /// its hills blends only where the hills meet the sky.
    struct Band : Tex, Piece {};
    /// A picture at exactly the pixel size it is drawn: copying it is a plain blit, never a
    /// per-pixel scale (the software renderer's slowest path by far).
    struct Picture {
        std::vector<Band> bands; // top to bottom
        /// The whole picture in one texture when its bands are not (turned copies need it);
        /// made when first drawn turned.
        Tex whole;
        int w = 0, h = 0;
        bool opaque = false;
        bool provisional = false; // made from a provisional raster
        std::int64_t lastUsed = 0;
        bool ok() const { return !bands.empty() || whole.tex; }
        bool OneBand() const {
            return bands.size() == 1 && bands[0].x == 0 && bands[0].y == 0 && bands[0].w == w &&
                   bands[0].h == h;
        }
        void Destroy() {
            for (Band& b : bands)
                SDL_DestroyTexture(b.tex);
            if (whole.tex) SDL_DestroyTexture(whole.tex);
            bands.clear();
            whole.tex = nullptr;
        }
    };

    PictureCache() = default;
    PictureCache(const PictureCache&) = delete;
    PictureCache& operator=(const PictureCache&) = delete;
    ~PictureCache();

    /// What the renderer tells the cache: the SDL renderer its textures are made with, the
    /// frame that marks a picture as used, whether large pictures are kept in pieces
    /// (Renderer::shortcuts), and where to count rasterisations and cache sizes.
    SDL_Renderer* renderer = nullptr;
    std::int64_t frame = 0;
    bool shortcuts = true;
    RenderStats* stats = nullptr;
    /// While set, a large picture that has to be rasterised from its SVG (not in the disk
    /// cache) is rasterised at half its size and scaled up: a screen full of sky costs a
    /// quarter as much. Such provisional pictures are made again at full size the next time
    /// they are drawn with this unset. For the first frame of a start, when the player waits
    /// on a blank page for it.
    bool quick = false;

    /// The picture of `art` at exactly w x h pixels (mirrored left to right if asked), made once.
    Picture* Get(const std::string& art, int w, int h, bool mirrored, bool* made = nullptr);
    /// The texture of a whole picture, for a turned copy.
    Tex* Whole(Picture& p, const std::string& art, bool mirrored);
    /// Drops pictures not drawn lately: after a resize everything not drawn in this frame (the
    /// old sizes), otherwise only once the caches grow large.
    void Evict(bool resized);
    /// Drops every texture (they belong to a renderer that is going); the rasters stay.
    void DropTextures();
    /// Keep rasterised pictures in `dir` between runs (see ArtCache); an empty `dir` keeps them
    /// in memory only.
    void UseDisk(const std::filesystem::path& dir);
    int rasterCount() const { return static_cast<int>(rasters.size()); }

  private:
    void ReportOnce(const std::string& key, const std::string& line);
    static std::filesystem::path ContentDir();
    std::shared_ptr<std::string> SvgBytes(const std::string& art);
    std::uint64_t ContentHash(const std::string& art, const std::string& bytes);
    /// The SVG of `art` rasterised at w x h pixels (0: the side that keeps its proportions) as
    /// an RGBA32 surface, from the disk cache when it holds the picture.
    /// When the SVG has to be rasterised, it is rasterised at svgW x svgH if given (and then not
    /// kept on disk, being the wrong size).
    SDL_Surface* Rasterise(const std::string& art, int w, int h, bool* fromSvg = nullptr, int svgW = 0,
                           int svgH = 0);
    /// The SVG of `art` rasterised at the bucket of about w x h pixels.
    Raster* GetRaster(const std::string& art, int w, int h);
    /// `art` at exactly w x h pixels (mirrored left to right if asked) as a new surface, made
    /// from its bucket's raster by a smooth scale; null when the picture cannot be drawn.
    SDL_Surface* MakeSurface(const std::string& art, int w, int h, bool mirrored, bool* opaque,
                             bool* provisional);
    /// A texture of a rectangle of `s`.
    SDL_Texture* TextureOf(SDL_Surface* s, const Piece& piece);

    std::unordered_map<std::string, Raster> rasters;   // "art/x@WxH" (bucket size)
    std::unordered_map<std::string, Picture> pictures; // "art/x#WxH" or "art/x#WxH~" (mirrored)
    std::unordered_map<std::string, std::shared_ptr<std::string>> svgFiles; // null: unreadable
    /// Rasterised pictures kept between runs (play mode), and the hash of each SVG with the
    /// rasteriser's version, which is what they are found by.
    std::unique_ptr<ArtCache> disk;
    std::unordered_map<std::string, std::uint64_t> contentHashes;
    std::set<std::string> reported;
    std::string keyBuffer; // reused for cache keys: no allocation per copy
};

} // namespace rs
