// The push client against a real mosquitto broker on a loopback port: messages on the topic reach
// the handlers, bad ones are dropped with a line that does not repeat them, the install keeps one
// registration token that no log line shows, and the client finds a restarted broker again.

#include "engine/services/PushClient.h"

#include "MqttBroker.h"
#include "support/ChildProcess.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/Wait.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <future>
#include <thread>

namespace rs::push {
namespace {

using testing::LogCapture;
using testing::MosquittoBroker;
using testing::WaitFor;

// The tests write push.json into the data directory, have CheckNow check it, then start the shared
// client, whose handlers fill a Heard from the network thread. StartClient keeps that order and
// waits for the subscription, since a message published before it could be missed. Delivery is
// asynchronous, so results are awaited with WaitFor. TearDown shuts the client down, and the next
// test begins with a new one and its own settings.
constexpr const char* kTopic = "ropeshot/test/push";

// Goes ahead of the broker object in a test body, so that a machine without the programs skips the
// test instead of failing it.
#define SKIP_WITHOUT_BROKER()                                                                                \
    if (!MosquittoBroker::Available())                                                                       \
    GTEST_SKIP() << "the mosquitto broker (mosquitto, mosquitto_pub) is not installed"

// Turns the asynchronous check into a blocking call. The callback uses the local promise by
// reference, which holds because get() does not return until the callback has set the value.
DependencyStatus CheckNow() {
    std::promise<DependencyStatus> done;
    CheckAndFixDependenciesAsync()->ContinueWith([&](DependencyStatus s) { done.set_value(s); });
    return done.get_future().get();
}

// What the handlers heard, filled on the network thread.
struct Heard {
    // Guards both vectors: the network thread appends while the test thread polls the counts.
    std::mutex mutex;
    std::vector<std::string> tokens;
    std::vector<Message> messages;

    void Subscribe(Client& client) {
        client.AddTokenReceived([this](const std::string& token) {
            std::lock_guard lock(mutex);
            tokens.push_back(token);
        });
        client.AddMessageReceived([this](const Message& m) {
            std::lock_guard lock(mutex);
            messages.push_back(m);
        });
    }
    std::size_t MessageCount() {
        std::lock_guard lock(mutex);
        return messages.size();
    }
    std::size_t TokenCount() {
        std::lock_guard lock(mutex);
        return tokens.size();
    }
};

class PushClientTest : public ::testing::Test {
  protected:
    // Runs even when an ASSERT ended the test body early, so a client does not leak into the next
    // test.
    void TearDown() override { Client::Shutdown(); }

    // Checks the settings, starts the client and waits for its subscription.
    Client& StartClient(Heard& heard, std::uint64_t subscriptions = 1) {
        EXPECT_EQ(StatusName(CheckNow()), "Available") << log.ErrorText();
        Client& client = Client::DefaultInstance();
        heard.Subscribe(client);
        // Subscriptions is a running count, hence the comparison with >=. EXPECT is used because
        // ASSERT cannot appear in a function that returns a value.
        EXPECT_TRUE(
            WaitFor([&] { return client.Subscriptions() >= subscriptions; }, std::chrono::seconds(15)))
            << log.ErrorText();
        return client;
    }

    LogCapture log;
    testing::ScopedDataDir data;
};

TEST_F(PushClientTest, MessagesReachTheHandlersAndBadOnesAreDroppedWithALine) {
    SKIP_WITHOUT_BROKER();
    MosquittoBroker broker;
    testing::WriteFile(data / "push.json", broker.Settings(kTopic));
    Heard heard;
    StartClient(heard);

    ASSERT_EQ(
        broker.Publish(kTopic, R"({"notification":{"title":"New levels","body":"Ten more"},"opened":false})"),
        0);
    ASSERT_EQ(broker.Publish(kTopic, "not JSON at all SECRET-WORD"), 0);
    // The title alone is as long as the limit, so the JSON around it pushes the payload over.
    ASSERT_EQ(
        broker.Publish(kTopic, R"({"notification":{"title":")" + std::string(kMaxPayloadBytes, 'x') + "\"}}"),
        0);
    // Well-formed JSON with a wrong type: "opened" is a string where a boolean belongs, and the
    // whole message is dropped.
    ASSERT_EQ(broker.Publish(kTopic, R"({"notification":{"title":"SECRET-WORD"},"opened":"yes"})"), 0);
    ASSERT_EQ(broker.Publish("ropeshot/test/other", R"({"notification":{"title":"not ours"}})"), 0);
    // Sent last as a marker: once it has arrived, the messages before it have been dealt with.
    ASSERT_EQ(broker.Publish(kTopic, R"({"notification":{"title":"Back","body":"again"},"opened":true})"), 0);

    ASSERT_TRUE(WaitFor([&] { return heard.MessageCount() >= 2; })) << log.ErrorText();
    // Messages keep their order; the broker has nothing more in flight once the last one is here.
    std::lock_guard lock(heard.mutex);
    ASSERT_EQ(heard.messages.size(), 2u);
    ASSERT_TRUE(heard.messages[0].Notification_);
    EXPECT_EQ(heard.messages[0].Notification_->Title, "New levels");
    EXPECT_EQ(heard.messages[0].Notification_->Body, "Ten more");
    EXPECT_FALSE(heard.messages[0].NotificationOpened);
    EXPECT_TRUE(heard.messages[1].NotificationOpened);

    const auto errors = log.Errors();
    // The three lines are for the text that is not JSON, the oversized payload and the wrong type.
    // The message on the other topic leaves no line, because the client did not subscribe to it.
    ASSERT_EQ(testing::CountLines(errors, "dropped a message"), 3u) << log.ErrorText();
    EXPECT_EQ(testing::CountLines(errors, "limit"), 1u) << log.ErrorText();
    EXPECT_EQ(testing::CountLines(log.All(), "SECRET-WORD"), 0u) << "a payload is never logged";
}

TEST_F(PushClientTest, TheInstallKeepsOnePrivateTokenThatNoLineShows) {
    SKIP_WITHOUT_BROKER();
    MosquittoBroker broker;
    testing::WriteFile(data / "push.json", broker.Settings(kTopic));
    std::string first;
    {
        Heard heard;
        StartClient(heard);
        ASSERT_TRUE(WaitFor([&] { return heard.TokenCount() == 1; }));
        first = heard.tokens[0];
        // Shut down inside the block, while the Heard that the handlers point to is still alive.
        Client::Shutdown();
    }
    EXPECT_EQ(first.size(), 32u);
    EXPECT_EQ(testing::ReadFile(data / "push_token"), first + "\n");
    struct stat info {};
    ASSERT_EQ(::stat((data / "push_token").c_str(), &info), 0);
    // Owner may read and write; group and others get nothing.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Sent while the game is closed: the broker keeps it for this install's session.
    ASSERT_EQ(broker.Publish(kTopic, R"({"notification":{"title":"While away","body":"b"}})"), 0);

    Heard again;
    StartClient(again);
    // Waits for both at once, because the token and the stored message may come in either order.
    ASSERT_TRUE(WaitFor([&] { return again.TokenCount() == 1 && again.MessageCount() == 1; }))
        << log.ErrorText();
    EXPECT_EQ(again.tokens[0], first) << "the token belongs to the install, not to the run";
    EXPECT_EQ(again.messages[0].Notification_->Title, "While away");

    // A handler added after the token came gets it at once.
    std::string late;
    Client::DefaultInstance().AddTokenReceived([&](const std::string& token) { late = token; });
    // Checked without WaitFor: the handler must have run before AddTokenReceived returned.
    EXPECT_EQ(late, first);

    EXPECT_EQ(testing::CountLines(log.All(), first), 0u) << "the token is never logged";
    EXPECT_TRUE(log.Errors().empty()) << log.ErrorText();
}

TEST_F(PushClientTest, ARestartedBrokerIsFoundAgainAndTheTopicSubscribedAgain) {
    SKIP_WITHOUT_BROKER();
    MosquittoBroker broker;
    testing::WriteFile(data / "push.json", broker.Settings(kTopic));
    Heard heard;
    Client& client = StartClient(heard);

    broker.Stop();
    // The settings are not rewritten, so the broker has to come back on the same port for the
    // client to find it.
    ASSERT_TRUE(broker.Start());
    // The first connection counted 1 and the reconnect makes it 2. Publishing waits for that, so
    // the message does not fall into the gap.
    ASSERT_TRUE(WaitFor([&] { return client.Subscriptions() >= 2; })) << log.ErrorText();
    ASSERT_EQ(broker.Publish(kTopic, R"({"notification":{"title":"after the restart"}})"), 0);
    ASSERT_TRUE(WaitFor([&] { return heard.MessageCount() == 1; }));
    // Attempts to reconnect may fail several times during the outage, but the loss itself is told
    // once.
    EXPECT_EQ(testing::CountLines(log.Errors(), "lost the connection"), 1u) << log.ErrorText();
}

TEST_F(PushClientTest, CredentialsFromTheSettingsAreUsedAndNeverLogged) {
    SKIP_WITHOUT_BROKER();
    if (testing::FindProgram("mosquitto_passwd").empty()) GTEST_SKIP() << "mosquitto_passwd is not installed";
    MosquittoBroker broker(std::map<std::string, std::string>{{"player", "hunter2-right"}});
    testing::WriteFile(
        data / "push.json",
        broker.Settings(kTopic,
                        R"(,"username":"player","password":"hunter2-right","client_id":"ropeshot-test")"));
    ::chmod((data / "push.json").c_str(), 0644);
    Heard heard;
    StartClient(heard);
    struct stat info {};
    ASSERT_EQ(::stat((data / "push.json").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 077, 0u) << "a file holding a password is kept private";
    ASSERT_EQ(broker.Publish(kTopic, R"({"notification":{"title":"t"}})", "player", "hunter2-right"), 0);
    ASSERT_TRUE(WaitFor([&] { return heard.MessageCount() == 1; }));
    EXPECT_NE(broker.BrokerLog().find("ropeshot-test"), std::string::npos)
        << "the client id of the settings is used";
    Client::Shutdown();

    // A wrong password: the broker refuses, the game says so once and goes on.
    testing::WriteFile(data / "push.json",
                       broker.Settings(kTopic, R"(,"username":"player","password":"hunter2-wrong")"));
    EXPECT_EQ(StatusName(CheckNow()), "Available");
    Client::DefaultInstance();
    ASSERT_TRUE(WaitFor([&] { return testing::CountLines(log.Errors(), "refused the connection") == 1; }))
        << log.ErrorText();
    EXPECT_EQ(testing::CountLines(log.All(), "hunter2"), 0u) << log.ErrorText();
    // Both settings send the password without TLS: the player is told once a run.
    EXPECT_EQ(testing::CountLines(log.Errors(), "gives a password but no \"tls\""), 1u) << log.ErrorText();
}

/// This process's threads: the client's network thread is one of them while it runs.
std::size_t ThreadCount() {
    std::error_code ec;
    std::size_t n = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++n;
    return n;
}

TEST_F(PushClientTest, NoBrokerListeningIsToldOnceAndShutdownEndsTheNetworkThread) {
    const int port = testing::FreeLocalPort(); // nothing listens there
    testing::WriteFile(data / "push.json",
                       R"({"host":"127.0.0.1","topic":"t","port":)" + std::to_string(port) + "}");
    const std::size_t before = ThreadCount();
    EXPECT_EQ(StatusName(CheckNow()), "Available") << "the settings are fine; the broker may come later";
    Client& client = Client::DefaultInstance();
    EXPECT_GT(ThreadCount(), before) << "the client talks to the broker on a thread of its own";
    std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // at least one retry
    EXPECT_EQ(client.Subscriptions(), 0u);
    EXPECT_LE(log.Errors().size(), 1u) << log.ErrorText();
    // Shutdown returns with the broker still unreachable, and the retrying thread is gone.
    Client::Shutdown();
    EXPECT_TRUE(WaitFor([&] { return ThreadCount() == before; }))
        << ThreadCount() << " threads, " << before << " before the client started";
}

TEST_F(PushClientTest, AClientShutDownWhileTheBrokerWasAwayHearsNothingOnceItIsBack) {
    SKIP_WITHOUT_BROKER();
    MosquittoBroker broker;
    broker.Stop(); // the port the settings name has no broker yet
    testing::WriteFile(data / "push.json", broker.Settings(kTopic));
    EXPECT_EQ(StatusName(CheckNow()), "Available");
    Heard before;
    before.Subscribe(Client::DefaultInstance());
    Client::Shutdown();

    // The broker comes back and a client of a later start hears a message; the one shut down
    // neither reconnected nor kept its handlers.
    ASSERT_TRUE(broker.Start());
    Heard after;
    StartClient(after);
    ASSERT_EQ(broker.Publish(kTopic, R"({"notification":{"title":"back"}})"), 0);
    ASSERT_TRUE(WaitFor([&] { return after.MessageCount() == 1; })) << log.ErrorText();
    EXPECT_EQ(before.MessageCount(), 0u);
    EXPECT_EQ(before.TokenCount(), 0u);
    EXPECT_EQ(testing::CountLines({broker.BrokerLog()}, "New client connected"), 1u) << broker.BrokerLog();
}

} // namespace
} // namespace rs::push
