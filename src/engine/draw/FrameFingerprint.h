#pragma once
// A summary of everything a frame shows, so that a frame equal to the one on screen need not be
// drawn again: a paused level, whose world stands still under its dialog, then costs the play
// loop next to nothing until the player does something. Two frames with the same fingerprint
// draw the same pixels; any change to a sprite, a tile, a text, a colour or the UI's drawing
// calls changes it.
#include "engine/core/Math.h"
#include "engine/draw/Draw.h"

#include <cstdint>
#include <string>

namespace rs {

struct ComposedFrame;
class World;

/// Sums up bytes, numbers and strings into 64 bits (FNV-1a).
class Fingerprint {
  public:
    void Bytes(const void* data, std::size_t n);
    void Number(float v) { Bytes(&v, sizeof v); }
    void Number(int v) { Bytes(&v, sizeof v); }
    void Text(const std::string& s) {
        Number(static_cast<int>(s.size()));
        Bytes(s.data(), s.size());
    }
    std::uint64_t value() const { return h_; }

  private:
    std::uint64_t h_ = 1469598103934665603ull;
};

/// Adds the world's composed part of a frame: the view, the background and every copy drawn.
void AddComposedFrame(Fingerprint& fp, const ComposedFrame& frame);

/// A DrawContext that draws nothing and sums up every call the UI makes through it instead.
class FingerprintContext : public DrawContext {
  public:
    FingerprintContext(Fingerprint& fp, glm::ivec2 size) : fp_(fp), size_(size) {}
    glm::ivec2 screenSize() const override { return size_; }
    void Sprite(const std::string& art, glm::vec4 rect, float angleDeg, bool flipX, Color tint) override;
    void FillRect(glm::vec4 rect, Color color) override;
    void Text(const std::string& text, glm::vec4 rect, float pixelHeight, Color color,
              TextAlign align) override;
    /// Clips as a renderer that can clip does, so that the UI takes the same path.
    bool SetClip(std::optional<glm::vec4> rect) override;

  private:
    void Rect(glm::vec4 r);
    void Tint(Color c);
    Fingerprint& fp_;
    glm::ivec2 size_;
};

} // namespace rs
