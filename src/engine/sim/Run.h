#pragma once
// Simulation mode: a scene run without a window at fixed 1/60 s frames, driven by an input
// timeline and observed through a trace. `ropeshot sim`, the level check, the solver and the
// tests use it. The trace events are documented in docs/simulation.md.
#include "engine/core/Registry.h"
#include "engine/sim/Timeline.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace rs {

class World;

struct SimOptions {
    /// Scene to load at the start; empty keeps whatever the world already shows.
    std::string scene;
    /// Seconds of game time to run. The run also ends when the game asks to quit, and, with
    /// stopAfterOutcome set, that many seconds after the level's outcome.
    double seconds = 10.0;
    std::optional<double> stopAfterOutcome;

    enum class Prefs {
        InMemory, // a fresh memory-only store for this run
        DataDir,  // the store in `dataDir` (progress.sqlite); it stays the process's data
                  // directory afterwards, so analytics and logs land there too
        Keep,     // whatever store is open now (a test that prepared values)
    };
    Prefs prefs = Prefs::InMemory;
    std::filesystem::path dataDir;

    /// Every trace event, as one JSON line, also goes here (the `--trace` file).
    std::ostream* traceOut = nullptr;
    /// Seconds between "boy_position" events; 0 switches them off.
    double positionInterval = 0.5;
};

struct PrefWrite {
    std::string key;
    int value = 0;
    bool operator==(const PrefWrite&) const = default;
};

struct SimResult {
    /// "pass", "fail" or "none", from the game's "outcome" event ("passed" or "failed").
    std::string result = "none";
    int score = 0;
    /// Arrows launched ("shot" events).
    int shots = 0;
    std::int64_t frames = 0;
    double time = 0.0;
    bool quit = false;
    /// Preference writes in the order they happened.
    std::vector<PrefWrite> prefWrites;
    /// Every trace event of the run, the final "end" event included.
    std::vector<Json> events;

    /// Events of one type, in order.
    std::vector<Json> EventsOfType(const std::string& type) const;
    /// The last value written under `key` during the run.
    std::optional<int> LastWrite(const std::string& key) const;
};

/// Runs `timeline` in `world` (which must be in simulation mode) and returns what happened.
/// Throws ContentError for a scene that cannot be loaded and SimError for an unusable event.
SimResult RunSimulation(World& world, const SimOptions& options, const InputTimeline& timeline = {});

/// The same run played a few frames at a time, for work that must share its thread with a game
/// (the page has no threads): the run observes the services only while it plays, so whatever
/// the thread does between two calls stays out of its result.
class SimulationRun {
  public:
    using Clock = std::chrono::steady_clock;
    /// Opens the store and loads the scene (the run's first steps); throws as RunSimulation does.
    SimulationRun(World& world, const SimOptions& options, const InputTimeline& timeline = {});
    ~SimulationRun();
    SimulationRun(const SimulationRun&) = delete;
    SimulationRun& operator=(const SimulationRun&) = delete;
    /// Plays frames until the run is over or `until` has passed (one frame at least, and none
    /// that the last frame's cost says would end past `until`); true once it is over.
    bool Advance(Clock::time_point until = Clock::time_point::max());
    bool Done() const { return done_; }
    const SimResult& Result() const { return result_; }

  private:
    World& world_;
    SimOptions options_;
    InputTimeline timeline_;
    std::unique_ptr<TimelinePlayer> player_;
    SimResult result_;
    std::optional<double> outcomeTime_;
    double start_ = 0.0, nextPosition_ = 0.0;
    std::int64_t startFrame_ = 0;
    bool done_ = false;
    Clock::duration frameCost_{};
};
/// The same in a fresh World over the content folder.
SimResult RunSimulation(const SimOptions& options, const InputTimeline& timeline = {});

/// A hash of every live object's name, active flag and world transform: two runs that end in
/// the same hash ended in the same place.
std::uint64_t HashWorldState(const World& world);

/// Makes a fresh simulation World for one run (tests register their scenes in it).
using WorldFactory = std::function<std::unique_ptr<World>()>;
/// A World over the content folder.
std::unique_ptr<World> MakeContentWorld();

} // namespace rs
