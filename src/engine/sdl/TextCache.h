#pragma once
// Text set with DejaVu Sans into textures, cached per (text, size, colour). Text from 22 pixels
// up is set in bold: headings and buttons read better that way.
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>

namespace rs {

/// Sizes (pixels) from which text is set in bold.
inline constexpr int kBoldFromPixels = 22;

class TextCache {
  public:
    struct Picture {
        SDL_Texture* tex = nullptr;
        int w = 0, h = 0;
        std::int64_t lastUsed = 0;
    };

    TextCache() = default;
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;
    ~TextCache();

    /// `text` set at `px` pixels in one colour, made with `r` the first time; null when it
    /// cannot be set. Rendered in its own colour rather than tinted when drawn: a tinted copy
    /// takes the software renderer's slow per-pixel path. `frame` marks it as used.
    Picture* Get(SDL_Renderer* r, const std::string& text, int px, SDL_Color colour, std::int64_t frame);
    /// Drops texts not drawn for a while once the cache grows large.
    void Evict(std::int64_t frame);
    /// Drops every texture (they belong to a renderer that is going); the fonts stay.
    void DropTextures();
    int size() const { return static_cast<int>(texts_.size()); }

  private:
    TTF_Font* Font(bool bold, int px);

    std::unordered_map<std::string, Picture> texts_;
    std::map<std::pair<bool, int>, TTF_Font*> fonts_;
    std::string key_; // reused for cache keys: no allocation per text drawn
    bool reported_ = false;
};

} // namespace rs
