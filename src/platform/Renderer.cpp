// The SDL renderer. Index:
//   [SECTION] state and construction
//   [SECTION] pictures (SVG rasterised per size bucket) and text textures
//   [SECTION] DrawContext primitives
//   [SECTION] the frame: background, world sprites, debug overlays, UI
//   [SECTION] read back and PNG
#include "platform/Renderer.h"

#include "platform/Animator.h"
#include "platform/Camera.h"
#include "platform/Component.h"
#include "platform/Content.h"
#include "platform/Guides.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Physics.h"
#include "platform/Sprite.h"
#include "platform/World.h"

#if __has_include("platform/UI.h")
#include "platform/UI.h"
#define RS_HAVE_UI 1
#endif

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <unordered_map>

namespace rs {

namespace {
// Font opens these fixed system paths. Where they are missing, text is left out while pictures,
// rectangles and lines still draw.
constexpr const char* kFontRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kFontBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// Longest side of a raster, in pixels. A picture drawn larger is stretched from this size, because
// Blit keeps the full destination rectangle.
constexpr int kMaxRaster = 4096;
/// Sizes (pixels) from which text is set in bold: headings and buttons read better that way.
constexpr int kBoldFromPixels = 22;

Uint8 ToByte(float v) { return static_cast<Uint8>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

// Starts SDL_ttf at the first need for a font and keeps the outcome in a static, so a failed start
// is logged once and not tried again for each new size.
bool EnsureTtf() {
    static bool ok = [] {
        if (TTF_WasInit() || TTF_Init() == 0) return true;
        Log::Error(std::string("renderer: text is off, SDL_ttf failed to start: ") + TTF_GetError());
        return false;
    }();
    return ok;
}
} // namespace

// Rounds a size up so that small changes of scale share one raster. The step is 1/32 of the next
// power of two: 300 has pow2 512 and step 16 and becomes 304, while 100 has step 4 and stays 100.
// Up to 32 pixels the step is 1. The result is smaller than the request only past kMaxRaster: 5000
// rounds to 5120 and is cut to 4096.
int RasterBucket(int pixels) {
    if (pixels <= 16) return 16;
    int pow2 = 16;
    while (pow2 < pixels) pow2 *= 2;
    const int step = std::max(1, pow2 / 32);
    return std::min(kMaxRaster, (pixels + step - 1) / step * step);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] state and construction

struct Renderer::Impl {
    SDL_Renderer* r = nullptr;
    // Being set also marks the renderer as off-screen: OutputSize, ResizeOffscreen and Present all
    // choose their path by it.
    SDL_Surface* surface = nullptr;  // off-screen target (owned), else null
    bool ownsRenderer = false;

    RenderStats stats;
    // Counts DrawFrame calls. GetPicture and GetText stamp it into lastUsed, and Evict compares
    // against it.
    std::int64_t frame = 0;
    glm::ivec2 lastFrameSize{0, 0};

    struct Picture {
        SDL_Texture* tex = nullptr;
        int w = 0, h = 0;
        std::int64_t lastUsed = 0;
    };
    std::unordered_map<std::string, Picture> pictures;  // "art/x@WxH"
    std::unordered_map<std::string, std::shared_ptr<std::string>> svgFiles;  // null: unreadable
    // Width over height by art name. It does not depend on the output size, so it survives a
    // resize.
    std::unordered_map<std::string, float> aspects;
    std::set<std::string> reported;

    struct TextPicture {
        SDL_Texture* tex = nullptr;
        int w = 0, h = 0;
        std::int64_t lastUsed = 0;
    };
    std::unordered_map<std::string, TextPicture> texts;
    // Keyed by bold and pixel size. A null entry records a font that failed to open, so it is not
    // tried again.
    std::map<std::pair<bool, int>, TTF_Font*> fonts;

    // Textures go before the renderer that owns them, and the surface goes last because the
    // software renderer draws into it. A borrowed renderer is left alive, so it must outlive this
    // object for its textures to be freed here.
    ~Impl() {
        for (auto& [k, p] : pictures) SDL_DestroyTexture(p.tex);
        for (auto& [k, t] : texts) SDL_DestroyTexture(t.tex);
        for (auto& [k, f] : fonts)
            if (f) TTF_CloseFont(f);
        if (ownsRenderer && r) SDL_DestroyRenderer(r);
        if (surface) SDL_FreeSurface(surface);
    }

    glm::ivec2 OutputSize() const {
        int w = 0, h = 0;
        if (surface) return {surface->w, surface->h};
        SDL_GetRendererOutputSize(r, &w, &h);
        return {w, h};
    }

    // The key, not the text, decides what counts as a repeat. A file that cannot be read and one
    // that cannot be rasterised use different keys, so each gets its own line in the log.
    void ReportOnce(const std::string& key, const std::string& line) {
        if (reported.insert(key).second) Log::Error(line);
    }

    static std::filesystem::path ContentDir() {
        if (World* w = World::Current()) return w->scenes().contentDir();
        return paths::ContentDir();
    }

    // Reads each SVG file once and shares its text between all raster sizes. A failure is cached
    // as null too, so a missing picture does not touch the disk every frame; a file added later is
    // not noticed by this renderer.
    std::shared_ptr<std::string> SvgBytes(const std::string& art) {
        if (auto it = svgFiles.find(art); it != svgFiles.end()) return it->second;
        std::shared_ptr<std::string> bytes;
        // A name containing ".." is not opened and ends up reported like a missing file.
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

    // Returns a surface the caller must free, or null after logging. A width or height of 0 lets
    // SDL_image derive that side from the picture's own proportions, which Aspect relies on.
    SDL_Surface* Rasterise(const std::string& art, int w, int h) {
        auto bytes = SvgBytes(art);
        if (!bytes) return nullptr;
        // SDL reads straight from this memory without copying it, so `bytes` has to stay alive
        // until the stream is closed.
        SDL_RWops* rw = SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size()));
        SDL_Surface* s = IMG_LoadSizedSVG_RW(rw, w, h);
        SDL_RWclose(rw);
        if (!s) ReportOnce(art + "#raster", "renderer: cannot draw content/" + art + ".svg: " + IMG_GetError());
        return s;
    }

    // -----------------------------------------------------------------------------------------
    // [SECTION] pictures (SVG rasterised per size bucket) and text textures

    /// The picture of `art` for drawing at about w x h pixels.
    Picture* GetPicture(const std::string& art, float w, float h) {
        // Both sides are rounded up to whole pixels and then to a bucket: a picture wanted at 99.2
        // x 300 is cached under "@100x304".
        const int bw = RasterBucket(static_cast<int>(std::ceil(std::max(1.0f, w))));
        const int bh = RasterBucket(static_cast<int>(std::ceil(std::max(1.0f, h))));
        std::string key = art;
        key += '@';
        key += std::to_string(bw);
        key += 'x';
        key += std::to_string(bh);
        auto it = pictures.find(key);
        if (it == pictures.end()) {
            SDL_Surface* s = Rasterise(art, bw, bh);
            Picture p;
            if (s) {
                p.tex = SDL_CreateTextureFromSurface(r, s);
                // Taken from the surface rather than from the bucket, since the rasteriser may
                // return another size; Blit measures its source rectangle in these units.
                p.w = s->w;
                p.h = s->h;
                SDL_FreeSurface(s);
                if (p.tex) SDL_SetTextureBlendMode(p.tex, SDL_BLENDMODE_BLEND);
                ++stats.rasterisations;
                stats.lastRasterWidth = p.w;
                stats.lastRasterHeight = p.h;
            }
            // Stored even when there is no texture, so a broken picture is not rasterised again on
            // each draw. The pointer returned below stays valid until the entry is erased, because
            // unordered_map does not move its elements when it grows.
            it = pictures.emplace(std::move(key), p).first;
        }
        it->second.lastUsed = frame;
        return it->second.tex ? &it->second : nullptr;
    }

    // Rasterises once at 64 pixels high and measures the width: 128 x 64 gives 2. A picture that
    // cannot be drawn counts as square, and that answer is kept as well.
    float Aspect(const std::string& art) {
        if (auto it = aspects.find(art); it != aspects.end()) return it->second;
        float a = 1.0f;
        if (SDL_Surface* s = Rasterise(art, 0, 64)) {
            if (s->h > 0) a = static_cast<float>(s->w) / static_cast<float>(s->h);
            SDL_FreeSurface(s);
        }
        aspects[art] = a;
        return a;
    }

    TTF_Font* Font(bool bold, int px) {
        auto key = std::make_pair(bold, px);
        if (auto it = fonts.find(key); it != fonts.end()) return it->second;
        TTF_Font* f = EnsureTtf() ? TTF_OpenFont(bold ? kFontBold : kFontRegular, px) : nullptr;
        // All sizes share one key, so a missing font gives a single line in the log however many
        // sizes are asked for.
        if (!f) ReportOnce("font", std::string("renderer: cannot open DejaVu Sans: ") + TTF_GetError());
        fonts[key] = f;
        return f;
    }

    TextPicture* GetText(const std::string& text, int px) {
        const bool bold = px >= kBoldFromPixels;
        // The size ends at the first '|', so a text that itself contains '|' cannot collide with
        // another key. Bold is left out because it follows from the size.
        std::string key = std::to_string(px);
        key += '|';
        key += text;
        auto it = texts.find(key);
        if (it == texts.end()) {
            TextPicture t;
            if (TTF_Font* f = Font(bold, px)) {
                // White text; the colour is a texture colour modulation, so one picture serves
                // every colour.
                if (SDL_Surface* s = TTF_RenderUTF8_Blended(f, text.c_str(), SDL_Color{255, 255, 255, 255})) {
                    t.tex = SDL_CreateTextureFromSurface(r, s);
                    t.w = s->w;
                    t.h = s->h;
                    SDL_FreeSurface(s);
                    if (t.tex) SDL_SetTextureBlendMode(t.tex, SDL_BLENDMODE_BLEND);
                }
            }
            it = texts.emplace(std::move(key), t).first;
        }
        it->second.lastUsed = frame;
        return it->second.tex ? &it->second : nullptr;
    }

    /// Drops pictures not drawn lately: after a resize everything not drawn in this frame (the
    /// old sizes), otherwise only once the caches grow large.
    void Evict(bool resized) {
        // Needs lastUsed from the frame just drawn, so it has to run after all drawing. At frame
        // 500 without a resize, pictures last drawn before frame 380 go, and only if more than 512
        // are held.
        const std::int64_t keepFrom = resized ? frame : frame - 120;
        if (resized || pictures.size() > 512)
            for (auto it = pictures.begin(); it != pictures.end();) {
                if (it->second.lastUsed < keepFrom) {
                    SDL_DestroyTexture(it->second.tex);
                    it = pictures.erase(it);
                } else {
                    ++it;
                }
            }
        // A resize does not matter here: texts are keyed by font size, and unused ones simply age
        // out once there are more than 256.
        if (texts.size() > 256)
            for (auto it = texts.begin(); it != texts.end();) {
                if (it->second.lastUsed < frame - 120) {
                    SDL_DestroyTexture(it->second.tex);
                    it = texts.erase(it);
                } else {
                    ++it;
                }
            }
        stats.cachedPictures = static_cast<int>(pictures.size());
        stats.cachedTexts = static_cast<int>(texts.size());
    }

    /// Draws (part of) a picture centred at `centre` (pixels, y up), w x h pixels, turned
    /// counter-clockwise by `angleDeg`. `part` is the share of the picture's width shown, from
    /// its left edge (tiles cut at the end of a strip).
    void Blit(const std::string& art, Vec2 centre, float w, float h, float angleDeg, bool flipX, Color tint,
              float part = 1.0f, float rasterW = 0.0f) {
        if (w <= 0.0f || h <= 0.0f || tint.a <= 0.0f) return;
        // A cut tile passes the width of the whole tile as rasterW, so it shares the raster of its
        // uncut neighbours instead of asking for a narrower one.
        Picture* p = GetPicture(art, rasterW > 0.0f ? rasterW : w, h);
        if (!p) return;
        const glm::ivec2 size = OutputSize();
        // SDL wants the top left corner with y down. With an output 720 high, a picture 40 high
        // centred at y 100 gets its top at 720 - 100 - 20 = 600.
        SDL_FRect dst{centre.x - w * 0.5f, static_cast<float>(size.y) - centre.y - h * 0.5f, w, h};
        // The part is measured in raster pixels, which may differ from screen pixels. At least one
        // column is kept, so a thin remainder does not give an empty source.
        SDL_Rect src{0, 0, std::max(1, static_cast<int>(std::lround(p->w * std::clamp(part, 0.0f, 1.0f)))), p->h};
        // Colour and alpha are stored in the texture, which all users of the same picture share,
        // so they have to be set again before each copy.
        SDL_SetTextureColorMod(p->tex, ToByte(tint.r), ToByte(tint.g), ToByte(tint.b));
        SDL_SetTextureAlphaMod(p->tex, ToByte(tint.a));
        // SDL turns clockwise on a y-down screen, which is our counter-clockwise negated.
        SDL_RenderCopyExF(r, p->tex, part < 1.0f ? &src : nullptr, &dst, -angleDeg, nullptr,
                          flipX ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
        ++stats.spritesDrawn;
    }
};

Renderer::Renderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Renderer::~Renderer() = default;

std::unique_ptr<Renderer> Renderer::CreateOffscreen(int width, int height) {
    auto impl = std::make_unique<Impl>();
    // At least 1 x 1, since SDL cannot render into an empty surface. RGBA32 means the bytes lie as
    // R, G, B, A on any machine, the same layout ReadPixels hands out.
    impl->surface = SDL_CreateRGBSurfaceWithFormat(0, std::max(1, width), std::max(1, height), 32, SDL_PIXELFORMAT_RGBA32);
    if (!impl->surface) {
        Log::Error(std::string("renderer: cannot make an off-screen surface: ") + SDL_GetError());
        return nullptr;
    }
    impl->r = SDL_CreateSoftwareRenderer(impl->surface);
    if (!impl->r) {
        Log::Error(std::string("renderer: cannot start the software renderer: ") + SDL_GetError());
        return nullptr;
    }
    // Set only after the renderer exists. On the early returns above, the destructor of Impl frees
    // whatever was made so far.
    impl->ownsRenderer = true;
    return std::unique_ptr<Renderer>(new Renderer(std::move(impl)));
}

// Borrows the renderer: the caller keeps ownership and destroys it only after this object is gone.
std::unique_ptr<Renderer> Renderer::ForSdlRenderer(SDL_Renderer* renderer) {
    auto impl = std::make_unique<Impl>();
    impl->r = renderer;
    return std::unique_ptr<Renderer>(new Renderer(std::move(impl)));
}

// Does nothing for a borrowed renderer, whose size is read from SDL each time. Fonts, SVG texts
// and aspects are kept, as they do not belong to the SDL renderer; pictures are rasterised anew
// when next drawn.
void Renderer::ResizeOffscreen(int width, int height) {
    if (!impl_->surface) return;
    // The textures belong to the old software renderer: drop them all with it.
    for (auto& [k, p] : impl_->pictures) SDL_DestroyTexture(p.tex);
    for (auto& [k, t] : impl_->texts) SDL_DestroyTexture(t.tex);
    impl_->pictures.clear();
    impl_->texts.clear();
    SDL_DestroyRenderer(impl_->r);
    SDL_FreeSurface(impl_->surface);
    impl_->surface = SDL_CreateRGBSurfaceWithFormat(0, std::max(1, width), std::max(1, height), 32, SDL_PIXELFORMAT_RGBA32);
    impl_->r = SDL_CreateSoftwareRenderer(impl_->surface);
}

const RenderStats& Renderer::stats() const { return impl_->stats; }
glm::ivec2 Renderer::screenSize() const { return impl_->OutputSize(); }
float Renderer::ArtAspect(const std::string& art) { return impl_->Aspect(art); }

// ---------------------------------------------------------------------------------------------
// [SECTION] DrawContext primitives

void Renderer::Sprite(const std::string& art, glm::vec4 rect, float angleDeg, bool flipX, Color tint) {
    // The rectangle is x, y of the lower left corner, then width and height, while Blit wants the
    // centre.
    impl_->Blit(art, {rect.x + rect.z * 0.5f, rect.y + rect.w * 0.5f}, rect.z, rect.w, angleDeg, flipX, tint);
}

void Renderer::FillRect(glm::vec4 rect, Color c) {
    const glm::ivec2 size = impl_->OutputSize();
    // rect.y is the bottom edge, so the height is subtracted as well: in an output 720 high, a bar
    // 50 high at y 0 starts at 670 in SDL's coordinates.
    SDL_FRect dst{rect.x, static_cast<float>(size.y) - rect.y - rect.w, rect.z, rect.w};
    SDL_SetRenderDrawBlendMode(impl_->r, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(impl_->r, ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a));
    SDL_RenderFillRectF(impl_->r, &dst);
}

void Renderer::Line(Vec2 a, Vec2 b, Color c) {
    const float h = static_cast<float>(impl_->OutputSize().y);
    SDL_SetRenderDrawBlendMode(impl_->r, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(impl_->r, ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a));
    SDL_RenderDrawLineF(impl_->r, a.x, h - a.y, b.x, h - b.y);
}

void Renderer::Text(const std::string& text, glm::vec4 rect, float pixelHeight, Color color, TextAlign align) {
    if (text.empty() || pixelHeight < 1.0f || color.a <= 0.0f) return;
    // Whole font sizes only, so 13.4 and 12.8 share the picture made at 13. The clamp bounds the
    // size of the textures.
    const int px = std::clamp(static_cast<int>(std::lround(pixelHeight)), 4, 512);
    auto* t = impl_->GetText(text, px);
    if (!t) return;
    float w = static_cast<float>(t->w), h = static_cast<float>(t->h);
    // Fitted: a text wider than its box is scaled down rather than cut.
    if (rect.z > 0.0f && w > rect.z) {
        // The height shrinks by the same factor to keep the letters' shape: a 200 x 40 text in a
        // box 100 wide becomes 100 x 20. A box of width 0 turns fitting off.
        h *= rect.z / w;
        w = rect.z;
    }
    float x = rect.x;
    // With a box of width 0 the same formulas still work: centred text is centred on rect.x, and
    // right-aligned text ends there.
    if (align == TextAlign::Center) x = rect.x + (rect.z - w) * 0.5f;
    if (align == TextAlign::Right) x = rect.x + rect.z - w;
    // Centred in height; a text taller than its box sticks out equally above and below.
    const float yUp = rect.y + (rect.w - h) * 0.5f;
    const glm::ivec2 size = impl_->OutputSize();
    SDL_FRect dst{x, static_cast<float>(size.y) - yUp - h, w, h};
    SDL_SetTextureColorMod(t->tex, ToByte(color.r), ToByte(color.g), ToByte(color.b));
    SDL_SetTextureAlphaMod(t->tex, ToByte(color.a));
    SDL_RenderCopyF(impl_->r, t->tex, nullptr, &dst);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] the frame: background, world sprites, debug overlays, UI

namespace {

/// How an object's world transform shows on screen: its x and y axes in world units.
struct Pose2D {
    glm::mat4 m;
    Vec2 ax, ay;
    float sx = 1, sy = 1;
    bool mirrored = false;
    float angleDeg = 0;  // counter-clockwise, of the unmirrored picture

    explicit Pose2D(const Object& o) : m(o.localToWorld()) {
        // The matrix columns are the object's own axes seen in the world. Only their x and y parts
        // count, so turning about y narrows the picture: at 90 degrees its width is 0.
        ax = Vec2(m[0][0], m[0][1]);
        ay = Vec2(m[1][0], m[1][1]);
        sx = glm::length(ax);
        sy = glm::length(ay);
        // A figure turned 180 degrees about y (or scaled by -1 in x) shows its picture
        // mirrored: its own x axis then points the other way round its y axis.
        mirrored = ax.x * ay.y - ax.y * ay.x < 0.0f;
        // The flip is done by SDL inside the picture, so the angle must come from the axis before
        // mirroring. A half turn about y gives ax (-1, 0), which is negated to (1, 0) and an angle
        // of 0; without this the picture would also be turned upside down.
        const Vec2 dir = mirrored ? -ax : ax;
        angleDeg = std::atan2(dir.y, dir.x) * kRad2Deg;
    }
    Vec3 Point(Vec2 local) const { return Vec3(m * glm::vec4(local, 0.0f, 1.0f)); }
};

Vec2 ToScreen(Vec3 world) { return Vec2(Camera::WorldToScreen(world)); }

} // namespace

void Renderer::DrawFrame(World& world) {
    Impl& I = *impl_;
    // Advanced before anything is drawn, so that everything used in this frame carries its number
    // when Evict runs.
    ++I.frame;
    I.stats.spritesDrawn = 0;
    const glm::ivec2 out = I.OutputSize();
    // A last size of 0 x 0 means that no frame was drawn yet, which is not a resize.
    const bool resized = I.lastFrameSize != out && I.lastFrameSize != glm::ivec2(0, 0);
    I.lastFrameSize = out;

    // The camera maps into the output while drawing; the simulation keeps its own screen.
    WorldOptions& opt = world.mutableOptions();
    // Put back at the end of the function, after the UI. An early return added in between would
    // leave the world with the output's size.
    const int savedW = opt.screenWidth, savedH = opt.screenHeight;
    opt.screenWidth = out.x;
    opt.screenHeight = out.y;

    SDL_SetRenderDrawColor(I.r, 0, 0, 0, 255);
    SDL_RenderClear(I.r);

    const glm::vec4 view = Camera::ViewRect();
    Camera* cam = Camera::Main();
    // Without a main camera, the background colour of a default Camera is used.
    const Vec3 bg = cam ? cam->backgroundColor : Camera().backgroundColor;
    FillRect(view, {bg.r, bg.g, bg.b, 1.0f});

    // World sprites stay inside the 16:9 view; the bars outside it stay black.
    SDL_Rect clip{static_cast<int>(std::lround(view.x)), static_cast<int>(std::lround(out.y - view.y - view.w)),
                  static_cast<int>(std::lround(view.z)), static_cast<int>(std::lround(view.w))};
    SDL_RenderSetClipRect(I.r, &clip);

    const float perPixel = Camera::WorldPerPixel();
    // Pixels per world unit. If the camera gives no scale this is 0, every world picture gets size
    // 0 and Blit skips it.
    const float ppu = perPixel > 0.0f ? 1.0f / perPixel : 0.0f;

    struct Item {
        SpriteRenderer* sr;
        float z;
        std::size_t order;
    };
    std::vector<Item> items;
    {
        auto all = world.FindComponents<SpriteRenderer>();
        items.reserve(all.size());
        for (std::size_t i = 0; i < all.size(); ++i) {
            SpriteRenderer* sr = all[i];
            if (!sr->visible || sr->sprite.empty() || sr->alpha <= 0.0f) continue;
            if (sr->debugOnly && !debugView) continue;
            if (!sr->object().activeInHierarchy()) continue;
            items.push_back({sr, sr->object().position().z, i});
        }
    }
    // Sorting order first; within one order the farther object (larger z, the camera looks
    // along +z) is drawn first so that nearer ones cover it; then creation order.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        // Objects equal in both order and z keep their place from the gathered list, which is why
        // the sort has to be stable.
        if (a.sr->sortingOrder != b.sr->sortingOrder) return a.sr->sortingOrder < b.sr->sortingOrder;
        return a.z > b.z;
    });

    for (const Item& it : items) {
        SpriteRenderer& sr = *it.sr;
        const Pose2D pose(sr.object());
        // Seen edge-on or scaled to nothing, the object has no area and its axes give no reliable
        // angle.
        if (pose.sx < 1e-6f || pose.sy < 1e-6f) continue;
        const Color tint{sr.color.r, sr.color.g, sr.color.b, sr.alpha};
        const float hPx = sr.size.y * pose.sy * ppu;
        const float wPx = sr.size.x * pose.sx * ppu;
        const Vec2 centre = ToScreen(pose.Point(sr.offset));
        // Nothing to draw when even the picture's diagonal misses the view.
        const float reach = 0.5f * std::sqrt(wPx * wPx + hPx * hPx);
        // Half the diagonal covers the picture at any angle: 60 x 80 pixels reach 50 from the
        // centre. A strip is tested as a whole, not tile by tile.
        if (centre.x + reach < view.x || centre.x - reach > view.x + view.z || centre.y + reach < view.y ||
            centre.y - reach > view.y + view.w)
            continue;
        if (!sr.tileX) {
            // The Animator's spin turns only the drawn picture, not the object, and is not applied
            // to strips.
            const Animator* an = sr.object().GetComponent<Animator>();
            const float spin = an ? an->spinAngle() : 0.0f;
            I.Blit(sr.sprite, centre, wPx, hPx, pose.angleDeg + spin, pose.mirrored, tint);
            continue;
        }
        // A strip: the picture repeats along the object's x axis at its own aspect.
        const float tileW = sr.tileWidth > 0.0f ? sr.tileWidth : sr.size.y * I.Aspect(sr.sprite);
        // A tile width near 0 would keep the loop below from getting anywhere.
        if (tileW <= 1e-4f) continue;
        const float left = sr.offset.x - sr.size.x * 0.5f;
        const float tilePx = tileW * pose.sx * ppu;
        // A strip 5 wide with tiles 2 wide draws at 0, 2 and 4, the last with part 0.5. The small
        // tolerance stops rounding errors from adding a sliver of a tile at the end.
        for (float done = 0.0f; done < sr.size.x - 1e-4f; done += tileW) {
            const float part = std::min(1.0f, (sr.size.x - done) / tileW);
            // Centre of the piece actually shown. In the strip of 5 the last piece lies at -2.5 +
            // 4 + 0.5 = 2 and covers 1.5 to 2.5, ending exactly at the strip's edge.
            const Vec2 local{left + done + part * tileW * 0.5f, sr.offset.y};
            I.Blit(sr.sprite, ToScreen(pose.Point(local)), tilePx * part, hPx, pose.angleDeg, pose.mirrored, tint,
                   part, tilePx);
        }
    }

    if (debugView) {
        // Collider outlines: solid bodies green, trigger areas orange.
        for (Collider2D* c : world.FindComponents<Collider2D>()) {
            if (!c->object().activeInHierarchy()) continue;
            const Pose2D pose(c->object());
            const Color col = c->isTrigger ? Color{1.0f, 0.55f, 0.1f, 1.0f} : Color{0.2f, 0.9f, 0.3f, 1.0f};
            auto poly = [&](const std::vector<Vec2>& pts, bool closed) {
                // A closed shape has as many edges as points, the modulo joining the last to the
                // first; an open one has one fewer. Adding on the left side keeps the unsigned
                // count from wrapping when there are no points.
                for (std::size_t i = 0; i + 1 < pts.size() + (closed ? 1 : 0); ++i)
                    Line(ToScreen(pose.Point(pts[i] + c->offset)), ToScreen(pose.Point(pts[(i + 1) % pts.size()] + c->offset)),
                         col);
            };
            if (auto* b = dynamic_cast<BoxCollider2D*>(c)) {
                const Vec2 h = b->size * 0.5f;
                poly({{-h.x, -h.y}, {h.x, -h.y}, {h.x, h.y}, {-h.x, h.y}}, true);
            } else if (auto* ci = dynamic_cast<CircleCollider2D*>(c)) {
                std::vector<Vec2> pts;
                for (int i = 0; i < 24; ++i) {
                    const float a = static_cast<float>(i) / 24.0f * 6.2831853f;
                    // Points are in the object's own space and go through its transform, so a
                    // circle under uneven scale is outlined as an ellipse.
                    pts.push_back(Vec2(std::cos(a), std::sin(a)) * ci->radius);
                }
                poly(pts, true);
            } else if (auto* p = dynamic_cast<PolygonCollider2D*>(c)) {
                poly(p->points, true);
            } else if (auto* e = dynamic_cast<EdgeCollider2D*>(c)) {
                poly(e->points, false);
            }
        }
        // Collected anew each frame from active behaviours. Guides are flat and are placed at z 0.
        Guides guides;
        for (Behaviour* b : world.FindComponents<Behaviour>())
            if (b->object().activeInHierarchy()) b->OnDrawGuides(guides);
        for (const auto& l : guides.lines()) Line(ToScreen(Vec3(l.a, 0)), ToScreen(Vec3(l.b, 0)), l.color);
        for (const auto& c : guides.circles()) {
            const float rPx = c.radius * ppu;
            const Vec2 o = ToScreen(Vec3(c.centre, 0));
            for (int i = 0; i < 24; ++i) {
                const float a0 = static_cast<float>(i) / 24.0f * 6.2831853f, a1 = static_cast<float>(i + 1) / 24.0f * 6.2831853f;
                Line(o + Vec2(std::cos(a0), std::sin(a0)) * rPx, o + Vec2(std::cos(a1), std::sin(a1)) * rPx, c.color);
            }
        }
    }

    // The UI may draw over the whole output, including the bars beside the view.
    SDL_RenderSetClipRect(I.r, nullptr);

#ifdef RS_HAVE_UI
    DrawUI(world, *this);
#else
    // UI CALL SITE: the UI canvas (platform/UI.h, DrawUI(world, *this)) is drawn here, over the
    // world, as soon as that header exists.
#endif

    opt.screenWidth = savedW;
    opt.screenHeight = savedH;
    // Comes last, because the sizes drawn in this frame, by the UI too, are what must survive a
    // resize.
    I.Evict(resized);
}

void Renderer::Present() {
    // Off-screen frames stay in the surface and are fetched with ReadPixels. For a window, read
    // the pixels before this call, since SDL treats the back buffer as invalid afterwards.
    if (!impl_->surface) SDL_RenderPresent(impl_->r);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] read back and PNG

Image Renderer::ReadPixels() const {
    Image img;
    const glm::ivec2 size = impl_->OutputSize();
    img.width = size.x;
    img.height = size.y;
    // Widened to size_t before multiplying, so a large frame does not overflow int. Rows are
    // packed without padding, hence the pitch of width * 4 below.
    img.rgba.resize(static_cast<std::size_t>(size.x) * size.y * 4);
    if (SDL_RenderReadPixels(impl_->r, nullptr, SDL_PIXELFORMAT_RGBA32, img.rgba.data(), size.x * 4) != 0)
        Log::Error(std::string("renderer: cannot read the frame back: ") + SDL_GetError());
    return img;
}

bool Renderer::SavePng(const std::filesystem::path& file) const {
    Image img = ReadPixels();
    // The surface only borrows the pixels, so `img` must live until the surface is freed; freeing
    // it does not release them.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(img.rgba.data(), img.width, img.height, 32, img.width * 4,
                                                        SDL_PIXELFORMAT_RGBA32);
    if (!s) {
        Log::Error(std::string("renderer: cannot save ") + file.string() + ": " + SDL_GetError());
        return false;
    }
    const bool ok = IMG_SavePNG(s, file.string().c_str()) == 0;
    if (!ok) Log::Error("renderer: cannot save " + file.string() + ": " + IMG_GetError());
    SDL_FreeSurface(s);
    return ok;
}

} // namespace rs
