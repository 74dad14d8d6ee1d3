#include "engine/core/Trace.h"

#include "engine/core/World.h"

#include <map>

namespace rs::trace {

namespace {
// Each thread has its own sinks: a trace belongs to the frames played on one thread, and a
// world played in the background on another (the editor's proof) neither races with the
// game's sinks nor writes into its trace.
std::map<int, Sink>& Sinks() {
    thread_local std::map<int, Sink> sinks;
    return sinks;
}
thread_local int gNextId = 1;
} // namespace

bool Enabled() {
    return !Sinks().empty();
}

void Emit(std::string_view type, Json data) {
    if (Sinks().empty()) return;
    Json e = Json::object();
    e["type"] = type;
    if (World* w = World::Current()) {
        // Rounds to four decimals: 1.23456 becomes 1.2346.
        e["t"] = std::round(w->timeExact() * 10000.0) / 10000.0;
        e["frame"] = w->frameCount();
    }
    // Merged last, so a "type", "t" or "frame" key in data wins.
    if (data.is_object())
        for (auto it = data.begin(); it != data.end(); ++it)
            e[it.key()] = it.value();
    // Copy: a sink may remove itself.
    auto sinks = Sinks();
    // A sink removed during this loop still receives this event.
    for (auto& [id, s] : sinks)
        s(e);
}

int AddSink(Sink s) {
    int id = gNextId++;
    Sinks()[id] = std::move(s);
    return id;
}

void RemoveSink(int id) {
    Sinks().erase(id);
}

} // namespace rs::trace
