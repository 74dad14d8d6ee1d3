// The SDL renderer. Index:
//   [SECTION] state and construction
//   [SECTION] pictures (SVG rasterised per size bucket); text is TextCache.cpp
//   [SECTION] DrawContext primitives
//   [SECTION] the frame: background, world sprites, debug overlays, UI
//   [SECTION] read back (the PNG writer is Png.cpp)
#include "engine/sdl/Renderer.h"

#include "engine/core/Component.h"
#include "engine/core/Content.h"
#include "engine/core/ContentDir.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/draw/ArtCache.h"
#include "engine/draw/FrameComposer.h"
#include "engine/sdl/DebugOverlay.h"
#include "engine/sdl/TextCache.h"

#include "engine/draw/UI.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <unordered_map>

namespace rs {

namespace {
constexpr int kMaxRaster = 4096;

Uint8 ToByte(float v) {
    return static_cast<Uint8>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

/// A rectangle of a picture, all fully opaque or not.
struct Piece {
    int x = 0, y = 0, w = 0, h = 0;
    bool opaque = false;
};

/// Pictures (and blended bands) smaller than this stay whole: a copy and a texture per piece
/// cost more than blending their few clear pixels.
constexpr int kBandMinPixels = 256 * 128;
/// Shorter runs of opaque rows are blended with the rows round them, and shorter runs of clear
/// rows between drawn ones are kept, so that a ragged edge does not turn into many pieces.
constexpr int kMinOpaqueRows = 16;
constexpr int kMinClearRows = 8;
/// Width of the columns a wide blended band is split into.
constexpr int kColumnWidth = 64;

/// Columns [x, x + w) of rows [y0, y1) of an RGBA32 surface as bands from top to bottom: rows
/// with nothing in them are left out, long runs of fully opaque rows are bands of their own,
/// the rest are blended bands.
std::vector<Piece> SplitRows(const SDL_Surface* s, int x0, int w, int y0, int y1) {
    enum Kind : char { kClear, kOpaque, kMixed };
    struct Run {
        Kind kind;
        int y, h;
    };
    std::vector<Run> runs;
    for (int y = y0; y < y1; ++y) {
        const auto* row = static_cast<const Uint8*>(s->pixels) + y * s->pitch + x0 * 4;
        bool any = false, all = true;
        for (int x = 0; x < w; ++x) {
            const Uint8 a = row[x * 4 + 3];
            any = any || a != 0;
            all = all && a == 255;
        }
        const Kind k = all ? kOpaque : any ? kMixed : kClear;
        if (runs.empty() || runs.back().kind != k) runs.push_back({k, y, 0});
        ++runs.back().h;
    }
    // Short opaque runs and short clear runs between drawn rows become blended.
    for (std::size_t i = 0; i < runs.size(); ++i) {
        Run& run = runs[i];
        const bool inside = i > 0 && i + 1 < runs.size();
        if ((run.kind == kOpaque && run.h < kMinOpaqueRows) ||
            (run.kind == kClear && inside && run.h < kMinClearRows))
            run.kind = kMixed;
    }
    std::vector<Piece> bands;
    Kind last = kClear;
    for (const Run& run : runs) {
        if (run.kind != kClear && run.kind == last)
            bands.back().h += run.h;
        else if (run.kind != kClear)
            bands.push_back({x0, run.y, w, run.h, run.kind == kOpaque});
        last = run.kind;
    }
    return bands;
}

/// The pieces of an RGBA32 picture: bands of rows, and a wide blended band (hill tops against
/// open sky) split again into columns with bands of their own, so that only the ragged edge
/// itself is blended. Clear parts are left out.
std::vector<Piece> SplitPicture(const SDL_Surface* s, bool opaque) {
    if (opaque || s->w * s->h < kBandMinPixels) return {{0, 0, s->w, s->h, opaque}};
    std::vector<Piece> pieces;
    for (const Piece& band : SplitRows(s, 0, s->w, 0, s->h)) {
        if (band.opaque || band.w * band.h < kBandMinPixels || band.w < 2 * kColumnWidth) {
            pieces.push_back(band);
            continue;
        }
        const std::size_t first = pieces.size();
        for (int x = 0; x < s->w; x += kColumnWidth) {
            for (const Piece& p :
                 SplitRows(s, x, std::min(kColumnWidth, s->w - x), band.y, band.y + band.h)) {
                // Joined to the piece of the same rows in the column before, when there is one.
                auto same = std::find_if(
                    pieces.begin() + static_cast<std::ptrdiff_t>(first), pieces.end(), [&](const Piece& q) {
                        return q.x + q.w == p.x && q.y == p.y && q.h == p.h && q.opaque == p.opaque;
                    });
                if (same != pieces.end())
                    same->w += p.w;
                else
                    pieces.push_back(p);
            }
        }
    }
    return pieces;
}

} // namespace

int RasterBucket(int pixels) {
    if (pixels <= 16) return 16;
    int pow2 = 16;
    while (pow2 < pixels)
        pow2 *= 2;
    const int step = std::max(1, pow2 / 32);
    return std::min(kMaxRaster, (pixels + step - 1) / step * step);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] state and construction

struct Renderer::Impl {
    SDL_Renderer* r = nullptr;
    SDL_Surface* surface = nullptr; // off-screen target (owned), else null
    bool ownsRenderer = false;

    RenderStats stats;
    std::int64_t frame = 0;
    glm::ivec2 lastFrameSize{0, 0};

    /// An SVG rasterised at a size bucket, kept on the CPU: the source of the exact-size
    /// textures below.
    struct Raster {
        SDL_Surface* surface = nullptr;
        bool opaque = false; // every pixel fully covered: drawn without blending
        std::int64_t lastUsed = 0;
    };
    std::unordered_map<std::string, Raster> rasters; // "art/x@WxH" (bucket size)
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
    std::unordered_map<std::string, Picture> pictures; // "art/x#WxH" or "art/x#WxH~" (mirrored)
    std::unordered_map<std::string, std::shared_ptr<std::string>> svgFiles; // null: unreadable
    /// Rasterised pictures kept between runs (play mode), and the hash of each SVG with the
    /// rasteriser's version, which is what they are found by.
    std::unique_ptr<ArtCache> disk;
    std::unordered_map<std::string, std::uint64_t> contentHashes;
    std::set<std::string> reported;
    /// Pictures kept in pieces (Renderer::shortcuts, copied in at each frame).
    bool shortcuts = true;
    std::string keyBuffer;  // reused for cache keys: no allocation per copy
    ComposedFrame composed; // the frame's sprites, kept between frames

    TextCache texts;

    ~Impl() {
        for (auto& [k, p] : pictures)
            p.Destroy();
        for (auto& [k, ra] : rasters)
            SDL_FreeSurface(ra.surface);
        // The textures go before the renderer they belong to.
        texts.DropTextures();
        if (ownsRenderer && r) SDL_DestroyRenderer(r);
        if (surface) SDL_FreeSurface(surface);
    }

    glm::ivec2 OutputSize() const {
        int w = 0, h = 0;
        if (surface) return {surface->w, surface->h};
        SDL_GetRendererOutputSize(r, &w, &h);
        return {w, h};
    }

    void ReportOnce(const std::string& key, const std::string& line) {
        if (reported.insert(key).second) Log::Error(line);
    }

    static std::filesystem::path ContentDir() {
        if (World* w = World::Current()) return w->scenes().contentDir();
        return rs::ContentDir();
    }

    std::shared_ptr<std::string> SvgBytes(const std::string& art) {
        if (auto it = svgFiles.find(art); it != svgFiles.end()) return it->second;
        std::shared_ptr<std::string> bytes;
        if (art.find("..") == std::string::npos) {
            std::ifstream in(ContentDir() / (art + ".svg"), std::ios::binary);
            if (in) {
                std::ostringstream ss;
                ss << in.rdbuf();
                bytes = std::make_shared<std::string>(ss.str());
            }
        }
        if (!bytes) ReportOnce(art, "renderer: cannot read picture content/" + art + ".svg");
        svgFiles[art] = bytes;
        return bytes;
    }

    std::uint64_t ContentHash(const std::string& art, const std::string& bytes) {
        if (auto it = contentHashes.find(art); it != contentHashes.end()) return it->second;
        SDL_version v{};
        if (const SDL_version* linked = IMG_Linked_Version()) v = *linked;
        const std::string rasteriser = "SDL_image " + std::to_string(v.major) + "." +
                                       std::to_string(v.minor) + "." + std::to_string(v.patch) + "\n";
        const std::uint64_t h = ArtCache::Hash(bytes, ArtCache::Hash(rasteriser));
        contentHashes.emplace(art, h);
        return h;
    }

    /// The SVG of `art` rasterised at w x h pixels (0: the side that keeps its proportions) as
    /// an RGBA32 surface, from the disk cache when it holds the picture.
    SDL_Surface* Rasterise(const std::string& art, int w, int h, bool* fromSvg = nullptr) {
        auto bytes = SvgBytes(art);
        if (!bytes) return nullptr;
        const std::uint64_t hash = disk ? ContentHash(art, *bytes) : 0;
        if (disk)
            if (auto px = disk->Load(hash, w, h)) {
                SDL_Surface* s =
                    SDL_CreateRGBSurfaceWithFormat(0, px->width, px->height, 32, SDL_PIXELFORMAT_RGBA32);
                if (s) {
                    for (int y = 0; y < px->height; ++y)
                        std::memcpy(static_cast<Uint8*>(s->pixels) + y * s->pitch,
                                    px->rgba.data() + static_cast<std::size_t>(y) * px->width * 4,
                                    static_cast<std::size_t>(px->width) * 4);
                    return s;
                }
            }
        SDL_RWops* rw = SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size()));
        SDL_Surface* s = IMG_LoadSizedSVG_RW(rw, w, h);
        SDL_RWclose(rw);
        if (!s) {
            ReportOnce(art + "#raster", "renderer: cannot draw content/" + art + ".svg: " + IMG_GetError());
            return nullptr;
        }
        // One 32-bit layout for every picture, so that scaling and mirroring work on plain pixels.
        if (s->format->format != SDL_PIXELFORMAT_RGBA32) {
            SDL_Surface* converted = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
            SDL_FreeSurface(s);
            s = converted;
            if (!s) return nullptr;
        }
        if (fromSvg) *fromSvg = true;
        if (disk) disk->Store(hash, w, h, s->w, s->h, static_cast<const std::uint8_t*>(s->pixels), s->pitch);
        return s;
    }

    // -----------------------------------------------------------------------------------------
    // [SECTION] pictures (SVG rasterised per size bucket)

    /// The SVG of `art` rasterised at the bucket of about w x h pixels.
    Raster* GetRaster(const std::string& art, int w, int h) {
        const int bw = RasterBucket(w), bh = RasterBucket(h);
        std::string key = art;
        key += '@';
        key += std::to_string(bw);
        key += 'x';
        key += std::to_string(bh);
        auto it = rasters.find(key);
        if (it == rasters.end()) {
            Raster ra;
            bool fromSvg = false;
            ra.surface = Rasterise(art, bw, bh, &fromSvg);
            if (fromSvg) ++stats.rasterisations;
            if (ra.surface) {
                ra.opaque = true;
                SDL_LockSurface(ra.surface);
                for (int y = 0; y < ra.surface->h && ra.opaque; ++y) {
                    const auto* row = static_cast<const Uint8*>(ra.surface->pixels) + y * ra.surface->pitch;
                    for (int x = 0; x < ra.surface->w; ++x)
                        if (row[x * 4 + 3] != 255) {
                            ra.opaque = false;
                            break;
                        }
                }
                SDL_UnlockSurface(ra.surface);
                stats.lastRasterWidth = ra.surface->w;
                stats.lastRasterHeight = ra.surface->h;
            }
            it = rasters.emplace(std::move(key), ra).first;
        }
        it->second.lastUsed = frame;
        return it->second.surface ? &it->second : nullptr;
    }

    /// `art` at exactly w x h pixels (mirrored left to right if asked) as a new surface, made
    /// from its bucket's raster by a smooth scale; null when the picture cannot be drawn.
    SDL_Surface* MakeSurface(const std::string& art, int w, int h, bool mirrored, bool* opaque) {
        Raster* ra = GetRaster(art, w, h);
        if (!ra) return nullptr;
        *opaque = ra->opaque;
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
        if (!s) return nullptr;
        if (ra->surface->w != w || ra->surface->h != h) {
            if (SDL_SoftStretchLinear(ra->surface, nullptr, s, nullptr) != 0) {
                // Older or odd surfaces: a nearest-pixel scale still beats none.
                SDL_SetSurfaceBlendMode(ra->surface, SDL_BLENDMODE_NONE);
                SDL_BlitScaled(ra->surface, nullptr, s, nullptr);
            }
        } else {
            SDL_SetSurfaceBlendMode(ra->surface, SDL_BLENDMODE_NONE);
            SDL_BlitSurface(ra->surface, nullptr, s, nullptr);
        }
        if (mirrored)
            for (int y = 0; y < s->h; ++y) {
                auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
                std::reverse(row, row + s->w);
            }
        return s;
    }

    /// A texture of a rectangle of `s`.
    SDL_Texture* TextureOf(SDL_Surface* s, const Piece& piece) {
        if (piece.x == 0 && piece.y == 0 && piece.w == s->w && piece.h == s->h)
            return SDL_CreateTextureFromSurface(r, s);
        SDL_Surface* rows = SDL_CreateRGBSurfaceWithFormatFrom(
            static_cast<Uint8*>(s->pixels) + piece.y * s->pitch + piece.x * 4, piece.w, piece.h, 32, s->pitch,
            SDL_PIXELFORMAT_RGBA32);
        if (!rows) return nullptr;
        SDL_Texture* t = SDL_CreateTextureFromSurface(r, rows);
        SDL_FreeSurface(rows);
        return t;
    }

    /// The picture of `art` at exactly w x h pixels (mirrored left to right if asked), made once.
    Picture* GetPicture(const std::string& art, int w, int h, bool mirrored, bool* made = nullptr) {
        w = std::clamp(w, 1, kMaxRaster);
        h = std::clamp(h, 1, kMaxRaster);
        std::string& key = keyBuffer;
        key.assign(art);
        key += '#';
        key += std::to_string(w);
        key += 'x';
        key += std::to_string(h);
        if (mirrored) key += '~';
        auto it = pictures.find(key);
        if (it == pictures.end()) {
            if (made) *made = true;
            Picture p;
            if (SDL_Surface* s = MakeSurface(art, w, h, mirrored, &p.opaque)) {
                p.w = w;
                p.h = h;
                for (const Piece& piece :
                     shortcuts ? SplitPicture(s, p.opaque) : std::vector<Piece>{{0, 0, w, h, p.opaque}}) {
                    Band b;
                    b.tex = TextureOf(s, piece);
                    if (!b.tex) continue;
                    static_cast<Piece&>(b) = piece;
                    SDL_SetTextureBlendMode(b.tex, b.mode);
                    p.bands.push_back(b);
                }
                SDL_FreeSurface(s);
            }
            it = pictures.emplace(key, std::move(p)).first;
        }
        it->second.lastUsed = frame;
        return it->second.w > 0 ? &it->second : nullptr;
    }

    /// The texture of a whole picture, for a turned copy.
    Tex* Whole(Picture& p, const std::string& art, bool mirrored) {
        if (p.OneBand()) return &p.bands[0];
        if (!p.whole.tex) {
            bool opaque = false;
            if (SDL_Surface* s = MakeSurface(art, p.w, p.h, mirrored, &opaque)) {
                p.whole.tex = SDL_CreateTextureFromSurface(r, s);
                SDL_FreeSurface(s);
                if (p.whole.tex) SDL_SetTextureBlendMode(p.whole.tex, p.whole.mode);
            }
        }
        return p.whole.tex ? &p.whole : nullptr;
    }

    /// Drops pictures not drawn lately: after a resize everything not drawn in this frame (the
    /// old sizes), otherwise only once the caches grow large.
    void Evict(bool resized) {
        const std::int64_t keepFrom = resized ? frame : frame - 120;
        if (resized || pictures.size() > 512)
            for (auto it = pictures.begin(); it != pictures.end();) {
                if (it->second.lastUsed < keepFrom) {
                    it->second.Destroy();
                    it = pictures.erase(it);
                } else {
                    ++it;
                }
            }
        if (resized || rasters.size() > 512)
            for (auto it = rasters.begin(); it != rasters.end();) {
                if (it->second.lastUsed < keepFrom) {
                    SDL_FreeSurface(it->second.surface);
                    it = rasters.erase(it);
                } else {
                    ++it;
                }
            }
        texts.Evict(frame);
        stats.cachedPictures = static_cast<int>(rasters.size());
        stats.cachedTexts = texts.size();
    }

    /// The whole pixels a picture w x h (rasterW wide when only part is shown) is made at, and
    /// whether it is drawn turned. Turns of (nearly) whole circles draw as no turn: the
    /// unturned copy is a plain blit, and a mirrored picture is a picture of its own.
    struct CopySize {
        int pw = 1, ph = 1;
        bool turned = false;
    };
    static CopySize SizeOf(float w, float h, float rasterW, float angleDeg) {
        CopySize c;
        c.pw = std::max(1, static_cast<int>(std::lround(rasterW > 0.0f ? rasterW : w)));
        c.ph = std::max(1, static_cast<int>(std::lround(h)));
        float turn = std::fmod(angleDeg, 360.0f);
        if (turn < 0.0f) turn += 360.0f;
        c.turned = turn > 0.05f && turn < 359.95f;
        return c;
    }
    /// Top-left output pixel (y down) of an unturned copy shownW x h centred at `centre` (y up).
    glm::ivec2 TopLeft(Vec2 centre, int shownW, int h) const {
        return {static_cast<int>(std::lround(centre.x - shownW * 0.5f)),
                static_cast<int>(std::lround(OutputSize().y - centre.y - h * 0.5f))};
    }

    /// Whether Blit's copy of this picture would cover the whole output with opaque pixels, so
    /// that nothing under it needs clearing.
    bool CoversOutput(const std::string& art, Vec2 centre, float w, float h, float angleDeg, bool flipX,
                      Color tint) {
        if (w <= 0.0f || h <= 0.0f || ToByte(tint.a) != 255) return false;
        const CopySize c = SizeOf(w, h, 0.0f, angleDeg);
        if (c.turned) return false;
        const Picture* p = GetPicture(art, c.pw, c.ph, flipX);
        if (!p) return false;
        // One opaque piece over everything (the picture's other pieces then lie outside).
        const glm::ivec2 at = TopLeft(centre, p->w, p->h), out = OutputSize();
        return std::any_of(p->bands.begin(), p->bands.end(), [&](const Band& b) {
            return b.opaque && at.x + b.x <= 0 && at.y + b.y <= 0 && at.x + b.x + b.w >= out.x &&
                   at.y + b.y + b.h >= out.y;
        });
    }

    /// Draws (part of) a picture centred at `centre` (pixels, y up), w x h pixels, turned
    /// counter-clockwise by `angleDeg`. `part` is the share of the picture's width shown, from
    /// its left edge (tiles cut at the end of a strip); `rasterW` the width of the whole picture
    /// when only part is shown. `siblings`: the other frames of the sprite's animation, made at
    /// the same size as soon as this one is, so that a walk or a spin that starts later does
    /// not rasterise SVGs in the middle of play.
    void Blit(const std::string& art, Vec2 centre, float w, float h, float angleDeg, bool flipX, Color tint,
              float part = 1.0f, float rasterW = 0.0f, const std::vector<std::string>* siblings = nullptr) {
        if (w <= 0.0f || h <= 0.0f || tint.a <= 0.0f) return;
        part = std::clamp(part, 0.0f, 1.0f);
        const CopySize c = SizeOf(w, h, rasterW, angleDeg);
        const bool turned = c.turned;
        bool made = false;
        Picture* p = GetPicture(art, c.pw, c.ph, flipX && !turned, &made);
        if (made && siblings)
            for (const std::string& other : *siblings)
                if (other != art) GetPicture(other, c.pw, c.ph, flipX && !turned);
        if (!p) return;
        const Uint8 cr = ToByte(tint.r), cg = ToByte(tint.g), cb = ToByte(tint.b), ca = ToByte(tint.a);
        const int outH = OutputSize().y;
        const int shownW = part < 1.0f ? std::max(1, static_cast<int>(std::lround(p->w * part))) : p->w;
        // A mirrored picture's left part is its right side in the mirrored copy.
        const int srcX = flipX && !turned ? p->w - shownW : 0;
        if (!turned) {
            // Whole pixels, the same size as the picture: no scaling at all.
            const glm::ivec2 at = TopLeft(centre, shownW, p->h);
            for (Band& b : p->bands) {
                // The columns of the piece that are shown.
                const int x0 = std::max(b.x, srcX), x1 = std::min(b.x + b.w, srcX + shownW);
                if (x1 <= x0) continue;
                b.Set(cr, cg, cb, ca, b.opaque && ca == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
                const SDL_Rect src{x0 - b.x, 0, x1 - x0, b.h};
                const SDL_Rect dst{at.x + x0 - srcX, at.y + b.y, x1 - x0, b.h};
                SDL_RenderCopy(r, b.tex, &src, &dst);
            }
        } else if (Tex* t = Whole(*p, art, false)) {
            t->Set(cr, cg, cb, ca, p->opaque && ca == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
            const SDL_Rect src{srcX, 0, shownW, p->h};
            const SDL_FRect dst{centre.x - shownW * 0.5f, static_cast<float>(outH) - centre.y - p->h * 0.5f,
                                static_cast<float>(shownW), static_cast<float>(p->h)};
            // SDL turns clockwise on a y-down screen, which is our counter-clockwise negated.
            SDL_RenderCopyExF(r, t->tex, part < 1.0f ? &src : nullptr, &dst, -angleDeg, nullptr,
                              flipX ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
        }
        ++stats.spritesDrawn;
    }
};

Renderer::Renderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Renderer::~Renderer() = default;

std::unique_ptr<Renderer> Renderer::CreateOffscreen(int width, int height) {
    auto impl = std::make_unique<Impl>();
    impl->surface = SDL_CreateRGBSurfaceWithFormat(0, std::max(1, width), std::max(1, height), 32,
                                                   SDL_PIXELFORMAT_RGBA32);
    if (!impl->surface) {
        Log::Error(std::string("renderer: cannot make an off-screen surface: ") + SDL_GetError());
        return nullptr;
    }
    impl->r = SDL_CreateSoftwareRenderer(impl->surface);
    if (!impl->r) {
        Log::Error(std::string("renderer: cannot start the software renderer: ") + SDL_GetError());
        return nullptr;
    }
    impl->ownsRenderer = true;
    return std::unique_ptr<Renderer>(new Renderer(std::move(impl)));
}

std::unique_ptr<Renderer> Renderer::ForSdlRenderer(SDL_Renderer* renderer) {
    auto impl = std::make_unique<Impl>();
    impl->r = renderer;
    return std::unique_ptr<Renderer>(new Renderer(std::move(impl)));
}

void Renderer::UseArtCache(const std::filesystem::path& dir) {
    impl_->disk = std::make_unique<ArtCache>(dir);
    impl_->contentHashes.clear();
}

void Renderer::ResizeOffscreen(int width, int height) {
    if (!impl_->surface) return;
    // The textures belong to the old software renderer: drop them all with it.
    for (auto& [k, p] : impl_->pictures)
        p.Destroy();
    impl_->pictures.clear();
    impl_->texts.DropTextures();
    SDL_DestroyRenderer(impl_->r);
    SDL_FreeSurface(impl_->surface);
    impl_->surface = SDL_CreateRGBSurfaceWithFormat(0, std::max(1, width), std::max(1, height), 32,
                                                    SDL_PIXELFORMAT_RGBA32);
    impl_->r = SDL_CreateSoftwareRenderer(impl_->surface);
}

const RenderStats& Renderer::stats() const {
    return impl_->stats;
}
glm::ivec2 Renderer::screenSize() const {
    return impl_->OutputSize();
}

// ---------------------------------------------------------------------------------------------
// [SECTION] DrawContext primitives

void Renderer::Sprite(const std::string& art, glm::vec4 rect, float angleDeg, bool flipX, Color tint) {
    impl_->shortcuts = shortcuts;
    impl_->Blit(art, {rect.x + rect.z * 0.5f, rect.y + rect.w * 0.5f}, rect.z, rect.w, angleDeg, flipX, tint);
}

void Renderer::FillRect(glm::vec4 rect, Color c) {
    const glm::ivec2 size = impl_->OutputSize();
    SDL_FRect dst{rect.x, static_cast<float>(size.y) - rect.y - rect.w, rect.z, rect.w};
    // An opaque fill needs no blending: the software renderer's blended fill costs a
    // multiply per pixel even at full alpha.
    SDL_SetRenderDrawBlendMode(impl_->r, c.a >= 1.0f ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(impl_->r, ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a));
    SDL_RenderFillRectF(impl_->r, &dst);
}

bool Renderer::SetClip(std::optional<glm::vec4> rect) {
    if (!rect) {
        SDL_RenderSetClipRect(impl_->r, nullptr);
        return true;
    }
    // The edges rounded one by one, so that a viewport's border lands on the same pixel as the
    // picture drawn along it.
    const float h = static_cast<float>(impl_->OutputSize().y);
    const int x0 = static_cast<int>(std::lround(rect->x)),
              x1 = static_cast<int>(std::lround(rect->x + rect->z));
    const int top = static_cast<int>(std::lround(h - rect->y - rect->w));
    const int bottom = static_cast<int>(std::lround(h - rect->y));
    const SDL_Rect r{x0, top, std::max(0, x1 - x0), std::max(0, bottom - top)};
    // SDL takes an empty rectangle as no clip at all: clip to a pixel outside the output instead.
    const SDL_Rect nothing{-2, -2, 1, 1};
    SDL_RenderSetClipRect(impl_->r, r.w > 0 && r.h > 0 ? &r : &nothing);
    return true;
}

void Renderer::Line(Vec2 a, Vec2 b, Color c) {
    const float h = static_cast<float>(impl_->OutputSize().y);
    SDL_SetRenderDrawBlendMode(impl_->r, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(impl_->r, ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a));
    SDL_RenderDrawLineF(impl_->r, a.x, h - a.y, b.x, h - b.y);
}

void Renderer::Text(const std::string& text, glm::vec4 rect, float pixelHeight, Color color,
                    TextAlign align) {
    if (text.empty() || pixelHeight < 1.0f || color.a <= 0.0f) return;
    int px = std::clamp(static_cast<int>(std::lround(pixelHeight)), 4, 512);
    const SDL_Color colour{ToByte(color.r), ToByte(color.g), ToByte(color.b), 255};
    auto* t = impl_->texts.Get(impl_->r, text, px, colour, impl_->frame);
    if (!t) return;
    // Fitted: a text wider than its box is set smaller rather than cut (and scaled only by
    // what a whole pixel size cannot match).
    if (rect.z > 0.0f && t->w > rect.z && px > 4) {
        px = std::max(4, static_cast<int>(px * rect.z / static_cast<float>(t->w)));
        if (auto* smaller = impl_->texts.Get(impl_->r, text, px, colour, impl_->frame)) t = smaller;
    }
    float w = static_cast<float>(t->w), h = static_cast<float>(t->h);
    if (rect.z > 0.0f && w > rect.z) {
        h *= rect.z / w;
        w = rect.z;
    }
    float x = rect.x;
    if (align == TextAlign::Center) x = rect.x + (rect.z - w) * 0.5f;
    if (align == TextAlign::Right) x = rect.x + rect.z - w;
    const float yUp = rect.y + (rect.w - h) * 0.5f;
    const glm::ivec2 size = impl_->OutputSize();
    SDL_SetTextureAlphaMod(t->tex, ToByte(color.a));
    if (w == static_cast<float>(t->w)) {
        const SDL_Rect dst{static_cast<int>(std::lround(x)), static_cast<int>(std::lround(size.y - yUp - h)),
                           t->w, t->h};
        SDL_RenderCopy(impl_->r, t->tex, nullptr, &dst);
    } else {
        const SDL_FRect dst{x, static_cast<float>(size.y) - yUp - h, w, h};
        SDL_RenderCopyF(impl_->r, t->tex, nullptr, &dst);
    }
}

// ---------------------------------------------------------------------------------------------
// [SECTION] the frame: background, world sprites, debug overlays, UI

void Renderer::DrawFrame(World& world) {
    Impl& I = *impl_;
    I.shortcuts = shortcuts;
    ++I.frame;
    I.stats.spritesDrawn = 0;
    const glm::ivec2 out = I.OutputSize();
    const bool resized = I.lastFrameSize != out && I.lastFrameSize != glm::ivec2(0, 0);
    I.lastFrameSize = out;

    // The camera maps into the output while drawing; the simulation keeps its own screen.
    WorldOptions& opt = world.mutableOptions();
    const int savedW = opt.screenWidth, savedH = opt.screenHeight;
    opt.screenWidth = out.x;
    opt.screenHeight = out.y;

    ComposedFrame& f = I.composed; // kept between frames: no allocation per frame
    ComposeFrame(world, out, debugView, f);
    auto blit = [&](const SpriteCopy& c) {
        I.Blit(*c.art, c.centre, c.w, c.h, c.angleDeg, c.mirrored, c.tint, c.part, c.rasterW, c.siblings);
    };

    // A backdrop that covers the whole output opaquely is the first pass by itself: clearing
    // under it would only be painted over.
    const bool covered = shortcuts && f.hasFirst &&
                         I.CoversOutput(*f.first.art, f.first.centre, f.first.w, f.first.h, f.first.angleDeg,
                                        f.first.mirrored, f.first.tint);
    const Vec3 bg = f.background;
    if (covered) {
    } else if (f.noBars) {
        // A 16:9 output has no bars: one clear to the background is the whole first pass.
        SDL_SetRenderDrawColor(I.r, ToByte(bg.r), ToByte(bg.g), ToByte(bg.b), 255);
        SDL_RenderClear(I.r);
    } else {
        SDL_SetRenderDrawColor(I.r, 0, 0, 0, 255);
        SDL_RenderClear(I.r);
        FillRect(f.view, {bg.r, bg.g, bg.b, 1.0f});
    }

    for (const SpriteCopy& c : f.grown)
        blit(c);

    // World sprites stay inside the 16:9 view.
    const glm::vec4 view = f.view;
    SDL_Rect clip{static_cast<int>(std::lround(view.x)),
                  static_cast<int>(std::lround(out.y - view.y - view.w)),
                  static_cast<int>(std::lround(view.z)), static_cast<int>(std::lround(view.w))};
    SDL_RenderSetClipRect(I.r, &clip);

    for (const SpriteCopy& c : f.sprites)
        blit(c);

    if (debugView) DrawDebugOverlay(world, *this);

    SDL_RenderSetClipRect(I.r, nullptr);

    DrawUI(world, *this);

    opt.screenWidth = savedW;
    opt.screenHeight = savedH;
    I.Evict(resized);
}

void Renderer::Present() {
    if (!impl_->surface) SDL_RenderPresent(impl_->r);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] read back

Image Renderer::ReadPixels() const {
    Image img;
    const glm::ivec2 size = impl_->OutputSize();
    img.width = size.x;
    img.height = size.y;
    img.rgba.resize(static_cast<std::size_t>(size.x) * size.y * 4);
    if (SDL_RenderReadPixels(impl_->r, nullptr, SDL_PIXELFORMAT_RGBA32, img.rgba.data(), size.x * 4) != 0)
        Log::Error(std::string("renderer: cannot read the frame back: ") + SDL_GetError());
    return img;
}

} // namespace rs
