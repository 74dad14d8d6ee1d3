// Notifications reach the desktop's notification service over a real (private) D-Bus session,
// received by python-dbusmock's notification daemon: what the player would see is what the
// service got.

#include "engine/services/Notifications.h"

#include "engine/core/ContentDir.h"

#include "NotificationBus.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace rs::notify {
namespace {

using testing::NotificationServer;

#define SKIP_WITHOUT(server)                                                                                 \
    if (const std::string problem = (server).Problem(); !problem.empty()) GTEST_SKIP() << problem

// Channel is fixed to "update" here, yet the importance test sends such a note under other channel
// ids and expects their urgency, so it is the id given to SendNotification that counts there.
Notification Note(std::string title, std::string text, std::string icon = "app_icon_large") {
    Notification n;
    n.Title = std::move(title);
    n.Text = std::move(text);
    n.LargeIcon = std::move(icon);
    n.Channel = "update";
    n.FireTime = std::chrono::system_clock::now();
    return n;
}

// One text as sent and as the service must receive it. The name also becomes part of the test's
// name, so it must stay distinct once its punctuation is replaced.
struct TextCase {
    const char* name;
    std::string title, text;
    std::string expectedTitle, expectedBody;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter; without it
// a failure would print the struct's raw bytes.
void PrintTo(const TextCase& c, std::ostream* out) {
    *out << c.name;
}

// Titles pass unescaped and bodies are escaped once, without looking for entities already there: a
// sent "&amp;" arrives as "&amp;amp;" and so displays as typed. D-Bus strings must be valid UTF-8,
// so a stray byte such as 0xff becomes U+FFFD, the three bytes ef bf bd.
const TextCase kTexts[] = {
    {"plain", "New levels", "Ten more ropes to cut", "New levels", "Ten more ropes to cut"},
    // The body may be read as markup: what the sender wrote must show as written.
    {"markup in the body", "<b>Sale</b>", "Tom & <i>friends</i> &amp; \"you\"", "<b>Sale</b>",
     "Tom &amp; &lt;i&gt;friends&lt;/i&gt; &amp;amp; &quot;you&quot;"},
    {"unicode", "été 🏹", "ünï", "été 🏹", "ünï"},
    {"invalid UTF-8 replaced", "bad \xff title", "bad \xc0 body", "bad \xef\xbf\xbd title",
     "bad \xef\xbf\xbd body"},
    {"empty", "", "", "", ""},
};

class NotificationTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(NotificationTextTest, ServiceGetsTheTitleAndTheEscapedBody) {
    NotificationServer server;
    SKIP_WITHOUT(server);
    testing::LogCapture log;
    const TextCase& c = GetParam();
    RegisterChannel({"update", "Update", "Update notifications", 3});
    EXPECT_GT(SendNotification(Note(c.title, c.text), "update"), 0);
    const auto calls = server.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].summary, c.expectedTitle);
    EXPECT_EQ(calls[0].body, c.expectedBody);
    EXPECT_TRUE(log.Errors().empty()) << log.ErrorText();
}

INSTANTIATE_TEST_SUITE_P(Texts, NotificationTextTest, ::testing::ValuesIn(kTexts), [](const auto& info) {
    std::string name = info.param.name;
    // Test names may hold only letters, digits and underscores, so "invalid UTF-8 replaced"
    // becomes "invalid_UTF_8_replaced". The cast matters because isalnum is undefined for negative
    // char values.
    for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

TEST(NotificationTest, LargeIconIsTheGamesOwnPictureAndTheNotificationGoesWhenClicked) {
    NotificationServer server;
    SKIP_WITHOUT(server);
    RegisterChannel({"update", "Update", "Update notifications", 3});
    ASSERT_GT(SendNotification(Note("t", "b"), "update"), 0);
    ASSERT_GT(SendNotification(Note("t", "b", "no-such-picture"), "update"), 0);
    const auto calls = server.Calls();
    ASSERT_EQ(calls.size(), 2u);

    // The path is normalized because the hint is compared as text, where a leftover "a/../" would
    // differ.
    const std::string icon = (ContentDir() / "art" / "app_icon_large.svg").lexically_normal().string();
    ASSERT_TRUE(std::filesystem::is_regular_file(icon));
    ASSERT_TRUE(calls[0].hints.count("image-path")) << "hints carry the large icon";
    // Hints are compared in their printed variant form: strings carry single quotes and bytes read
    // like "byte 0x01".
    EXPECT_EQ(calls[0].hints.at("image-path"), "'" + icon + "'");
    EXPECT_EQ(calls[0].appName, "Ropeshot");
    EXPECT_TRUE(calls[0].actions.empty());
    EXPECT_EQ(calls[0].hints.at("urgency"), "byte 0x01"); // default importance: normal urgency
    EXPECT_EQ(calls[0].hints.at("resident"), "false");    // auto-cancel: gone once clicked
    EXPECT_EQ(calls[0].hints.at("x-ropeshot-channel"), "'update'");
    EXPECT_EQ(calls[0].hints.count("suppress-sound"), 0u);

    // A name with no picture is left for the desktop's icon theme.
    EXPECT_EQ(calls[1].hints.count("image-path"), 0u);
    EXPECT_EQ(calls[1].appIcon, "no-such-picture");
}

TEST(NotificationTest, ChannelImportanceBecomesTheUrgency) {
    NotificationServer server;
    SKIP_WITHOUT(server);
    // Five importances fold into three urgencies: 1 and 2 are low, 3 and 4 normal, 5 critical.
    // Only 1 and 2 also suppress the sound.
    const std::pair<int, const char*> cases[] = {
        {1, "byte 0x00"}, {2, "byte 0x00"}, {3, "byte 0x01"}, {4, "byte 0x01"}, {5, "byte 0x02"}};
    for (const auto& [importance, urgency] : cases) {
        // Each importance gets a channel id of its own, so no case depends on registering the same
        // channel again.
        const std::string id = "importance" + std::to_string(importance);
        RegisterChannel({id, id, "", importance});
        ASSERT_GT(SendNotification(Note("t", "b"), id), 0);
    }
    const auto calls = server.Calls();
    ASSERT_EQ(calls.size(), std::size(cases));
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].hints.at("urgency"), cases[i].second) << "importance " << cases[i].first;
        EXPECT_EQ(calls[i].hints.count("suppress-sound"), cases[i].first <= 2 ? 1u : 0u)
            << "importance " << cases[i].first;
    }
}

// With nothing serving notifications the game goes on: each post fails quietly after the first
// error line, and once the service is back and a post went through, a new outage is told again.
TEST(NotificationTest, WithoutAServiceOneErrorLineAndPlayGoesOn) {
    if (!testing::SessionBus::Available()) GTEST_SKIP() << "dbus-daemon or python3-dbusmock is not installed";
    // The bus itself must be up, so that the failures below come from the missing service and not
    // from a missing connection.
    ASSERT_TRUE(testing::SessionBus::Get().running());
    testing::LogCapture log;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(SendNotification(Note("t", "b"), "update"), 0);
    }
    ASSERT_EQ(log.Errors().size(), 1u) << log.ErrorText();
    EXPECT_NE(log.Errors()[0].find("notification service"), std::string::npos) << log.Errors()[0];
    {
        // The server lives only in this block; its end is the second outage.
        NotificationServer server;
        SKIP_WITHOUT(server);
        EXPECT_GT(SendNotification(Note("back", "again"), "update"), 0);
        EXPECT_EQ(server.Calls().size(), 1u);
    }
    // Two more failed posts add a single line, which brings the total to 2: the successful post in
    // between made the outage news again.
    EXPECT_EQ(SendNotification(Note("t", "b"), "update"), 0);
    EXPECT_EQ(SendNotification(Note("t", "b"), "update"), 0);
    EXPECT_EQ(log.Errors().size(), 2u) << log.ErrorText();
}

} // namespace
} // namespace rs::notify
