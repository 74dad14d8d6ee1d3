#include "engine/services/Analytics.h"

#include "engine/core/Log.h"
#include "engine/services/Paths.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

namespace rs {
namespace {

// A backlog this long means the disk is gone; dropping beats growing without bound.
constexpr std::size_t kMaxQueued = 10000;

struct Pending {
    std::filesystem::path file;
    std::string line; // the JSON line, without its newline
};

struct Writer {
    std::mutex mutex;
    std::condition_variable wake;    // the writer: work to do
    std::condition_variable written; // Flush(): the writer caught up
    std::deque<Pending> queue;
    std::uint64_t queuedCount = 0;  // events queued since start
    std::uint64_t writtenCount = 0; // events written or dropped since start
    bool started = false;

    std::mutex observerMutex;
    std::map<int, Analytics::Observer> observers;
    int nextObserverId = 1;
};

// Never destroyed: the writer thread runs until the process ends.
Writer& W() {
    static auto* writer = new Writer;
    return *writer;
}

// The file the writer appends to; touched only by whoever writes (the writer thread, or the
// caller in the web build).
struct Output {
    std::FILE* out = nullptr;
    std::filesystem::path openPath;
    bool reportedFailure = false;
};

void WriteBatch(const std::deque<Pending>& batch, Output& o) {
    for (const Pending& event : batch) {
        if (!o.out || event.file != o.openPath) {
            if (o.out) {
                std::fclose(o.out);
            }
            o.openPath = event.file;
            o.out = std::fopen(o.openPath.c_str(), "ae");
        }
        bool ok = o.out != nullptr;
        if (ok) {
            ok = std::fwrite(event.line.data(), 1, event.line.size(), o.out) == event.line.size() &&
                 std::fputc('\n', o.out) != EOF;
        }
        if (!ok && !o.reportedFailure) {
            // Once per failure streak: a full disk should not flood the log.
            Log::Error("cannot write analytics events to " + o.openPath.string() + "; dropping them");
            o.reportedFailure = true;
        } else if (ok) {
            o.reportedFailure = false;
        }
    }
    if (o.out) {
        std::fflush(o.out);
    }
}

#ifndef __EMSCRIPTEN__
void WriterLoop() {
    Writer& w = W();
    Output output;
    std::unique_lock lock(w.mutex);
    for (;;) {
        w.wake.wait(lock, [&] { return !w.queue.empty(); });
        std::deque<Pending> batch;
        batch.swap(w.queue);
        lock.unlock();
        WriteBatch(batch, output);
        lock.lock();
        w.writtenCount += batch.size();
        w.written.notify_all();
    }
}
#endif

void StartWriterLocked(Writer& w) {
    if (!w.started) {
        w.started = true;
#ifndef __EMSCRIPTEN__
        std::thread(WriterLoop).detach();
#endif
        // Events still queued when the game exits normally are written first.
        std::atexit([] { Analytics::Flush(); });
    }
}

#ifdef __EMSCRIPTEN__
// A page has no threads: each event is appended as it comes (a small write to an in-memory
// file, so play does not wait on it).
void WriteNowLocked(Writer& w) {
    static Output output;
    std::deque<Pending> batch;
    batch.swap(w.queue);
    WriteBatch(batch, output);
    w.writtenCount += batch.size();
}
#endif

nlohmann::ordered_json ToJson(std::string_view name, const std::vector<AnalyticsParam>& params,
                              const std::string& time) {
    nlohmann::ordered_json line;
    line["time"] = time;
    line["event"] = name;
    auto& object = line["params"] = nlohmann::ordered_json::object();
    for (const auto& param : params) {
        std::visit([&](const auto& value) { object[param.name] = value; }, param.value);
    }
    return line;
}

thread_local bool tOffRecord = false;

} // namespace

Analytics::OffRecord::OffRecord() : previous_(tOffRecord) {
    tOffRecord = true;
}

Analytics::OffRecord::~OffRecord() {
    tOffRecord = previous_;
}

void Analytics::LogEvent(std::string_view name, std::vector<AnalyticsParam> params) {
    Writer& w = W();
    {
        std::vector<Observer> observers;
        {
            std::lock_guard lock(w.observerMutex);
            for (const auto& [id, observer] : w.observers) {
                observers.push_back(observer);
            }
        }
        for (const auto& observer : observers) {
            observer(name, params);
        }
    }
    if (tOffRecord) return;
    // Invalid UTF-8 in a name is replaced rather than thrown out of a button handler.
    std::string line = ToJson(name, params, Log::UtcTimestamp())
                           .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    Pending pending{paths::DataDir() / "analytics.jsonl", std::move(line)};
    std::lock_guard lock(w.mutex);
    StartWriterLocked(w);
    if (w.queue.size() >= kMaxQueued) {
        w.queue.pop_front();
        ++w.writtenCount;
    }
    w.queue.push_back(std::move(pending));
    ++w.queuedCount;
#ifdef __EMSCRIPTEN__
    WriteNowLocked(w);
#else
    w.wake.notify_one();
#endif
}

void Analytics::Flush() {
    Writer& w = W();
    std::unique_lock lock(w.mutex);
    const std::uint64_t target = w.queuedCount;
    w.written.wait(lock, [&] { return w.writtenCount >= target; });
}

int Analytics::AddObserver(Observer observer) {
    Writer& w = W();
    std::lock_guard lock(w.observerMutex);
    const int id = w.nextObserverId++;
    w.observers.emplace(id, std::move(observer));
    return id;
}

void Analytics::RemoveObserver(int id) {
    Writer& w = W();
    std::lock_guard lock(w.observerMutex);
    w.observers.erase(id);
}

} // namespace rs
