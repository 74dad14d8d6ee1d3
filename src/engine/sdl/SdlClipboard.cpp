/*
 * Routes the game's clipboard through SDL by installing two small wrappers, one to set and one to
 * get.
 */
#include "engine/sdl/SdlClipboard.h"

#include "engine/services/Clipboard.h"

#include <SDL.h>

namespace rs {

namespace {

void SetText(const std::string& text) {
    SDL_SetClipboardText(text.c_str());
}

std::string GetText() {
    char* text = SDL_GetClipboardText();
    std::string out = text ? text : "";
    // SDL allocated this buffer, so it is freed after copying.
    SDL_free(text);
    return out;
}

} // namespace

void InstallSdlClipboard() {
    clipboard::Install(&SetText, &GetText);
}

} // namespace rs
