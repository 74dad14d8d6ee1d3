// Push payloads: one message's JSON read and checked before anything of it is shown.
#include "engine/services/PushClient.h"

#include "engine/services/PushShared.h"

#include <nlohmann/json.hpp>

#include <string>

namespace rs::push {

// Returns the offset of the lead byte of the first malformed sequence, or npos when the whole text
// is valid. For the bytes 61 C3 28 it returns 1: C3 needs a continuation byte and 28 is below
// 0x80.
std::size_t FindInvalidUtf8(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            // These four limits on the second byte shut out forms that a plain 80 to BF check
            // would let through: overlong encodings after E0 and F0, surrogates (U+D800 to U+DFFF)
            // after ED, and values above U+10FFFF after F4.
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        } else {
            return i;
        }
        // This must come before the continuation bytes are read, since a sequence cut off by the
        // end of the text would otherwise be read past it.
        if (i + length > n) {
            return i;
        }
        if (s[i + 1] < low || s[i + 1] > high) {
            return i;
        }
        for (std::size_t k = 2; k < length; ++k) {
            if (s[i + k] < 0x80 || s[i + k] > 0xBF) {
                return i;
            }
        }
        i += length;
    }
    return std::string_view::npos;
}

// Turns a zero-based offset into a one-based line and column. Columns count bytes, so a two-byte
// character advances the column by two. An offset past the end gives the position just after the
// text.
std::string Position(std::string_view text, std::size_t byte) {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

namespace {

using nlohmann::json;

constexpr int kMaxNesting = 32;

// Deepest nesting of arrays and objects outside strings; stops counting past the limit.
int NestingDepth(std::string_view text) {
    int depth = 0, deepest = 0;
    // Brackets inside strings must not count, and an escaped quote must not end the string: in
    // ["\"["] the depth stays 1.
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            deepest = std::max(deepest, ++depth);
            if (deepest > kMaxNesting) {
                return deepest;
            }
        } else if (c == '}' || c == ']') {
            // Stray closing brackets can take the depth below zero and so understate it, but
            // json::parse rejects such text at the first of them.
            --depth;
        }
    }
    return deepest;
}

// An absent or null field counts as success and leaves `out` as it was; false means only that the
// field has the wrong type.
bool ReadText(const json& object, const char* field, std::string& out) {
    const auto it = object.find(field);
    if (it == object.end() || it->is_null()) {
        return true;
    }
    if (!it->is_string()) {
        return false;
    }
    out = it->get<std::string>();
    return true;
}

} // namespace

std::optional<Message> ParsePayload(std::string_view payload, std::string* error) {
    auto fail = [&](std::string why) -> std::optional<Message> {
        if (error) {
            *error = std::move(why);
        }
        return std::nullopt;
    };
    // The size comes first because it bounds the work of the scans below. The nesting check has to
    // precede json::parse, so that deeply nested input never reaches the parser.
    if (payload.size() > kMaxPayloadBytes) {
        return fail("message of " + std::to_string(payload.size()) + " bytes is over the " +
                    std::to_string(kMaxPayloadBytes) + "-byte limit");
    }
    if (const std::size_t bad = FindInvalidUtf8(payload); bad != std::string_view::npos) {
        return fail("message is not valid UTF-8 (byte " + std::to_string(bad) + ")");
    }
    if (NestingDepth(payload) > kMaxNesting) {
        return fail("message nests deeper than " + std::to_string(kMaxNesting) + " levels");
    }
    json document;
    try {
        document = json::parse(payload);
    } catch (const json::parse_error& e) {
        // The parser counts bytes from one, while Position takes an offset from zero: an error at
        // byte 5 of a single line becomes offset 4 and is reported as column 5. Zero is kept as it
        // is to avoid wrapping around.
        return fail("message is not valid JSON (" + Position(payload, e.byte ? e.byte - 1 : 0) + ")");
    } catch (const json::exception&) {
        // A number too large for a double (1e400) is reported as out of range, not as a parse error.
        return fail("message is not valid JSON (a number is out of range)");
    }
    if (!document.is_object()) {
        return fail("message is not a JSON object");
    }
    Message message;
    if (const auto it = document.find("opened"); it != document.end() && !it->is_null()) {
        if (!it->is_boolean()) {
            return fail("\"opened\" must be true or false");
        }
        message.NotificationOpened = it->get<bool>();
    }
    // An empty object still sets Notification_, with empty title and body; only an absent or null
    // field leaves it unset.
    if (const auto it = document.find("notification"); it != document.end() && !it->is_null()) {
        if (!it->is_object()) {
            return fail("\"notification\" must be an object");
        }
        Notification notification;
        if (!ReadText(*it, "title", notification.Title)) {
            return fail("\"notification.title\" must be text");
        }
        if (!ReadText(*it, "body", notification.Body)) {
            return fail("\"notification.body\" must be text");
        }
        message.Notification_ = std::move(notification);
    }
    if (const auto it = document.find("data"); it != document.end() && !it->is_null()) {
        if (!it->is_object()) {
            return fail("\"data\" must be an object");
        }
        for (const auto& [key, value] : it->items()) {
            // One value of another type, even a number or null, rejects the whole message, so
            // handlers never see partial data.
            if (!value.is_string()) {
                return fail("every value in \"data\" must be text");
            }
            message.Data.emplace(key, value.get<std::string>());
        }
    }
    return message;
}

} // namespace rs::push
