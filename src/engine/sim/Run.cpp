#include "engine/sim/Run.h"

#include "engine/core/Content.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Trace.h"
#include "engine/core/World.h"
#include "engine/services/Analytics.h"
#include "engine/services/Paths.h"
#include "engine/services/PreferenceStore.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace rs {

std::vector<Json> SimResult::EventsOfType(const std::string& type) const {
    std::vector<Json> out;
    for (auto& e : events)
        if (e.value("type", "") == type) out.push_back(e);
    return out;
}

std::optional<int> SimResult::LastWrite(const std::string& key) const {
    std::optional<int> v;
    for (auto& w : prefWrites)
        if (w.key == key) v = w.value;
    return v;
}

namespace {

/// Observers of the engine's services while a run plays; removed however it stops.
/// Services may call from other threads (the push client logs from its own): only calls on the
/// running thread are traced, as the trace belongs to this run's frames.
class RunObservers {
  public:
    RunObservers(SimResult& result, std::optional<double>& outcomeTime, std::ostream* out)
        : result_(result), outcomeTime_(outcomeTime), out_(out), thread_(std::this_thread::get_id()) {
        traceId_ = trace::AddSink([this](const Json& e) { OnEvent(e); });
        prefsId_ = prefs::AddWriteObserver([this](std::string_view key, int value) {
            if (std::this_thread::get_id() != thread_) return;
            result_.prefWrites.push_back({std::string(key), value});
            trace::Emit("pref_write", {{"key", key}, {"value", value}});
        });
        analyticsId_ =
            Analytics::AddObserver([this](std::string_view name, const std::vector<AnalyticsParam>& params) {
                if (std::this_thread::get_id() != thread_) return;
                Json p = Json::object();
                for (auto& param : params)
                    std::visit([&](auto&& v) { p[param.name] = v; }, param.value);
                trace::Emit("analytics", {{"event", name}, {"params", p}});
            });
        logId_ = Log::AddSink([this](bool isError, std::string_view line) {
            if (std::this_thread::get_id() != thread_ || inLog_) return;
            inLog_ = true;
            trace::Emit("log", {{"level", isError ? "error" : "info"}, {"line", line}});
            inLog_ = false;
        });
    }
    ~RunObservers() {
        Log::RemoveSink(logId_);
        Analytics::RemoveObserver(analyticsId_);
        prefs::RemoveWriteObserver(prefsId_);
        trace::RemoveSink(traceId_);
    }
    RunObservers(const RunObservers&) = delete;
    RunObservers& operator=(const RunObservers&) = delete;

  private:
    void OnEvent(const Json& e) {
        if (std::this_thread::get_id() != thread_) return;
        const std::string type = e.value("type", "");
        if (type == "shot") ++result_.shots;
        if (type == "outcome") {
            const std::string r = e.value("result", "none");
            result_.result = r == "passed" ? "pass" : r == "failed" ? "fail" : r;
            result_.score = e.value("score", 0);
            // The world's own clock, not the event's "t": that is rounded for the trace, and a
            // run's stop compared with it could come a frame late or not, by the start's offset.
            if (!outcomeTime_)
                outcomeTime_ = World::Current() ? World::Current()->timeExact() : e.value("t", 0.0);
        }
        result_.events.push_back(e);
        if (out_) (*out_) << e.dump() << '\n';
    }

    SimResult& result_;
    std::optional<double>& outcomeTime_;
    std::ostream* out_;
    std::thread::id thread_;
    int traceId_ = 0, prefsId_ = 0, analyticsId_ = 0, logId_ = 0;
    bool inLog_ = false;
};

} // namespace

SimulationRun::SimulationRun(World& world, const SimOptions& options, const InputTimeline& timeline)
    : world_(world), options_(options), timeline_(timeline) {
    // Observers first: what opening the store says (a damaged file set aside, a directory that
    // cannot be made) belongs in the trace like everything after it.
    RunObservers obs(result_, outcomeTime_, options_.traceOut);
    switch (options_.prefs) {
    case SimOptions::Prefs::InMemory:
        prefs::OpenInMemory();
        break;
    case SimOptions::Prefs::DataDir:
        paths::SetDataDir(options_.dataDir);
        prefs::Open(options_.dataDir / "progress.sqlite");
        break;
    case SimOptions::Prefs::Keep:
        break;
    }

    for (auto& w : timeline_.warnings)
        trace::Emit("log", {{"level", "error"}, {"line", w}});
    if (!options_.scene.empty()) world_.LoadSceneNow(options_.scene);

    player_ = std::make_unique<TimelinePlayer>(timeline_);
    // Timeline times count from the start of this run, which need not be the world's start. They
    // are frames played, paused or not: game time stands still in a pause, and the timeline must
    // still reach the key that ends it.
    start_ = world_.uiTimeExact();
    startFrame_ = world_.frameCount();
    nextPosition_ = start_ + options_.positionInterval;
}

SimulationRun::~SimulationRun() = default;

bool SimulationRun::Advance(Clock::time_point until) {
    if (done_) return true;
    RunObservers obs(result_, outcomeTime_, options_.traceOut);
    const double dt = world_.options().fixedFrameTime;
    const bool timed = until != Clock::time_point::max();
    for (bool first = true;; first = false) {
        if (world_.uiTimeExact() - start_ + kSimTimeEpsilon >= options_.seconds) break;
        // One frame at least; after it, none that would end past `until` by the last one's cost.
        const auto before = timed ? Clock::now() : Clock::time_point{};
        if (timed && !first && before + frameCost_ > until) return false;
        const double frameTime = world_.uiTimeExact() + dt - start_;
        InputFrame in = player_->Next(world_, frameTime);
        world_.Frame(in);
        if (timed) frameCost_ = Clock::now() - before;

        if (options_.positionInterval > 0 && world_.uiTimeExact() + kSimTimeEpsilon >= nextPosition_) {
            nextPosition_ += options_.positionInterval;
            if (Object* boy = world_.FindWithTag("Player")) {
                const Vec3 p = boy->position();
                trace::Emit("boy_position", {{"x", std::round(p.x * 1000.0) / 1000.0},
                                             {"y", std::round(p.y * 1000.0) / 1000.0}});
            }
        }
        if (world_.quitRequested()) {
            result_.quit = true;
            trace::Emit("quit");
            break;
        }
        if (options_.stopAfterOutcome && outcomeTime_ &&
            world_.timeExact() + kSimTimeEpsilon >= *outcomeTime_ + *options_.stopAfterOutcome)
            break;
        if (timed && Clock::now() >= until) return false;
    }
    done_ = true;
    result_.frames = world_.frameCount() - startFrame_;
    result_.time = world_.uiTimeExact() - start_;
    trace::Emit("end", {{"frames", result_.frames},
                        {"t", std::round(result_.time * 10000.0) / 10000.0},
                        {"result", result_.result},
                        {"score", result_.score},
                        {"shots", result_.shots}});
    return true;
}

SimResult RunSimulation(World& world, const SimOptions& options, const InputTimeline& timeline) {
    SimulationRun run(world, options, timeline);
    run.Advance();
    return run.Result();
}

SimResult RunSimulation(const SimOptions& options, const InputTimeline& timeline) {
    auto world = MakeContentWorld();
    return RunSimulation(*world, options, timeline);
}

std::unique_ptr<World> MakeContentWorld() {
    WorldOptions o;
    o.simulation = true;
    return std::make_unique<World>(o);
}

std::uint64_t HashWorldState(const World& world) {
    std::uint64_t h = 1469598103934665603ull; // FNV-1a
    auto mix = [&h](const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) {
            h ^= b[i];
            h *= 1099511628211ull;
        }
    };
    for (Object* o : world.AllObjects()) {
        mix(o->name.data(), o->name.size());
        const bool active = o->activeInHierarchy();
        mix(&active, sizeof active);
        const Vec3 p = o->position();
        const Quat q = o->rotation();
        const Vec3 s = o->lossyScale();
        const float v[] = {p.x, p.y, p.z, q.w, q.x, q.y, q.z, s.x, s.y, s.z};
        mix(v, sizeof v);
    }
    return h;
}

} // namespace rs
