// Analytics events reach analytics.jsonl as one JSON object a line, in the order they were logged,
// with text and integer parameters kept apart.

#include "engine/services/Analytics.h"

#include "engine/services/Paths.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>

namespace rs {
namespace {

// Logs events through the static Analytics interface, then reads the file back from disk and
// parses it line by line. Logging, flushing and reading happen in that order in each test, because
// Flush is what guarantees that the lines are there to read. The data directory is process-wide
// state, so each test points it at a temporary folder first. The four tests cover value types,
// ordering between threads, a change of directory between events, and a file that cannot be
// opened.
std::vector<nlohmann::json> ReadEvents(const std::filesystem::path& file) {
    std::vector<nlohmann::json> events;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        events.push_back(nlohmann::json::parse(line)); // throws, and fails the test, on a bad line
    }
    return events;
}

TEST(AnalyticsTest, EventsAreWrittenInOrderWithTypedParameters) {
    testing::ScopedDataDir data;
    std::vector<std::string> observed;
    const int id = Analytics::AddObserver(
        [&](std::string_view name, const std::vector<AnalyticsParam>&) { observed.emplace_back(name); });

    Analytics::LogEvent(Analytics::EventLevelUp, {{Analytics::ParameterLevelName, std::string("Level281")}});
    Analytics::LogEvent("ReLoading_Level",
                        {{"CurrentLevel", std::string("Level12")}, {"GetLifeCount", std::int64_t{6}}});
    // 9007199254740993 is 2^53 + 1, and a double would turn it into 9007199254740992, so the exact
    // comparison below fails if integers pass through floating point on the way.
    Analytics::LogEvent("edge_values", {{"big", std::int64_t{9007199254740993}}, // not exact as a double
                                        {"negative", std::int64_t{-42}},
                                        {"text", std::string("quote \" slash \\ newline \n ünï")},
                                        {"digits", std::string("6")}});
    Analytics::LogEvent("no_params", {});
    Analytics::Flush();
    // The observer holds a reference to the local vector, so it has to be gone before the test
    // returns.
    Analytics::RemoveObserver(id);

    EXPECT_EQ(observed,
              (std::vector<std::string>{"level_up", "ReLoading_Level", "edge_values", "no_params"}));
    const auto events = ReadEvents(data / "analytics.jsonl");
    ASSERT_EQ(events.size(), 4u);

    // regex_match must cover the whole string, so a time with an offset such as +01:00 or without
    // milliseconds fails.
    const std::regex isoTime(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
    for (const auto& event : events) {
        ASSERT_TRUE(event["time"].is_string());
        EXPECT_TRUE(std::regex_match(event["time"].get<std::string>(), isoTime)) << event["time"];
    }
    EXPECT_EQ(events[0]["event"], "level_up");
    EXPECT_EQ(events[0]["params"], nlohmann::json({{"level_name", "Level281"}}));

    EXPECT_EQ(events[1]["event"], "ReLoading_Level");
    EXPECT_TRUE(events[1]["params"]["CurrentLevel"].is_string());
    EXPECT_TRUE(events[1]["params"]["GetLifeCount"].is_number_integer());
    EXPECT_EQ(events[1]["params"]["GetLifeCount"], 6);

    const auto& edge = events[2]["params"];
    EXPECT_EQ(edge["big"].get<std::int64_t>(), 9007199254740993);
    EXPECT_EQ(edge["negative"].get<std::int64_t>(), -42);
    EXPECT_EQ(edge["text"], "quote \" slash \\ newline \n ünï");
    EXPECT_TRUE(edge["digits"].is_string()) << "text that looks like a number stays text";

    // An event without parameters still carries an empty object, not null.
    EXPECT_EQ(events[3]["params"], nlohmann::json::object());
}

TEST(AnalyticsTest, BurstsFromSeveralThreadsKeepEachThreadsOrder) {
    testing::ScopedDataDir data;
    constexpr int kThreads = 4, kEach = 250;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; ++i) {
                Analytics::LogEvent("tick", {{"thread", std::int64_t{t}}, {"n", std::int64_t{i}}});
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    Analytics::Flush();

    const auto events = ReadEvents(data / "analytics.jsonl");
    ASSERT_EQ(events.size(), std::size_t(kThreads * kEach));
    // Lines of different threads may interleave freely, so each thread has its own counter of the
    // next expected n. Thread, n pairs of (2,0), (0,0), (2,1) pass, while (2,1) ahead of (2,0)
    // fails. Together with the total of 1000 this rules out lost and doubled events.
    std::vector<std::int64_t> next(kThreads, 0);
    for (const auto& event : events) {
        const auto t = event["params"]["thread"].get<std::int64_t>();
        ASSERT_EQ(event["params"]["n"].get<std::int64_t>(), next[t]++) << "thread " << t;
    }
}

TEST(AnalyticsTest, EventsGoToTheDataDirectoryOfTheirTime) {
    testing::LogCapture log;
    testing::TempDir first, second;
    paths::SetDataDir(first.path());
    Analytics::LogEvent("in_first", {});
    // The directory changes before anything is flushed. An event that looked up its path when
    // written, not when logged, could end up in the second folder.
    paths::SetDataDir(second.path());
    Analytics::LogEvent("in_second", {});
    Analytics::Flush();
    paths::ClearDataDir();
    const auto a = ReadEvents(first / "analytics.jsonl");
    const auto b = ReadEvents(second / "analytics.jsonl");
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(a[0]["event"], "in_first");
    EXPECT_EQ(b[0]["event"], "in_second");
}

TEST(AnalyticsTest, AnUnwritableFileIsReportedOnceAndPlayGoesOn) {
    testing::LogCapture log;
    testing::ScopedDataDir data;
    // Opening a directory for writing fails even for root, which would ignore a read-only
    // permission bit.
    std::filesystem::create_directory(data / "analytics.jsonl"); // a folder where the file goes
    for (int i = 0; i < 5; ++i) {
        Analytics::LogEvent("lost", {});
    }
    Analytics::Flush();
    // Five events went to the same bad path, so one line shows that repeats are kept quiet.
    ASSERT_EQ(log.Errors().size(), 1u) << log.ErrorText();
    EXPECT_NE(log.Errors()[0].find((data / "analytics.jsonl").string()), std::string::npos);
}

} // namespace
} // namespace rs
