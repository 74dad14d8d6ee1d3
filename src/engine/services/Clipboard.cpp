/*
 * Routes copy and paste through two installed function pointers, each falling back on its own to
 * one in-process string when null.
 */
#include "engine/services/Clipboard.h"

namespace rs::clipboard {

namespace {
Setter setter = nullptr;
Getter getter = nullptr;
// Built on first use, so even a static initialiser elsewhere can already copy text.
std::string& Own() {
    static std::string text;
    return text;
}
} // namespace

void Install(Setter set, Getter get) {
    setter = set;
    getter = get;
}

void Set(const std::string& text) {
    if (setter)
        setter(text);
    else
        Own() = text;
}

std::string Get() {
    return getter ? getter() : Own();
}

} // namespace rs::clipboard
