#include "engine/sdl/PictureCache.h"

#include "engine/core/Content.h"
#include "engine/core/ContentDir.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/draw/Sprite.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

namespace rs {

namespace {
constexpr int kMaxRaster = 4096;
/// Pictures at least this large are rasterised at half size for a quick first frame: in
/// practice a backdrop on a large or dense screen (a phone's sky is 1728x960 pixels).
constexpr int kQuickMinPixels = 1024 * 1024;

using Piece = PictureCache::Piece;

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

/// SDL_image fits the picture into the asked size keeping its proportions and rounds the
/// surface up to whole pixels: a picture asked for at 864x108 comes back 865x109 (its scaled
/// size is a hair over 864), a sky asked for at 1408x768 1366 wide for a picture 1365.3 wide.
/// That last column or row is clear or partly covered; stretched to the size drawn, it would
/// blend into the edge pixels, so that a strip's tiles would meet on a hairline of whatever
/// lies behind and a backdrop would leave the window's last column pale. The surface is cut
/// to the whole pixels the picture covers. `aspect`: the picture's width over its height.
SDL_Surface* CropToCovered(SDL_Surface* s, int w, int h, float aspect) {
    float cw = static_cast<float>(w), ch = static_cast<float>(h);
    if (aspect > 0.0f) {
        if (w <= 0 || (h > 0 && cw / ch > aspect))
            cw = ch * aspect;
        else
            ch = cw / aspect;
    }
    // At most the rounding's line or two: proportions read wrong must not cut the picture.
    const int keepW = std::clamp(static_cast<int>(std::floor(cw + 0.01f)), std::max(1, s->w - 2), s->w);
    const int keepH = std::clamp(static_cast<int>(std::floor(ch + 0.01f)), std::max(1, s->h - 2), s->h);
    if (keepW == s->w && keepH == s->h) return s;
    SDL_Surface* cut = SDL_CreateRGBSurfaceWithFormat(0, keepW, keepH, 32, SDL_PIXELFORMAT_RGBA32);
    if (cut)
        for (int y = 0; y < keepH; ++y)
            std::memcpy(static_cast<Uint8*>(cut->pixels) + y * cut->pitch,
                        static_cast<const Uint8*>(s->pixels) + y * s->pitch,
                        static_cast<std::size_t>(keepW) * 4);
    SDL_FreeSurface(s);
    return cut;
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

PictureCache::~PictureCache() {
    DropTextures();
    for (auto& [k, ra] : rasters)
        SDL_FreeSurface(ra.surface);
}

void PictureCache::DropTextures() {
    for (auto& [k, p] : pictures)
        p.Destroy();
    pictures.clear();
}

void PictureCache::UseDisk(const std::filesystem::path& dir) {
    disk = std::make_unique<ArtCache>(dir);
    contentHashes.clear();
}

void PictureCache::Evict(bool resized) {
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
}

void PictureCache::ReportOnce(const std::string& key, const std::string& line) {
    if (reported.insert(key).second) Log::Error(line);
}

std::filesystem::path PictureCache::ContentDir() {
    if (World* w = World::Current()) return w->scenes().contentDir();
    return rs::ContentDir();
}

std::shared_ptr<std::string> PictureCache::SvgBytes(const std::string& art) {
    if (auto it = svgFiles.find(art); it != svgFiles.end()) return it->second;
    std::shared_ptr<std::string> bytes;
    // Through the content reader: inside the folder, a regular file, of bounded size.
    if (ContentPathProblem(art).empty()) {
        try {
            bytes = std::make_shared<std::string>(
                ReadContentText(ContentDir(), ContentDir() / (art + ".svg"), "content/" + art + ".svg"));
        } catch (const ContentError& e) {
            ReportOnce(art, std::string("renderer: cannot read picture ") + e.what());
        }
    }
    if (!bytes) ReportOnce(art, "renderer: cannot read picture content/" + art + ".svg");
    svgFiles[art] = bytes;
    return bytes;
}

std::uint64_t PictureCache::ContentHash(const std::string& art, const std::string& bytes) {
    if (auto it = contentHashes.find(art); it != contentHashes.end()) return it->second;
    SDL_version v{};
    if (const SDL_version* linked = IMG_Linked_Version()) v = *linked;
    // "cropped": pictures stored before the rasteriser's extra line was cut off are not used.
    const std::string rasteriser = "SDL_image " + std::to_string(v.major) + "." + std::to_string(v.minor) +
                                   "." + std::to_string(v.patch) + " cropped\n";
    const std::uint64_t h = ArtCache::Hash(bytes, ArtCache::Hash(rasteriser));
    contentHashes.emplace(art, h);
    return h;
}

/// The SVG of `art` rasterised at w x h pixels (0: the side that keeps its proportions) as
/// an RGBA32 surface, from the disk cache when it holds the picture.
SDL_Surface* PictureCache::Rasterise(const std::string& art, int w, int h, bool* fromSvg, int svgW,
                                     int svgH) {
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
    const bool keep = svgW <= 0 || svgH <= 0 || (svgW == w && svgH == h);
    if (!keep) w = svgW, h = svgH;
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
    s = CropToCovered(s, w, h, ArtAspect(art));
    if (!s) return nullptr;
    if (fromSvg) *fromSvg = true;
    if (disk && keep)
        disk->Store(hash, w, h, s->w, s->h, static_cast<const std::uint8_t*>(s->pixels), s->pitch);
    return s;
}

/// The SVG of `art` rasterised at the bucket of about w x h pixels.
PictureCache::Raster* PictureCache::GetRaster(const std::string& art, int w, int h) {
    const int bw = RasterBucket(w), bh = RasterBucket(h);
    std::string key = art;
    key += '@';
    key += std::to_string(bw);
    key += 'x';
    key += std::to_string(bh);
    auto it = rasters.find(key);
    if (it != rasters.end() && it->second.provisional && !quick) {
        SDL_FreeSurface(it->second.surface);
        rasters.erase(it);
        it = rasters.end();
    }
    if (it == rasters.end()) {
        Raster ra;
        bool fromSvg = false;
        const bool half = quick && bw * bh >= kQuickMinPixels;
        ra.surface =
            half ? Rasterise(art, bw, bh, &fromSvg, bw / 2, bh / 2) : Rasterise(art, bw, bh, &fromSvg);
        ra.provisional = half && fromSvg;
        if (fromSvg) ++stats->rasterisations;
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
            stats->lastRasterWidth = ra.surface->w;
            stats->lastRasterHeight = ra.surface->h;
        }
        it = rasters.emplace(std::move(key), ra).first;
    }
    it->second.lastUsed = frame;
    return it->second.surface ? &it->second : nullptr;
}

/// `art` at exactly w x h pixels (mirrored left to right if asked) as a new surface, made
/// from its bucket's raster by a smooth scale; null when the picture cannot be drawn.
SDL_Surface* PictureCache::MakeSurface(const std::string& art, int w, int h, bool mirrored, bool* opaque,
                                       bool* provisional) {
    Raster* ra = GetRaster(art, w, h);
    if (!ra) return nullptr;
    *opaque = ra->opaque;
    *provisional = ra->provisional;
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
SDL_Texture* PictureCache::TextureOf(SDL_Surface* s, const Piece& piece) {
    if (piece.x == 0 && piece.y == 0 && piece.w == s->w && piece.h == s->h)
        return SDL_CreateTextureFromSurface(renderer, s);
    SDL_Surface* rows =
        SDL_CreateRGBSurfaceWithFormatFrom(static_cast<Uint8*>(s->pixels) + piece.y * s->pitch + piece.x * 4,
                                           piece.w, piece.h, 32, s->pitch, SDL_PIXELFORMAT_RGBA32);
    if (!rows) return nullptr;
    SDL_Texture* t = SDL_CreateTextureFromSurface(renderer, rows);
    SDL_FreeSurface(rows);
    return t;
}

/// The picture of `art` at exactly w x h pixels (mirrored left to right if asked), made once.
PictureCache::Picture* PictureCache::Get(const std::string& art, int w, int h, bool mirrored, bool* made) {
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
    if (it != pictures.end() && it->second.provisional && !quick) {
        it->second.Destroy();
        pictures.erase(it);
        it = pictures.end();
    }
    if (it == pictures.end()) {
        if (made) *made = true;
        Picture p;
        if (SDL_Surface* s = MakeSurface(art, w, h, mirrored, &p.opaque, &p.provisional)) {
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
PictureCache::Tex* PictureCache::Whole(Picture& p, const std::string& art, bool mirrored) {
    if (p.OneBand()) return &p.bands[0];
    if (!p.whole.tex) {
        bool opaque = false, provisional = false;
        if (SDL_Surface* s = MakeSurface(art, p.w, p.h, mirrored, &opaque, &provisional)) {
            p.whole.tex = SDL_CreateTextureFromSurface(renderer, s);
            SDL_FreeSurface(s);
            if (p.whole.tex) SDL_SetTextureBlendMode(p.whole.tex, p.whole.mode);
        }
    }
    return p.whole.tex ? &p.whole : nullptr;
}

} // namespace rs
