// Push payloads come from outside the game: whatever arrives, the parser returns a message or a
// reason, never crashes, and never repeats the payload in its reason.

#include "engine/services/PushClient.h"

#include <gtest/gtest.h>

namespace rs::push {
namespace {

// Feeds a table of push payloads to ParsePayload and checks what comes back. A PayloadCase row
// holds the input and either the expected message fields or a word the error text must contain;
// `valid` picks which half of the row counts. The parameterised test takes one row, builds the
// payload if the row gives a body size, then follows the rejected or the accepted branch. Rejected
// rows also have their reason searched for a marker word planted in several payloads, so an error
// that quotes its input fails.
struct PayloadCase {
    const char* name;
    std::string payload;
    bool valid;
    // For valid payloads:
    bool opened = false;
    std::optional<Notification> notification = std::nullopt;
    std::map<std::string, std::string> data = {};
    // For invalid ones, a word the reason must contain:
    const char* reason = "";
    // When set, the payload is a notification with a body of this many bytes (built when run).
    std::size_t bodyBytes = 0;
};

// gtest prints a failing parameter through this; without it the struct would be shown as raw
// bytes.
void PrintTo(const PayloadCase& c, std::ostream* out) {
    *out << c.name;
}

std::string BigBody(std::size_t bytes) {
    return R"({"notification":{"title":"t","body":")" + std::string(bytes, 'x') + R"("}})";
}
// The wrapper around an empty body is 40 bytes, so a body of kMaxPayloadBytes - 40 lands exactly
// on the limit and one byte more goes over. This must stay above kCases, whose rows read it:
// globals in one file are initialised in the order they are defined.
const std::size_t kLargestBody = kMaxPayloadBytes - BigBody(0).size();

const PayloadCase kCases[] = {
    {"foreground", R"({"notification":{"title":"New levels","body":"Ten more ropes to cut"},"opened":false})",
     true, false, Notification{"New levels", "Ten more ropes to cut"}},
    {"opened", R"({"notification":{"title":"Back again","body":"b"},"opened":true})", true, true,
     Notification{"Back again", "b"}},
    {"data only",
     R"({"data":{"level":"12","kind":"update"}})",
     true,
     false,
     std::nullopt,
     {{"level", "12"}, {"kind", "update"}}},
    {"empty object", "{}", true},
    {"null notification", R"({"notification":null})", true},
    {"title only", R"({"notification":{"title":"Only a title"}})", true, false,
     Notification{"Only a title", ""}},
    {"markup kept verbatim",
     R"({"notification":{"title":"<b>Sale</b>","body":"Tom & <i>friends</i> &amp;"}})", true, false,
     Notification{"<b>Sale</b>", "Tom & <i>friends</i> &amp;"}},
    {"unicode escapes", R"({"notification":{"title":"\u00e9t\u00e9 \ud83c\udff9","body":""}})", true, false,
     Notification{"été 🏹", ""}},
    {"unknown fields ignored", R"({"notification":{"title":"t","body":"b","sound":"x"},"priority":9})", true,
     false, Notification{"t", "b"}},
    {"largest allowed",
     "",
     true,
     false,
     Notification{"t", std::string(kLargestBody, 'x')},
     {},
     "",
     kLargestBody},

    {"not JSON", "Hello there SECRET-WORD", false, false, std::nullopt, {}, "JSON"},
    {"cut short", R"({"notification":{"title":"SECRET-WORD")", false, false, std::nullopt, {}, "JSON"},
    {"empty", "", false, false, std::nullopt, {}, "JSON"},
    {"array", R"([{"notification":{}}])", false, false, std::nullopt, {}, "object"},
    {"string", R"("SECRET-WORD")", false, false, std::nullopt, {}, "object"},
    {"one byte over", "", false, false, std::nullopt, {}, "limit", kLargestBody + 1},
    {"10 MB", "", false, false, std::nullopt, {}, "limit", 10 * 1024 * 1024},
    {"invalid UTF-8 byte",
     "{\"notification\":{\"title\":\"\xff\"}}",
     false,
     false,
     std::nullopt,
     {},
     "UTF-8"},
    {"overlong slash",
     "{\"notification\":{\"title\":\"\xc0\xaf\"}}",
     false,
     false,
     std::nullopt,
     {},
     "UTF-8"},
    {"lone surrogate",
     "{\"notification\":{\"title\":\"\xed\xa0\x80\"}}",
     false,
     false,
     std::nullopt,
     {},
     "UTF-8"},
    {"truncated sequence",
     "{\"notification\":{\"title\":\"\xe2\x82\"}}",
     false,
     false,
     std::nullopt,
     {},
     "UTF-8"},
    {"deep nesting",
     std::string(100000, '[') + std::string(100000, ']'),
     false,
     false,
     std::nullopt,
     {},
     "limit"},
    {"nesting past the depth",
     std::string(40, '[') + std::string(40, ']'),
     false,
     false,
     std::nullopt,
     {},
     "deeper"},
    {"opened as text", R"({"opened":"yes"})", false, false, std::nullopt, {}, "opened"},
    {"title a number", R"({"notification":{"title":5}})", false, false, std::nullopt, {}, "title"},
    {"body an object",
     R"({"notification":{"title":"t","body":{"SECRET-WORD":1}}})",
     false,
     false,
     std::nullopt,
     {},
     "body"},
    {"notification a list", R"({"notification":["t","b"]})", false, false, std::nullopt, {}, "notification"},
    {"data value a number", R"({"data":{"SECRET-WORD":12}})", false, false, std::nullopt, {}, "data"},
};

class PushPayloadTest : public ::testing::TestWithParam<PayloadCase> {};

TEST_P(PushPayloadTest, ParsesOrGivesAReasonWithoutQuotingThePayload) {
    const PayloadCase& c = GetParam();
    std::string error;
    // Oversized payloads are built here from a byte count, so the table need not hold a 10 MB
    // string; a count of 0 means the row's own payload is used.
    const auto message = ParsePayload(c.bodyBytes ? BigBody(c.bodyBytes) : c.payload, &error);
    if (!c.valid) {
        ASSERT_FALSE(message.has_value());
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(error.find("SECRET-WORD"), std::string::npos) << error;
        // The length cap catches quoting that the marker misses: the 10 MB payload is filler with
        // no marker in it.
        EXPECT_LT(error.size(), 200u);
        return;
    }
    ASSERT_TRUE(message.has_value()) << error;
    EXPECT_EQ(message->NotificationOpened, c.opened);
    // Stops the test when just one side has a notification, since the lines below dereference
    // both.
    ASSERT_EQ(message->Notification_.has_value(), c.notification.has_value());
    if (c.notification) {
        EXPECT_EQ(message->Notification_->Title, c.notification->Title);
        // EXPECT_TRUE prints no operands on failure, so a mismatch in the "largest allowed" row
        // does not dump two bodies of almost the full limit.
        EXPECT_TRUE(message->Notification_->Body == c.notification->Body);
    }
    EXPECT_EQ(message->Data, c.data);
}

INSTANTIATE_TEST_SUITE_P(Payloads, PushPayloadTest, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name = info.param.name;
    // gtest takes only letters, digits and underscores in a parameter name, and names must still
    // differ after the replacement: "10 MB" becomes "10_MB".
    for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

} // namespace
} // namespace rs::push
