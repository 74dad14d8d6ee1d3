// The SDL renderer. Index:
//   [SECTION] state and construction
//   [SECTION] copies of pictures (the pictures are PictureCache.cpp, text TextCache.cpp)
//   [SECTION] DrawContext primitives
//   [SECTION] the frame: background, world sprites, debug overlays, UI
//   [SECTION] read back (the PNG writer is Png.cpp)
#include "engine/sdl/Renderer.h"

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/draw/FrameComposer.h"
#include "engine/draw/FrameFingerprint.h"
#include "engine/sdl/DebugOverlay.h"
#include "engine/sdl/PictureCache.h"
#include "engine/sdl/TextCache.h"

#include "engine/draw/UI.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace rs {

namespace {

Uint8 ToByte(float v) {
    return static_cast<Uint8>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] state and construction

struct Renderer::Impl {
    SDL_Renderer* r = nullptr;
    SDL_Surface* surface = nullptr; // off-screen target (owned), else null
    bool ownsRenderer = false;

    RenderStats stats;
    std::int64_t frame = 0;
    glm::ivec2 lastFrameSize{0, 0};

    ComposedFrame composed; // the frame's sprites, kept between frames
    /// The scene and output size whose hidden dialogs have been made ready.
    std::string preparedScene;
    glm::ivec2 preparedSize{0, 0};
    /// The picture DrawFrameIfChanged last drew, while nothing else has drawn since.
    std::optional<std::uint64_t> lastPicture;

    TextCache texts;
    PictureCache cache;

    Impl() { cache.stats = &stats; }
    using Picture = PictureCache::Picture;
    using Band = PictureCache::Band;
    using Tex = PictureCache::Tex;

    ~Impl() {
        // The textures go before the renderer they belong to.
        cache.DropTextures();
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

    /// Drops pictures and texts not drawn lately (see PictureCache::Evict).
    void Evict(bool resized) {
        cache.Evict(resized);
        texts.Evict(frame);
        stats.cachedPictures = cache.rasterCount();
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
        const Picture* p = cache.Get(art, c.pw, c.ph, flipX);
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
        Picture* p = cache.Get(art, c.pw, c.ph, flipX && !turned, &made);
        if (made && siblings)
            for (const std::string& other : *siblings)
                if (other != art) cache.Get(other, c.pw, c.ph, flipX && !turned);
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
        } else if (Tex* t = cache.Whole(*p, art, false)) {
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
    impl->cache.renderer = impl->r;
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
    impl->cache.renderer = renderer;
    return std::unique_ptr<Renderer>(new Renderer(std::move(impl)));
}

void Renderer::UseArtCache(const std::filesystem::path& dir) {
    impl_->cache.UseDisk(dir);
}

void Renderer::ResizeOffscreen(int width, int height) {
    if (!impl_->surface) return;
    // The textures belong to the old software renderer: drop them all with it.
    impl_->cache.DropTextures();
    impl_->texts.DropTextures();
    SDL_DestroyRenderer(impl_->r);
    SDL_FreeSurface(impl_->surface);
    impl_->surface = SDL_CreateRGBSurfaceWithFormat(0, std::max(1, width), std::max(1, height), 32,
                                                    SDL_PIXELFORMAT_RGBA32);
    impl_->r = SDL_CreateSoftwareRenderer(impl_->surface);
    impl_->cache.renderer = impl_->r;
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
    impl_->cache.shortcuts = shortcuts;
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

void Renderer::PrepareSprite(const std::string& art, glm::vec4 rect) {
    const Impl::CopySize c = Impl::SizeOf(rect.z, rect.w, 0.0f, 0.0f);
    if (rect.z > 0.0f && rect.w > 0.0f) impl_->cache.Get(art, c.pw, c.ph, false);
}

void Renderer::PrepareText(const std::string& text, glm::vec4 rect, float pixelHeight, Color color) {
    (void)rect;
    if (text.empty() || pixelHeight < 1.0f) return;
    const int px = std::clamp(static_cast<int>(std::lround(pixelHeight)), 4, 512);
    const SDL_Color colour{ToByte(color.r), ToByte(color.g), ToByte(color.b), 255};
    impl_->texts.Get(impl_->r, text, px, colour, impl_->frame);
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
    Draw(world, false);
}

bool Renderer::DrawFrameIfChanged(World& world) {
    return Draw(world, true);
}

bool Renderer::Draw(World& world, bool onlyIfChanged) {
    Impl& I = *impl_;
    const glm::ivec2 out = I.OutputSize();

    // The camera maps into the output while drawing; the simulation keeps its own screen.
    WorldOptions& opt = world.mutableOptions();
    const int savedW = opt.screenWidth, savedH = opt.screenHeight;
    opt.screenWidth = out.x;
    opt.screenHeight = out.y;

    ComposedFrame& f = I.composed; // kept between frames: no allocation per frame
    ComposeFrame(world, out, debugView, f);
    if (onlyIfChanged && !debugView) {
        Fingerprint fp;
        fp.Number(out.x);
        fp.Number(out.y);
        AddComposedFrame(fp, f);
        FingerprintContext ui(fp, out);
        DrawUI(world, ui);
        if (I.lastPicture == fp.value()) {
            opt.screenWidth = savedW;
            opt.screenHeight = savedH;
            return false;
        }
        I.lastPicture = fp.value();
    } else {
        I.lastPicture.reset();
    }

    I.cache.shortcuts = shortcuts;
    I.cache.frame = ++I.frame;
    I.cache.quick = quickFirstFrame && I.frame == 1;
    I.stats.spritesDrawn = 0;
    const bool resized = I.lastFrameSize != out && I.lastFrameSize != glm::ivec2(0, 0);
    I.lastFrameSize = out;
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

    // World sprites stay inside the 16:9 view, but for the scenery that goes on to the window's
    // edges. The view's edges are rounded one by one: a view 1365.3 pixels wide from x 0.3 ends
    // on the window's last column, not one short of it.
    bool clipped = false;
    for (const SpriteCopy& c : f.sprites) {
        if (c.toEdges && clipped) {
            SDL_RenderSetClipRect(I.r, nullptr);
            clipped = false;
        } else if (!c.toEdges && !clipped) {
            SetClip(f.view);
            clipped = true;
        }
        blit(c);
    }
    if (!clipped) SetClip(f.view); // the debug overlay stays in the view

    if (debugView) DrawDebugOverlay(world, *this);

    SDL_RenderSetClipRect(I.r, nullptr);

    DrawUI(world, *this);
    // A scene's first frame makes every picture it shows; the pictures of its hidden dialogs
    // (the pause, the outcomes) are made with them, so that a dialog coming in later during
    // play does not stop a frame to make its own.
    if (I.preparedScene != world.activeSceneName() || I.preparedSize != out) {
        I.preparedScene = world.activeSceneName();
        I.preparedSize = out;
        PrepareHiddenDialogs(world, *this);
    }

    opt.screenWidth = savedW;
    opt.screenHeight = savedH;
    I.Evict(resized);
    // A quick frame's provisional pictures are made again at full size by the next frame, which
    // must therefore be drawn even if it shows the same.
    if (I.cache.quick) I.lastPicture.reset();
    I.cache.quick = false;
    return true;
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
