#pragma once
// What the push files share and nothing else needs: the UTF-8 check that payloads and the
// settings file's client id go through, where a parse error stands, and the one start of the
// MQTT library.
#include <cstddef>
#include <string>
#include <string_view>

namespace rs::push {

/// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. Returns the offset of
/// the first bad byte, or npos.
std::size_t FindInvalidUtf8(std::string_view text);

/// "line L, column C" of a byte offset, for parse errors that must not echo the text.
std::string Position(std::string_view text, std::size_t byte);

#ifndef __EMSCRIPTEN__
/// Starts libmosquitto once for the whole program; false when it cannot start.
bool LibraryStarted();
#endif

} // namespace rs::push
