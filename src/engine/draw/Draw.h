#pragma once
// What drawing code may ask of the renderer. The SDL renderer implements it; the UI and the
// world's sprites draw through it, so no drawing code outside the renderer sees SDL.
// Rectangles are screen pixels with y up: x, y of the bottom-left corner, width, height.
#include "engine/core/Math.h"

#include <optional>
#include <string>

namespace rs {

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
};

enum class TextAlign { Left, Center, Right };

class DrawContext {
  public:
    virtual ~DrawContext() = default;
    /// Screen size in pixels.
    virtual glm::ivec2 screenSize() const = 0;
    /// An SVG under content/ ("art/bow"), rasterised at the drawn size, turned by `angleDeg`
    /// (counter-clockwise) about the rectangle's centre, mirrored along x when `flipX`.
    virtual void Sprite(const std::string& art, glm::vec4 rect, float angleDeg = 0.0f, bool flipX = false,
                        Color tint = {}) = 0;
    virtual void FillRect(glm::vec4 rect, Color color) = 0;
    /// One line of text fitted into `rect`; `pixelHeight` is the font size.
    virtual void Text(const std::string& text, glm::vec4 rect, float pixelHeight, Color color,
                      TextAlign align = TextAlign::Center) = 0;
    /// Limits later drawing to `rect` (screen pixels, y up), or lifts the limit (nullopt).
    /// Returns false when the renderer cannot clip; the UI then leaves out what would stick out.
    virtual bool SetClip(std::optional<glm::vec4> rect) {
        (void)rect;
        return false;
    }
    /// Gets a picture or a text ready to be drawn so at once later, drawing nothing now (a
    /// renderer makes it; others need do nothing).
    virtual void PrepareSprite(const std::string& art, glm::vec4 rect) {
        (void)art;
        (void)rect;
    }
    virtual void PrepareText(const std::string& text, glm::vec4 rect, float pixelHeight, Color color) {
        (void)text;
        (void)rect;
        (void)pixelHeight;
        (void)color;
    }
};

} // namespace rs
