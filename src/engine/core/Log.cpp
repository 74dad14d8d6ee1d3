#include "engine/core/Log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace rs {
namespace {

struct LogState {
    std::mutex outputMutex; // stderr and the file, so lines from two threads never interleave
    bool quiet = false;
    std::FILE* file = nullptr;
    std::filesystem::path filePath;
    std::uintmax_t fileBytes = 0; // what the file holds, including what this run appended
    std::uintmax_t maxFileBytes = Log::kMaxFileBytes;

    // Sinks are called under their own recursive lock: a sink may log or remove itself, and
    // RemoveSink waits for a call in progress on another thread.
    std::recursive_mutex sinkMutex;
    std::map<int, Log::Sink> sinks;
    int nextSinkId = 1;
};

// Never destroyed: threads that outlive main() (network, analytics writer) may still log.
LogState& State() {
    static auto* state = new LogState;
    return *state;
}

// A full log becomes the previous one ("<file>.1", replacing the one before) and a new file
// starts, so the log never holds more than two files' worth, however much is logged.
void Rotate(LogState& s) {
    std::fclose(s.file);
    s.file = nullptr;
    std::filesystem::path previous = s.filePath;
    previous += ".1";
    std::error_code ec;
    // When it cannot be moved aside it is started over, rather than left to grow.
    std::filesystem::rename(s.filePath, previous, ec);
    s.file = std::fopen(s.filePath.c_str(), "we");
    s.fileBytes = 0;
    if (!s.file && !s.quiet) {
        const std::string line = "[error] cannot start a new log file " + s.filePath.string() + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
}

void Write(bool isError, std::string_view line) {
    LogState& s = State();
    const std::string_view prefix = isError ? "[error] " : "[info] ";
    std::string text;
    text.reserve(prefix.size() + line.size() + 1);
    text.append(prefix).append(line).push_back('\n');
    {
        std::lock_guard lock(s.outputMutex);
        if (!s.quiet) {
            std::fwrite(text.data(), 1, text.size(), stderr);
        }
        const std::string stamped = s.file ? Log::UtcTimestamp() + " " + text : std::string();
        if (s.file && s.fileBytes > 0 && s.fileBytes + stamped.size() > s.maxFileBytes) {
            Rotate(s);
        }
        if (s.file) {
            std::fwrite(stamped.data(), 1, stamped.size(), s.file);
            s.fileBytes += stamped.size();
            // Flushed at once so that the lines before a crash are on disk.
            std::fflush(s.file);
        }
    }
    std::lock_guard lock(s.sinkMutex);
    if (s.sinks.empty()) {
        return;
    }
    std::vector<int> ids;
    ids.reserve(s.sinks.size());
    for (const auto& [id, sink] : s.sinks) {
        ids.push_back(id);
    }
    for (int id : ids) {
        // Looked up again: an earlier sink may have removed this one.
        if (auto it = s.sinks.find(id); it != s.sinks.end()) {
            Log::Sink sink = it->second; // a copy, so a sink that removes itself stays alive for the call
            sink(isError, line);
        }
    }
}

} // namespace

void Log::Info(std::string_view line) {
    Write(false, line);
}

void Log::Error(std::string_view line) {
    Write(true, line);
}

void Log::OpenFile(const std::filesystem::path& file, std::uintmax_t maxBytes) {
    std::FILE* opened = std::fopen(file.c_str(), "ae");
    std::error_code ec;
    const std::uintmax_t size = opened ? std::filesystem::file_size(file, ec) : 0;
    LogState& s = State();
    {
        std::lock_guard lock(s.outputMutex);
        if (s.file) {
            std::fclose(s.file);
        }
        s.file = opened;
        s.filePath = file;
        s.fileBytes = ec ? 0 : size;
        s.maxFileBytes = maxBytes;
    }
    if (!opened) {
        Error("cannot open the log file " + file.string());
    }
}

void Log::CloseFile() {
    LogState& s = State();
    std::lock_guard lock(s.outputMutex);
    if (s.file) {
        std::fclose(s.file);
        s.file = nullptr;
    }
}

int Log::AddSink(Sink sink) {
    LogState& s = State();
    std::lock_guard lock(s.sinkMutex);
    const int id = s.nextSinkId++;
    s.sinks.emplace(id, std::move(sink));
    return id;
}

void Log::RemoveSink(int id) {
    LogState& s = State();
    std::lock_guard lock(s.sinkMutex);
    s.sinks.erase(id);
}

void Log::SetQuiet(bool quiet) {
    LogState& s = State();
    std::lock_guard lock(s.outputMutex);
    s.quiet = quiet;
}

std::string Log::UtcTimestamp() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, int(millis));
    return text;
}

} // namespace rs
