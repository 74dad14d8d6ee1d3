#pragma once
// What the push files share and nothing else needs: the UTF-8 check that payloads and the
// settings file's client id go through, where a parse error stands, the topic filter's rules,
// where the settings are and the one start of the MQTT library.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace rs::push {

/// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. Returns the offset of
/// the first bad byte, or npos.
std::size_t FindInvalidUtf8(std::string_view text);

/// "line L, column C" of a byte offset, for parse errors that must not echo the text.
std::string Position(std::string_view text, std::size_t byte);

/// MQTT's rules for a subscription's topic filter: not empty, at most 65535 bytes of UTF-8
/// without NUL, '+' only as a whole level, '#' only as the whole last level.
bool ValidTopicFilter(std::string_view filter);

/// Where the push settings are read: push.json in the data directory; in a page, the copy of the
/// site's settings that the page fetched before the game started (never saved with the player's
/// data).
std::filesystem::path SettingsFile();

/// The broker's WebSocket address in a page: ws://host:port/mqtt, or wss:// with "tls".
struct Settings;
std::string WebSocketUrl(const Settings& settings);

#ifndef __EMSCRIPTEN__
/// Starts libmosquitto once for the whole program; false when it cannot start.
bool LibraryStarted();
#endif

} // namespace rs::push
