#pragma once
// The renderer: draws one frame of a World with SDL_Renderer (background and letterbox bars, the
// world's sprites as the frame composer in engine/draw/ lists them, the debug overlay, then the UI
// canvas). It is the DrawContext that the UI draws through.
//
// The same code serves the window (hardware or whatever SDL picks) and headless shots (SDL's
// software renderer into an off-screen surface, no display needed). SDL types stay inside
// engine/sdl/'s own files; this header only names the SDL renderer the window hands over.
//
// Sprites are SVG files rasterised at the pixel size they are drawn (PictureCache.h); text is set
// with DejaVu Sans and cached per (text, size) (TextCache.h). The debug overlay is
// DebugOverlay.cpp, the PNG writer Png.cpp.
#include "engine/core/Math.h"
#include "engine/draw/Draw.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct SDL_Renderer;

namespace rs {

class World;

/// An RGBA picture read back from the renderer. Row 0 is the top row of the screen.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba; // width * height * 4 bytes
    struct Pixel {
        std::uint8_t r = 0, g = 0, b = 0, a = 0;
    };
    /// The pixel at screen position (x, y) in pixels with y up, as the game counts them.
    Pixel AtYUp(int x, int y) const { return At(x, height - 1 - y); }
    Pixel At(int x, int yDown) const {
        const std::size_t i = (static_cast<std::size_t>(yDown) * width + x) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
    }
};

/// What the renderer did, for tests, the benchmark and the debug view.
struct RenderStats {
    /// SVG rasterisations since the renderer was made (a cache miss each).
    std::int64_t rasterisations = 0;
    /// Sprites drawn in the last frame (world and UI; each tile of a tiled sprite counts).
    int spritesDrawn = 0;
    /// Pictures (sprites at one size bucket) held in the cache now.
    int cachedPictures = 0;
    int cachedTexts = 0;
    /// Pixel size of the last rasterisation, for tests of resizing.
    int lastRasterWidth = 0;
    int lastRasterHeight = 0;
};

class Renderer : public DrawContext {
  public:
    /// Draws into an off-screen surface of this size with SDL's software renderer.
    static std::unique_ptr<Renderer> CreateOffscreen(int width, int height);
    /// Draws through a renderer the window owns (not taken over: the window destroys it).
    static std::unique_ptr<Renderer> ForSdlRenderer(SDL_Renderer* renderer);
    ~Renderer() override;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    /// The whole frame. The world's camera is given the output size while drawing, and its own
    /// screen size back afterwards, so a shot of any size never changes the simulation.
    void DrawFrame(World& world);
    /// The frame, unless it would show exactly what the last frame drawn by this call showed
    /// (the same sprites, tiles and UI at the same size): then nothing is drawn and false is
    /// returned, and the picture on screen stays as it is. For a paused game, whose picture
    /// changes only when the player does something. DrawFrame in between forgets the last
    /// picture, as does the debug view, which is always drawn.
    bool DrawFrameIfChanged(World& world);
    /// Show the frame (window renderers; nothing for off-screen ones).
    void Present();

    /// Debug view: debugOnly sprites, collider outlines and behaviours' guides.
    bool debugView = false;
    /// Shortcuts that save the software renderer work without changing the picture: a large
    /// picture is kept in pieces, so its clear parts are never copied and its fully opaque
    /// parts are copied without blending, and a frame whose first picture covers it opaquely
    /// is not cleared first. Off (set before the first frame) only to compare against.
    bool shortcuts = true;
    /// The first frame draws large pictures that are not in the art cache from a raster of half
    /// their size, and the next frame draws them again at full size (see PictureCache::quick):
    /// the first frame of a start comes sooner, at the price of a softer backdrop for one frame.
    bool quickFirstFrame = false;

    /// Keep rasterised pictures in `dir` between runs and read them from there instead of
    /// rasterising their SVGs again (see ArtCache). An empty `dir` keeps them in memory for this
    /// run only.
    void UseArtCache(const std::filesystem::path& dir);

    /// Off-screen renderers only: a new surface of this size, as when a window is resized.
    void ResizeOffscreen(int width, int height);
    /// The output's current pixel contents.
    Image ReadPixels() const;
    /// Writes the output as a PNG; false (and a log line) on failure.
    bool SavePng(const std::filesystem::path& file) const;
    const RenderStats& stats() const;

    // ---- DrawContext ----
    glm::ivec2 screenSize() const override;
    void Sprite(const std::string& art, glm::vec4 rect, float angleDeg = 0.0f, bool flipX = false,
                Color tint = {}) override;
    void FillRect(glm::vec4 rect, Color color) override;
    /// Clips with SDL's clip rectangle, on whole pixels.
    bool SetClip(std::optional<glm::vec4> rect) override;
    void Text(const std::string& text, glm::vec4 rect, float pixelHeight, Color color,
              TextAlign align = TextAlign::Center) override;
    void PrepareSprite(const std::string& art, glm::vec4 rect) override;
    void PrepareText(const std::string& text, glm::vec4 rect, float pixelHeight, Color color) override;
    /// A line in screen pixels (y up), for the debug overlays.
    void Line(Vec2 a, Vec2 b, Color color);

    struct Impl;

  private:
    explicit Renderer(std::unique_ptr<Impl> impl);
    bool Draw(World& world, bool onlyIfChanged);
    std::unique_ptr<Impl> impl_;
};

/// Rounds a wanted raster size up to its cache bucket: steps of about 1/16 of the size, so a
/// sprite that grows by a pixel reuses its picture while one drawn twice as big is redrawn sharp.
int RasterBucket(int pixels);

} // namespace rs
