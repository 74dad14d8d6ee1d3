// Push messages in the running game: the messages template in a startup scene, stepped in
// simulation mode, a real mosquitto broker publishing, and python-dbusmock's notification daemon
// on a private D-Bus session receiving what the player would see.

#include "messages/FireNotification.h"
#include "messages/NotificationManager.h"

#include "engine/core/Content.h"
#include "engine/core/World.h"
#include "engine/services/Notifications.h"

#include "../engine/services/MqttBroker.h"
#include "../engine/services/NotificationBus.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <set>

namespace rs {
namespace {

using testing::CountLines;
using testing::WaitFor;

// Checks how pushed messages travel from a broker through the scene's components to the desktop,
// judging by captured log lines and recorded notification calls. The broker tests share one order:
// write push.json, load a scene, step once, wait for the token line and a live subscription, then
// publish. The push client is shared by the whole process, so the fixture shuts it down after each
// test. The parameterised cases at the end reuse the fixture without a broker, to cover startup
// with missing or unusable settings.
constexpr const char* kTopic = "ropeshot/test/messages";

class MessagesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        world.scenes().AddScene("Startup", Json::parse(R"({"objects":[
        {"template":"templates/services/messages"},
        {"name":"LoadingBar"}]})"));
        // A later scene that brings its own copy of the manager along.
        world.scenes().AddScene("MainMenu", Json::parse(R"({"objects":[
        {"template":"templates/services/messages"},
        {"name":"Title"}]})"));
        // Holds the receiving component with no manager beside it, for the test that expects no
        // notification.
        world.scenes().AddScene("PushOnly", Json::parse(R"({"objects":[
        {"name":"Push","components":[{"type":"FireNotification"}]}]})"));
    }
    // Runs before the fixture's members are destroyed, so the client stops while the world, the
    // data directory and the log capture still exist.
    void TearDown() override { push::Client::Shutdown(); }

    // Counts matching lines since the test began, not since the last call: a second foreground
    // message is awaited with a count of 2.
    bool WaitForLine(const std::string& line, std::size_t count = 1) {
        return WaitFor([&] { return CountLines(log.All(), line) >= count; }, std::chrono::seconds(15));
    }

    // Declared first and so destroyed last: lines logged while the world and the data directory go
    // away still have a capture to land in.
    testing::LogCapture log;
    testing::ScopedDataDir data;
    World world;
};

TEST_F(MessagesTest, ForegroundMessageBecomesANotificationAndTheManagerOutlivesSceneLoads) {
    if (!testing::MosquittoBroker::Available()) GTEST_SKIP() << "the mosquitto broker is not installed";
    testing::NotificationServer server;
    if (!server.Problem().empty()) GTEST_SKIP() << server.Problem();
    testing::MosquittoBroker broker;
    // Must be in place before the scene loads; without the file the dependency check ends in
    // UnavailableMissing, as the setup cases below show.
    testing::WriteFile(data / "push.json", broker.Settings(kTopic));

    world.LoadSceneNow("Startup");
    world.Step(1);
    NotificationManager* manager = NotificationManager::Instance.get();
    ASSERT_NE(manager, nullptr);
    Object* messages = &manager->object();
    ASSERT_TRUE(WaitForLine("Received Registration Token: ")) << log.ErrorText();
    // The token line alone does not prove a subscription. An MQTT broker passes an ordinary
    // message to the clients subscribed at that moment, so publishing earlier could lose it.
    ASSERT_TRUE(WaitFor([] { return push::Client::DefaultInstance().Subscriptions() >= 1; }));

    ASSERT_EQ(
        broker.Publish(kTopic,
                       R"({"notification":{"title":"New levels","body":"Saws & <bears>"},"opened":false})"),
        0);
    ASSERT_TRUE(WaitFor([&] { return server.Calls().size() == 1; })) << log.ErrorText();
    ASSERT_TRUE(WaitForLine("Updated in Foreground"));
    auto calls = server.Calls();
    EXPECT_EQ(calls[0].summary, "New levels");
    // Notification bodies may be read as markup, so "&" and "<bears>" have to arrive escaped to be
    // shown literally.
    EXPECT_EQ(calls[0].body, "Saws &amp; &lt;bears&gt;");
    // Hints are compared in GVariant text form, which is why strings carry inner quotes and the
    // urgency, 1 for normal, is spelled as a byte.
    EXPECT_EQ(calls[0].hints.at("x-ropeshot-channel"), "'update'");
    EXPECT_EQ(calls[0].hints.at("x-ropeshot-channel-name"), "'Update'");
    EXPECT_EQ(calls[0].hints.at("urgency"), "byte 0x01");
    EXPECT_EQ(calls[0].hints.at("resident"), "false");
    EXPECT_NE(calls[0].hints.at("image-path").find("/art/app_icon_large.svg"), std::string::npos);

    // Opened from a system notification while the game was away: noted, not shown again.
    ASSERT_EQ(broker.Publish(kTopic, R"({"notification":{"title":"Old news","body":"b"},"opened":true})"), 0);
    ASSERT_TRUE(WaitForLine("Updated in Background"));

    // The manager survives the load; the copy that came with the new scene removes itself.
    world.LoadScene("MainMenu");
    world.Step(2);
    EXPECT_EQ(world.activeSceneName(), "MainMenu");
    EXPECT_NE(world.FindObject("Title"), nullptr);
    EXPECT_EQ(world.FindObject("LoadingBar"), nullptr);
    // The same pointer as before the load, so the first manager stayed rather than being replaced
    // by an equal one.
    EXPECT_EQ(NotificationManager::Instance.get(), manager);
    EXPECT_TRUE(messages->alive());
    EXPECT_EQ(world.FindComponents<NotificationManager>().size(), 1u);
    EXPECT_EQ(world.FindComponents<FireNotification>().size(), 1u);

    // Still handled once after the load: the copy did not subscribe a second time.
    ASSERT_EQ(broker.Publish(kTopic, R"({"notification":{"title":"Still here","body":"b"}})"), 0);
    // The payload has no "opened" field and still counts as a foreground message.
    ASSERT_TRUE(WaitForLine("Updated in Foreground", 2));
    world.Step(1);
    calls = server.Calls();
    // Also settles the "Old news" message: had it been shown, there would be three calls.
    ASSERT_EQ(calls.size(), 2u) << "one notification for the foreground message after the load";
    EXPECT_EQ(calls[1].summary, "Still here");

    const auto lines = log.All();
    EXPECT_EQ(CountLines(lines, "Received Registration Token: "), 1u);
    EXPECT_EQ(CountLines(lines, "Updated in Foreground"), 2u);
    EXPECT_EQ(CountLines(lines, "Updated in Background"), 1u);
    const std::string token = testing::ReadFile(data / "push_token");
    // An empty token would turn the search below into one for an empty string, which says nothing
    // about a leak.
    ASSERT_FALSE(token.empty());
    EXPECT_EQ(CountLines(lines, token.substr(0, 32)), 0u) << "the token is never logged";
    EXPECT_TRUE(log.Errors().empty()) << log.ErrorText();
}

// A flood of messages must not become a flood on the desktop: the first few of a minute are
// shown, and the rest are counted in one notification that is updated in place.
TEST_F(MessagesTest, AFloodOfMessagesShowsAFewAndCountsTheRestInOne) {
    if (!testing::MosquittoBroker::Available()) GTEST_SKIP() << "the mosquitto broker is not installed";
    testing::NotificationServer server;
    if (!server.Problem().empty()) GTEST_SKIP() << server.Problem();
    testing::MosquittoBroker broker;
    testing::WriteFile(data / "push.json", broker.Settings(kTopic));
    world.LoadSceneNow("Startup");
    world.Step(1);
    ASSERT_TRUE(WaitForLine("Received Registration Token: ")) << log.ErrorText();
    ASSERT_TRUE(WaitFor([] { return push::Client::DefaultInstance().Subscriptions() >= 1; }));

    constexpr int kMessages = 300;
    std::vector<std::string> payloads;
    for (int i = 1; i <= kMessages; ++i)
        payloads.push_back(R"({"notification":{"title":"News )" + std::to_string(i) + R"(","body":"b"}})");
    ASSERT_EQ(broker.PublishEach(kTopic, payloads), 0);
    ASSERT_TRUE(WaitForLine("Updated in Foreground", kMessages)) << log.ErrorText();
    // With a limit of 10, 300 messages leave 290 held back. Waiting for that final number matters
    // because the summary lags behind the log lines.
    const std::string last = std::to_string(kMessages - notify::kMaxPerMinute) + " more notifications";
    ASSERT_TRUE(WaitFor([&] {
        const auto calls = server.Calls();
        return !calls.empty() && calls.back().body.find(last) != std::string::npos;
    })) << "the summary ends with the count of every message held back";

    const auto calls = server.Calls();
    // Guards the index of the first summary, which sits right after the individually shown
    // messages.
    ASSERT_GT(calls.size(), std::size_t(notify::kMaxPerMinute));
    for (int i = 0; i < notify::kMaxPerMinute; ++i) {
        // Titles count from 1, so calls[0] must be "News 1"; this checks the order as well. A
        // replaced id of 0 asks for a new notification.
        EXPECT_EQ(calls[i].summary, "News " + std::to_string(i + 1));
        EXPECT_EQ(calls[i].replacesId, 0u);
    }
    const auto& first = calls[notify::kMaxPerMinute];
    EXPECT_EQ(first.summary, "Update");
    EXPECT_EQ(first.replacesId, 0u) << "the summary is one new notification";
    // The trailing space rules out the plural "1 more notifications".
    EXPECT_NE(first.body.find("1 more notification "), std::string::npos) << first.body;
    std::set<unsigned> replaced;
    for (std::size_t i = notify::kMaxPerMinute + 1; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].summary, "Update");
        replaced.insert(calls[i].replacesId);
    }
    // A size of 1 needs at least one update and the same id in all of them.
    EXPECT_EQ(replaced.size(), 1u) << "every later update replaces the one summary";
    EXPECT_FALSE(replaced.count(0u));
    // Updated at most once a second, not once a message.
    EXPECT_LT(calls.size(), std::size_t(notify::kMaxPerMinute + 15)) << calls.size();
    EXPECT_EQ(CountLines(log.All(), "more than 10 a minute"), 1u);
    EXPECT_TRUE(log.Errors().empty()) << log.ErrorText();
}

TEST_F(MessagesTest, WithoutAManagerAForegroundMessageIsNotPosted) {
    if (!testing::MosquittoBroker::Available()) GTEST_SKIP() << "the mosquitto broker is not installed";
    testing::NotificationServer server;
    if (!server.Problem().empty()) GTEST_SKIP() << server.Problem();
    testing::MosquittoBroker broker;
    testing::WriteFile(data / "push.json", broker.Settings(kTopic));
    world.LoadSceneNow("PushOnly");
    world.Step(1);
    ASSERT_TRUE(WaitForLine("Received Registration Token: ")) << log.ErrorText();
    ASSERT_TRUE(WaitFor([] { return push::Client::DefaultInstance().Subscriptions() >= 1; }));
    ASSERT_EQ(broker.Publish(kTopic, R"({"notification":{"title":"t","body":"b"}})"), 0);
    ASSERT_EQ(broker.Publish(kTopic, R"({"data":{"kind":"update"}})"), 0); // no notification part
    // Both lines must appear first, so an empty call list cannot just mean that the messages had
    // not arrived.
    ASSERT_TRUE(WaitForLine("Updated in Foreground", 2));
    EXPECT_TRUE(server.Calls().empty());
    EXPECT_TRUE(log.Errors().empty()) << log.ErrorText();
}

struct SetupCase {
    const char* name;
    const char* settings; // push.json, or nullptr for none
    const char* line;
};

// GoogleTest finds this overload by argument type and prints the case name instead of the struct's
// raw bytes.
void PrintTo(const SetupCase& c, std::ostream* out) {
    *out << c.name;
}

// The second text is well-formed JSON with just a host, so it exercises incomplete settings, not a
// syntax error.
const SetupCase kSetups[] = {
    {"no settings", nullptr, "Could not resolve all Quorvex dependencies: UnavailableMissing"},
    {"broken settings", R"({"host":"127.0.0.1"})",
     "Could not resolve all Quorvex dependencies: UnavailableInvalid"},
};

// Adds the parameter through WithParamInterface because MessagesTest already derives from Test;
// TestWithParam would bring in a second Test base.
class MessagesSetupTest : public MessagesTest, public ::testing::WithParamInterface<SetupCase> {};

// Without usable settings the dependency check fails: the line names the status, nothing is
// subscribed, and the game runs on.
TEST_P(MessagesSetupTest, FailedDependencyCheckIsOneErrorLineAndPlayGoesOn) {
    if (GetParam().settings) testing::WriteFile(data / "push.json", GetParam().settings);
    world.LoadSceneNow("Startup");
    world.Step(1);
    ASSERT_TRUE(WaitForLine(GetParam().line)) << log.ErrorText();
    // Extra steps give a repeated check the chance to log again; the count below must stay at one.
    world.Step(30);
    EXPECT_EQ(CountLines(log.Errors(), "Could not resolve all Quorvex dependencies: "), 1u)
        << log.ErrorText();
    EXPECT_EQ(CountLines(log.All(), "Received Registration Token"), 0u);
    EXPECT_FALSE(std::filesystem::exists(data / "push_token")) << "the client was never set up";
    EXPECT_NE(NotificationManager::Instance.get(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Settings, MessagesSetupTest, ::testing::ValuesIn(kSetups), [](const auto& info) {
    std::string name = info.param.name;
    // Test names may not contain spaces, so "no settings" becomes "no_settings". The cast matters
    // because isalnum is undefined for negative char values.
    for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

} // namespace
} // namespace rs
