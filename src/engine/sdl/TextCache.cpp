/*
 * Turns text into SDL textures and keeps them for later frames. Get looks a text up by its key,
 * and on a miss renders it with a font from Font; it stamps the entry with the frame, which Evict
 * later compares. Failures are stored as null, so they are not tried again on each draw. Textures
 * have to be dropped before their renderer goes.
 */
#include "engine/sdl/TextCache.h"

#include "engine/core/Log.h"
#include "engine/sdl/Fonts.h"

namespace rs {

namespace {

bool EnsureTtf() {
    // The static's initialiser runs once, so a failed start is logged once and not retried.
    static bool ok = [] {
        if (TTF_WasInit() || TTF_Init() == 0) return true;
        Log::Error(std::string("renderer: text is off, SDL_ttf failed to start: ") + TTF_GetError());
        return false;
    }();
    return ok;
}
} // namespace

TextCache::~TextCache() {
    DropTextures();
    for (auto& [k, f] : fonts_)
        if (f) TTF_CloseFont(f);
}

TTF_Font* TextCache::Font(bool bold, int px) {
    auto key = std::make_pair(bold, px);
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
    const std::string file = GameFontFile(bold);
    TTF_Font* f = EnsureTtf() && !file.empty() ? TTF_OpenFont(file.c_str(), px) : nullptr;
    // A missing font was reported when it was looked for.
    if (!f && !file.empty() && !reported_) {
        reported_ = true;
        Log::Error("renderer: cannot open " + file + ": " + TTF_GetError());
    }
    fonts_[key] = f;
    return f;
}

TextCache::Picture* TextCache::Get(SDL_Renderer* r, const std::string& text, int px, SDL_Color colour,
                                   std::int64_t frame) {
    const bool bold = px >= kBoldFromPixels;
    std::string& key = key_;
    key.assign(std::to_string(px));
    key += '|';
    // Alpha is left out, as the text is rendered opaque. Red "Play" at 24 pixels has the key
    // 24|16711680|Play.
    key += std::to_string(colour.r << 16 | colour.g << 8 | colour.b);
    key += '|';
    key += text;
    auto it = texts_.find(key);
    if (it == texts_.end()) {
        Picture t;
        if (TTF_Font* f = Font(bold, px)) {
            if (SDL_Surface* s =
                    TTF_RenderUTF8_Blended(f, text.c_str(), SDL_Color{colour.r, colour.g, colour.b, 255})) {
                t.tex = SDL_CreateTextureFromSurface(r, s);
                t.w = s->w;
                t.h = s->h;
                SDL_FreeSurface(s);
                if (t.tex) SDL_SetTextureBlendMode(t.tex, SDL_BLENDMODE_BLEND);
            }
        }
        it = texts_.emplace(key, t).first;
    }
    it->second.lastUsed = frame;
    // The pointer survives later insertions, but not the entry's removal by Evict or DropTextures.
    return it->second.tex ? &it->second : nullptr;
}

void TextCache::Evict(std::int64_t frame) {
    if (texts_.size() <= 256) return;
    for (auto it = texts_.begin(); it != texts_.end();) {
        // At frame 1000 a text last used in frame 879 goes and one from 880 stays.
        if (it->second.lastUsed < frame - 120) {
            SDL_DestroyTexture(it->second.tex);
            it = texts_.erase(it);
        } else {
            ++it;
        }
    }
}

void TextCache::DropTextures() {
    for (auto& [k, t] : texts_)
        SDL_DestroyTexture(t.tex);
    texts_.clear();
}

} // namespace rs
