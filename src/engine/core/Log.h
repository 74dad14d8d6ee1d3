#pragma once
// The game's information and error log: standard error, an optional log file, and listeners
// (the simulation trace, tests). Safe to call from any thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace rs {

class Log {
  public:
    /// Writes "[info] <line>".
    static void Info(std::string_view line);
    /// Writes "[error] <line>".
    static void Error(std::string_view line);

    /// Largest log file: past it the file becomes "<file>.1" (replacing the one before) and a new
    /// file starts.
    static constexpr std::uintmax_t kMaxFileBytes = 4 * 1024 * 1024;

    /// Also append every later line, with a UTC time stamp, to `file` (ropeshot.log in the data
    /// directory). Replaces an earlier log file. A file that cannot be opened is reported on stderr.
    /// The file holds at most `maxBytes`, and one previous file is kept (above).
    static void OpenFile(const std::filesystem::path& file, std::uintmax_t maxBytes = kMaxFileBytes);
    /// Stop writing to the log file.
    static void CloseFile();

    /// A listener gets each line without its "[info]"/"[error]" prefix, on the thread that logged it.
    using Sink = std::function<void(bool isError, std::string_view line)>;
    /// Returns an id for RemoveSink.
    static int AddSink(Sink s);
    /// After this returns the sink is not called again, so it may capture locals of the caller.
    static void RemoveSink(int id);

    /// Quiet: nothing goes to stderr (tests, simulation). The file and the sinks still get every line.
    static void SetQuiet(bool quiet);

    /// The current time as an ISO 8601 UTC stamp with milliseconds ("2026-12-23T08:15:58.123Z"),
    /// as log lines and analytics events carry it.
    static std::string UtcTimestamp();
};

} // namespace rs
