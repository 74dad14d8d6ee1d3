// The log is written from the main loop and from the push client's network thread at once; every
// line must arrive whole, in stderr's format in the file and unprefixed in the sinks.

#include "engine/core/Log.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"
#include <fstream>

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace rs {
namespace {

TEST(LogTest, LinesFromManyThreadsArriveWholeInFileAndSinks) {
    testing::TempDir dir;
    testing::LogCapture capture;
    Log::OpenFile(dir / "ropeshot.log");
    constexpr int kThreads = 4, kEach = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; ++i) {
                const std::string line = "thread " + std::to_string(t) + " line " + std::to_string(i);
                (i % 2 ? Log::Error(line) : Log::Info(line));
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    Log::CloseFile();

    EXPECT_EQ(capture.All().size(), std::size_t(kThreads * kEach));
    const std::regex shape(R"(\d{4}-\d\d-\d\dT[\d:.]+Z \[(info|error)\] thread (\d) line (\d+))");
    std::set<std::string> seen;
    std::ifstream in(dir / "ropeshot.log");
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
        EXPECT_EQ(m[1] == "error", std::stoi(m[3]) % 2 == 1) << line;
        seen.insert(line.substr(line.find(' ') + 1));
    }
    EXPECT_EQ(seen.size(), std::size_t(kThreads * kEach));
}

TEST(LogTest, RemovedSinkHearsNothingMoreAndASinkMayRemoveItself) {
    testing::LogCapture quiet;
    std::vector<std::string> heard;
    int self = 0;
    self = Log::AddSink([&](bool, std::string_view line) {
        heard.emplace_back(line);
        Log::RemoveSink(self);
    });
    Log::Info("first");
    Log::Info("second");
    EXPECT_EQ(heard, std::vector<std::string>{"first"});
}

} // namespace
} // namespace rs
