#pragma once
// Game events for later analysis, appended as JSON lines to analytics.jsonl in the data directory:
//   {"time":"2025-01-31T12:00:00.000Z","event":"level_up","params":{"level_name":"Level2"}}
// Logging an event never waits for the disk: a background thread writes the queue.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace rs {

/// One named event parameter: text or a 64-bit integer (written as a JSON string or number).
struct AnalyticsParam {
    std::string name;
    std::variant<std::string, std::int64_t> value;
};

class Analytics {
  public:
    /// Our predefined names for the level-up event and its level-name parameter.
    static constexpr const char* EventLevelUp = "level_up";
    static constexpr const char* ParameterLevelName = "level_name";

    /// Queues the event with the current time and returns at once. Observers are told first, on
    /// the calling thread. The file is the one in the data directory at the time of the call.
    static void LogEvent(std::string_view name, std::vector<AnalyticsParam> params);
    /// Blocks until every event logged before the call is written (tests, shutdown).
    static void Flush();

    /// Sees every event as it is logged, on the logging thread (the simulation trace, tests).
    using Observer = std::function<void(std::string_view name, const std::vector<AnalyticsParam>&)>;
    static int AddObserver(Observer);
    static void RemoveObserver(int);

    /// Play out of the player's sight (the editor proving a level): while one lives, events
    /// logged on its thread reach the observers and are never written.
    class OffRecord {
      public:
        OffRecord();
        ~OffRecord();
        OffRecord(const OffRecord&) = delete;
        OffRecord& operator=(const OffRecord&) = delete;

      private:
        bool previous_;
    };
};

} // namespace rs
