#include "engine/sdl/SdlClipboard.h"

#include "engine/services/Clipboard.h"

#include <SDL.h>

#ifdef __EMSCRIPTEN__
#include <cstdlib>
#include <emscripten.h>
#endif

namespace rs {

namespace {

#ifdef __EMSCRIPTEN__
// A page may not read the system's clipboard without asking, and not at all from inside a frame:
// it shows a text field instead, the code in it to copy, or empty to paste one into.
EM_JS(void, ShowCodeInPage, (const char* text),
      { window.prompt("The code of the level: copy it", UTF8ToString(text)); });
EM_JS(char*, AskCodeInPage, (), {
    var text = window.prompt("Paste the code of a level", "") || "";
    var size = lengthBytesUTF8(text) + 1;
    var out = _malloc(size);
    stringToUTF8(text, out, size);
    return out;
});

void SetText(const std::string& text) {
    ShowCodeInPage(text.c_str());
}

std::string GetText() {
    char* text = AskCodeInPage();
    std::string out = text ? text : "";
    std::free(text);
    return out;
}
#else
void SetText(const std::string& text) {
    SDL_SetClipboardText(text.c_str());
}

std::string GetText() {
    char* text = SDL_GetClipboardText();
    std::string out = text ? text : "";
    SDL_free(text);
    return out;
}
#endif

} // namespace

void InstallSdlClipboard() {
    clipboard::Install(&SetText, &GetText);
}

} // namespace rs
