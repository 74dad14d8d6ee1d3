// push.json decides whether push messages run at all. The dependency check must tell a missing
// file from a broken one, name the broken field, and never echo the password.

#include "engine/services/PushClient.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <thread>

#include <gtest/gtest.h>

#include <future>

namespace rs::push {
namespace {

// Runs settings texts through the dependency check and LoadSettings, then tests the task type that
// hands over the check's result. The rows of kCases feed one parameterised test, which writes a
// row's text as push.json and compares the resulting status and log line with what the row
// expects. CheckNow turns the asynchronous check into a plain call: the continuation fills a
// promise and the caller blocks on its future, so the promise captured by reference outlives the
// wait for the status.
DependencyStatus CheckNow() {
    std::promise<DependencyStatus> done;
    CheckAndFixDependenciesAsync()->ContinueWith([&](DependencyStatus s) { done.set_value(s); });
    return done.get_future().get();
}

struct SettingsCase {
    const char* name;
    const char* json; // nullptr: no file
    DependencyStatus status;
    const char* reason = ""; // a word the log line must contain
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SettingsCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const SettingsCase& c, std::ostream* out) {
    *out << c.name;
}

// A failing row breaks one thing, so that its reason word points at that field. Rows with a
// password in quotes use the same word, which lets the test search the log line for it. The names
// also become test names, so they must stay distinct after punctuation and spaces turn into
// underscores.
const SettingsCase kCases[] = {
    {"no file", nullptr, DependencyStatus::UnavailableMissing, "not found"},
    {"minimal", R"({"host":"127.0.0.1","topic":"ropeshot/push"})", DependencyStatus::Available},
    {"everything", R"({"host":"broker.example","port":8884,"topic":"ropeshot/#","username":"player",
       "password":"hunter2-secret","keepalive":60,"tls":{"ca_file":"ca.pem","cert_file":"me.pem",
       "key_file":"me.key","insecure":false}})",
     DependencyStatus::Available},
    {"not JSON", R"({"host":"h","password":"hunter2-secret" "topic":"t"})",
     DependencyStatus::UnavailableInvalid, "line 1"},
    {"not an object", R"(["host"])", DependencyStatus::UnavailableInvalid, "object"},
    {"no host", R"({"topic":"t"})", DependencyStatus::UnavailableInvalid, "host"},
    {"empty topic", R"({"host":"h","topic":""})", DependencyStatus::UnavailableInvalid, "topic"},
    {"bad topic filter", R"({"host":"h","topic":"a/#/b"})", DependencyStatus::UnavailableInvalid, "topic"},
    {"plus inside a level", R"({"host":"h","topic":"a/b+/c"})", DependencyStatus::UnavailableInvalid,
     "topic"},
    {"hash inside a level", R"({"host":"h","topic":"a/b#"})", DependencyStatus::UnavailableInvalid, "topic"},
    {"NUL in the topic", R"({"host":"h","topic":"a\u0000b"})", DependencyStatus::UnavailableInvalid, "topic"},
    {"wildcards as whole levels", R"({"host":"h","topic":"+/ropeshot/+/#"})", DependencyStatus::Available},
    {"port as text", R"({"host":"h","topic":"t","port":"1883"})", DependencyStatus::UnavailableInvalid,
     "port"},
    {"port too big", R"({"host":"h","topic":"t","port":70000})", DependencyStatus::UnavailableInvalid,
     "port"},
    {"keepalive too short", R"({"host":"h","topic":"t","keepalive":1})", DependencyStatus::UnavailableInvalid,
     "keepalive"},
    {"misspelt field", R"({"host":"h","topic":"t","pasword":"hunter2-secret"})",
     DependencyStatus::UnavailableInvalid, "pasword"},
    {"password without user", R"({"host":"h","topic":"t","password":"hunter2-secret"})",
     DependencyStatus::UnavailableInvalid, "username"},
    {"password a number", R"({"host":"h","topic":"t","username":"u","password":12345})",
     DependencyStatus::UnavailableInvalid, "password"},
    {"missing CA file", R"({"host":"h","topic":"t","tls":{"ca_file":"absent.pem"}})",
     DependencyStatus::UnavailableInvalid, "absent.pem"},
    {"certificate without key", R"({"host":"h","topic":"t","tls":{"ca_file":"ca.pem","cert_file":"me.pem"}})",
     DependencyStatus::UnavailableInvalid, "key_file"},
    {"insecure as text", R"({"host":"h","topic":"t","tls":{"ca_file":"ca.pem","insecure":"no"}})",
     DependencyStatus::UnavailableInvalid, "insecure"},
};

class PushSettingsTest : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(PushSettingsTest, DependencyCheckReportsTheStatusAndTheField) {
    const SettingsCase& c = GetParam();
    testing::LogCapture log;
    testing::ScopedDataDir data;
    // Present for every row, so a row that names them can fail only for the fault it is about;
    // "absent.pem" is deliberately not in the list. The "everything" row expects Available with
    // this text inside, so the check must not depend on real certificates.
    for (const char* name : {"ca.pem", "me.pem", "me.key"}) {
        testing::WriteFile(data / name, "not checked here");
    }
    if (c.json) {
        testing::WriteFile(data / "push.json", c.json);
    }
    // Compared by name so that a failure prints readable words.
    EXPECT_EQ(StatusName(CheckNow()), StatusName(c.status));
    const auto lines = log.All();
    // A good file may still log ordinary lines; only errors are ruled out. The checks below are
    // for rejected rows.
    if (c.status == DependencyStatus::Available) {
        EXPECT_TRUE(log.Errors().empty()) << log.ErrorText();
        return;
    }
    // Exactly one line of any level, and fatal if not, because the checks below index lines[0].
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find((data / "push.json").string()), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
    // The common start of the password is enough to catch a line that shows only part of it.
    EXPECT_EQ(lines[0].find("hunter2"), std::string::npos) << lines[0];
}

// GoogleTest accepts only letters, digits and underscores here, so "port too big" becomes
// "port_too_big". The cast is needed because isalnum is undefined for negative char values.
INSTANTIATE_TEST_SUITE_P(Files, PushSettingsTest, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

TEST(PushSettingsDefaultsTest, TlsDefaultsToPort8883AndReadsFilesBesideTheSettings) {
    testing::TempDir dir;
    testing::WriteFile(dir / "ca.pem", "x");
    testing::WriteFile(dir / "push.json", R"({"host":"h","topic":"t","tls":{"ca_file":"ca.pem"}})");
    DependencyStatus status{};
    std::string error;
    const auto settings = LoadSettings(dir / "push.json", &status, &error);
    ASSERT_TRUE(settings) << error;
    // The file names no port, so the presence of "tls" alone picks 8883; the second file below,
    // without it, gets 1883.
    EXPECT_EQ(settings->Port, 8883);
    EXPECT_EQ(settings->Keepalive, 30);
    ASSERT_TRUE(settings->Tls);
    // A relative name is resolved against the directory of push.json, not the working directory.
    EXPECT_EQ(settings->Tls->CaFile, dir / "ca.pem");
    EXPECT_FALSE(settings->Tls->Insecure);

    testing::WriteFile(dir / "push.json", R"({"host":"h","topic":"t"})");
    EXPECT_EQ(LoadSettings(dir / "push.json", &status, &error)->Port, 1883);
}

TEST(PushTaskTest, ContinuationAddedAfterCompletionRunsAtOnceOnTheCaller) {
    Task task;
    task.Complete(DependencyStatus::UnavailableOther);
    task.Complete(DependencyStatus::Available); // ignored: a task completes once
    // Empty until the continuation runs, so a callback that never came cannot pass for a status.
    std::optional<DependencyStatus> seen;
    std::thread::id where;
    task.ContinueWith([&](DependencyStatus s) {
        seen = s;
        where = std::this_thread::get_id();
    });
    // Read without waiting: the continuation must already have run inside ContinueWith. The first
    // status stands, since the second Complete changed nothing.
    EXPECT_EQ(seen, DependencyStatus::UnavailableOther);
    EXPECT_EQ(where, std::this_thread::get_id());
}

// The settings tests compare statuses through these names, so two statuses sharing one name would
// hide a wrong result there.
TEST(PushTaskTest, StatusNamesAreTheEnumeratorNames) {
    EXPECT_EQ(StatusName(DependencyStatus::Available), "Available");
    EXPECT_EQ(StatusName(DependencyStatus::UnavailableMissing), "UnavailableMissing");
    EXPECT_EQ(StatusName(DependencyStatus::UnavailableUpdaterequired), "UnavailableUpdaterequired");
}

} // namespace
} // namespace rs::push
