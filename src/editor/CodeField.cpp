/*
 * Carries share codes between the game and the page through two optional hooks and one string on
 * the page's Module object; built for anything else, InPage answers false and the other calls do
 * nothing.
 */
#include "editor/CodeField.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace rs::editor::codefield {

#ifdef __EMSCRIPTEN__

bool InPage() {
    return true;
}

void Show(const std::string& code) {
    EM_ASM(
        {
            if (Module.ropeshotShowCode) Module.ropeshotShowCode(UTF8ToString($0));
        },
        code.c_str());
}

void Ask() {
    EM_ASM({
        if (Module.ropeshotAskCode) Module.ropeshotAskCode();
    });
}

std::optional<std::string> TakePasted() {
    // The page keeps what was handed over until the game takes it; asked once a frame.
    const int size = EM_ASM_INT({
        var c = Module.ropeshotPastedCode;
        return typeof c == 'string' ? lengthBytesUTF8(c) + 1 : 0;
    });
    // The size counts the closing zero, so 0 means nothing was handed over, while an empty paste
    // gives 1 and comes back as an empty string.
    if (size <= 0) return std::nullopt;
    std::string code(static_cast<std::size_t>(size), '\0');
    EM_ASM(
        {
            stringToUTF8(Module.ropeshotPastedCode, $0, $1);
            Module.ropeshotPastedCode = null;
        },
        code.data(), size);
    code.resize(static_cast<std::size_t>(size - 1));
    return code;
}

#else

bool InPage() {
    return false;
}
void Show(const std::string&) {}
void Ask() {}
std::optional<std::string> TakePasted() {
    return std::nullopt;
}

#endif

} // namespace rs::editor::codefield
