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

// However much is logged (a flood of push messages logs a line each), the log stays within its
// cap: the full file becomes the previous one, and only one previous file is kept.
TEST(LogTest, AFullLogBecomesThePreviousOneAndOnlyOneIsKept) {
    testing::TempDir dir;
    testing::LogCapture quiet;
    const auto file = dir / "ropeshot.log";
    testing::WriteFile(file, std::string(500, 'x') + "\n"); // from an earlier run: counted in the cap
    constexpr std::uintmax_t kCap = 4096;
    Log::OpenFile(file, kCap);
    constexpr int kLines = 2000;
    for (int i = 0; i < kLines; ++i)
        Log::Info("Updated in Foreground " + std::to_string(i));
    Log::CloseFile();

    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"ropeshot.log", "ropeshot.log.1"}));
    for (const char* name : {"ropeshot.log", "ropeshot.log.1"})
        EXPECT_LE(std::filesystem::file_size(dir / name), kCap) << name;
    // The newest lines are all there, the previous file holds the ones just before them.
    std::ifstream current(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(current, line);)
        lines.push_back(line);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("Updated in Foreground " + std::to_string(kLines - 1)), std::string::npos);
    const std::string first = lines.front().substr(lines.front().rfind(' ') + 1);
    std::ifstream previous(dir / "ropeshot.log.1");
    std::string last, line;
    while (std::getline(previous, line))
        last = line;
    EXPECT_NE(last.find("Updated in Foreground " + std::to_string(std::stoi(first) - 1)), std::string::npos)
        << last;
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
