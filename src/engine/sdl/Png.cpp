// A frame written as a PNG file, with every write error reported.
#include "engine/core/Log.h"
#include "engine/sdl/Renderer.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace rs {

bool Renderer::SavePng(const std::filesystem::path& file) const {
    Image img = ReadPixels();
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(img.rgba.data(), img.width, img.height, 32,
                                                        img.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!s) {
        Log::Error(std::string("renderer: cannot save ") + file.string() + ": " + SDL_GetError());
        return false;
    }
    // The file is ours to open and close: SDL's own file writer ignores a write that fails when
    // the file is closed, so a full disk would leave a broken picture and report success.
    std::FILE* f = std::fopen(file.string().c_str(), "wb");
    if (!f) {
        Log::Error("renderer: cannot save " + file.string() + ": " + std::strerror(errno));
        SDL_FreeSurface(s);
        return false;
    }
    SDL_RWops* rw = SDL_RWFromFP(f, SDL_FALSE);
    const bool encoded = rw && IMG_SavePNG_RW(s, rw, 1) == 0;
    const std::string encodeError = encoded ? "" : IMG_GetError();
    SDL_FreeSurface(s);
    const bool flushed = std::fflush(f) == 0 && !std::ferror(f);
    const int writeErrno = errno;
    const bool closed = std::fclose(f) == 0;
    if (!encoded) {
        Log::Error("renderer: cannot save " + file.string() + ": " + encodeError);
        return false;
    }
    if (!flushed || !closed) {
        Log::Error("renderer: cannot save " + file.string() + ": " +
                   std::strerror(flushed ? errno : writeErrno));
        return false;
    }
    return true;
}

} // namespace rs
