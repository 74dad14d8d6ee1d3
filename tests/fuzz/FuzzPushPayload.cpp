// Push payloads arrive from the network: the parser must turn any bytes into a message or a
// reason, and a message it accepts must be safe to hand to the notification service (valid
// UTF-8 text, within the size limit).
#include "engine/services/PushClient.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool ValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t len = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xe0) == 0xc0) {
            len = 2;
            cp = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            len = 3;
            cp = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xc0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3f);
        }
        const bool overlong =
            (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
        if (overlong || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
        i += len;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view payload(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto message = rs::push::ParsePayload(payload, &error);
    if (!message) {
        // A refusal always says why.
        if (error.empty()) std::abort();
        return 0;
    }
    if (size > rs::push::kMaxPayloadBytes) std::abort();
    if (message->Notification_) {
        if (!ValidUtf8(message->Notification_->Title) || !ValidUtf8(message->Notification_->Body))
            std::abort();
    }
    for (const auto& [key, value] : message->Data)
        if (!ValidUtf8(key) || !ValidUtf8(value)) std::abort();
    return 0;
}
