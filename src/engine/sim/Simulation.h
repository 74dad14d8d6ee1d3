#pragma once
// Simulation mode: a scene run without a window at fixed 1/60 s frames, driven by an input
// timeline and observed through a trace. The same scene with the same timeline is the same run,
// frame for frame. `ropeshot sim`, `ropeshot check`, `ropeshot solve` and the tests use it.
//
// The timeline format and the trace events are documented in docs/simulation.md.
#include "engine/core/InputFrame.h"
#include "engine/core/Math.h"
#include "engine/core/Registry.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace rs {

class World;

/// One scripted input event. Times are seconds of game time from the start of the run.
struct SimEvent {
    enum class Kind { Pointer, Touch, Key, Click, Shot };
    enum class PointerAction { Down, Move, Up };

    Kind kind = Kind::Pointer;
    double t = 0.0;
    /// Screen pixels, y up, on the virtual 1920x1080 screen (pointer and touch).
    Vec2 pos{0, 0};
    PointerAction pointer = PointerAction::Down;
    TouchPhase phase = TouchPhase::Began;
    int touchId = 0;
    /// A touch event gave a position (otherwise the finger stays where it was).
    bool hasPos = false;
    Key key = Key::Escape;
    /// The UI object a click lands on.
    std::string target;
    /// Shot shorthand: the world point the pointer is released at, and the seconds the drag
    /// takes. `t` is when the press starts: the release comes at `t + hold`, the time written
    /// in the file.
    Vec2 point{0, 0};
    float hold = 0.25f;
    /// Position in the file ("events[3]"), for messages.
    int index = 0;
};

/// Scripted input: events in time order.
struct InputTimeline {
    std::vector<SimEvent> events;
    /// Problems that did not stop the parse (events out of time order, which are then run in
    /// time order); one message each, naming the file and the event.
    std::vector<std::string> warnings;

    /// Parses {"events": [...]}; `source` names the file in messages. Throws ContentError.
    static InputTimeline Parse(const Json& j, const std::string& source);
    static InputTimeline Load(const std::filesystem::path& file);
    /// Game time at which the last event is over (a shot's release counts).
    double EndTime() const;
    Json ToJson() const;
};

/// Name of a key as written in timelines ("Escape", "F11", ...); nullopt for unknown names.
std::optional<Key> KeyFromName(const std::string& name);
const char* KeyName(Key k);

/// A problem met while running a timeline (a click on a UI object that is not shown, a shot
/// with no bow in the scene). The message names the event.
class SimError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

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

/// Plays a timeline against a world frame by frame: call Apply before each World::Frame with
/// the game time that frame will have. Used by Run and by tests that step frames themselves.
class TimelinePlayer {
  public:
    explicit TimelinePlayer(const InputTimeline& timeline);
    /// The input of the frame at game time `frameTime`. Throws SimError.
    InputFrame Next(World& world, double frameTime);
    /// All events applied and no shot or click still in progress.
    bool Finished() const;

  private:
    /// Applies one due event; false when it has to wait for the next frame (the pointer
    /// already changed in this frame, or a shot or click is still in progress).
    bool TryApply(World& world, const SimEvent& e, double frameTime);
    bool PointerBusy() const { return pointerChanged_ || shotActive_ || clickRelease_.has_value(); }

    std::vector<SimEvent> events_;
    std::size_t next_ = 0;
    // Pointer and touch state carried from frame to frame.
    Vec2 pointer_{0, 0};
    bool held_ = false;
    bool pointerChanged_ = false;
    std::vector<Touch> touches_;
    std::vector<int> touchesChanged_;
    std::vector<Key> keys_;
    // A shot shorthand in progress: pressed at shotFrom_ at shotStart_, released at
    // shotFrom_ + shotPull_ once shotHold_ seconds have passed.
    bool shotActive_ = false;
    double shotStart_ = 0.0;
    float shotHold_ = 0.0f;
    Vec2 shotFrom_{0, 0};
    Vec2 shotPull_{0, 0};
    // The release half of a click, due in the frame after its press.
    std::optional<Vec2> clickRelease_;
};

/// Runs `timeline` in `world` (which must be in simulation mode) and returns what happened.
/// Throws ContentError for a scene that cannot be loaded and SimError for an unusable event.
SimResult RunSimulation(World& world, const SimOptions& options, const InputTimeline& timeline = {});
/// The same in a fresh World over the content folder.
SimResult RunSimulation(const SimOptions& options, const InputTimeline& timeline = {});

/// A hash of every live object's name, active flag and world transform: two runs that end in
/// the same hash ended in the same place.
std::uint64_t HashWorldState(const World& world);

// ---- level check ------------------------------------------------------------------------------

/// What a level's solution must achieve. The game's rules fill it in (the app knows the score
/// scales; the engine does not).
struct LevelExpectation {
    std::string scene;
    int score = 300;
    /// Arrows the solution may use at most.
    int maxShots = 1;
    /// Preference values that a fresh store must hold after the pass.
    std::map<std::string, int> prefs;
    double idleSeconds = 30.0;
};

/// Makes a fresh simulation World for one run (tests register their scenes in it).
using WorldFactory = std::function<std::unique_ptr<World>()>;
/// A World over the content folder.
std::unique_ptr<World> MakeContentWorld();

/// Runs the level idle for `idleSeconds` (it must not pass) and with `solution` (it must pass
/// with the expected score, shots and saved values, from a fresh memory-only store). Each run
/// gets its own World. Returns one message per failure, each starting with the scene name;
/// empty when the level is sound.
std::vector<std::string> CheckLevel(const LevelExpectation& expect,
                                    const std::optional<InputTimeline>& solution,
                                    const WorldFactory& makeWorld = MakeContentWorld);

// ---- solver search ------------------------------------------------------------------------------

/// One shot of a candidate solution.
struct ShotPlan {
    double t = 1.0;     // when the pointer is released
    Vec2 point{0, 0};   // where, in world units
    float hold = 0.25f; // how long the drag from the bow takes before that
    bool operator==(const ShotPlan&) const = default;
};
InputTimeline TimelineOf(const std::vector<ShotPlan>& shots);

/// Launch pulls (world units, pointer minus bow) that send a projectile from `from` through
/// `to` under `gravity`, for a launch speed of `speedPerPull` times the pull length, trying each
/// pull length in `pullLengths`: up to two (flat and lofted) per length.
std::vector<Vec2> AimPulls(Vec2 from, Vec2 to, Vec2 gravity, float speedPerPull,
                           const std::vector<float>& pullLengths);

struct SolveSpec {
    std::string scene;
    /// Seconds a candidate may run after its last shot before it counts as not passing.
    double settleSeconds = 12.0;
    int maxShots = 1;
    /// Release times to try for each shot, measured from the previous shot (the first from 0).
    std::vector<double> releaseTimes{0.5, 1.0, 2.0};
    float hold = 0.25f;
    /// Targets: objects with this tag get aimed pulls (AimPulls) on top of the grid.
    std::string targetTag;
    /// Launch speed per world unit of pull (the bow's force over the arrow's mass), for aiming.
    float speedPerPull = 0.0f;
    std::vector<float> aimPullLengths;
    /// A grid of pulls in screen pixels: every angle (degrees) times every length.
    std::vector<float> gridAngles;
    std::vector<float> gridLengths;
    /// Ranks non-passing runs so that the next shot builds on the most promising prefix;
    /// by default the number of "rope_cut" events.
    std::function<double(const SimResult&)> progress;
    /// Called after every candidate (progress output).
    std::function<void(const std::vector<ShotPlan>&, const SimResult&)> onCandidate;
    /// Which candidates this process evaluates (parallel workers): index % workers == worker.
    int worker = 0;
    int workers = 1;
    /// Candidate runs at most (0: no limit).
    int maxCandidates = 0;
};

struct SolveOutcome {
    bool found = false;
    std::vector<ShotPlan> shots;
    SimResult result;
    int candidatesTried = 0;
};

/// The pulls to try for the next shot in the scene as it stands in `world` (targets found by tag).
std::vector<Vec2> CandidatePoints(World& world, const SolveSpec& spec);
/// Searches shot sequences, one shot at a time: every candidate pull at every release time after
/// the best prefix so far; stops at the first passing sequence with the best score found.
/// Each candidate runs in a fresh World from `makeWorld`, with a fresh memory-only store.
/// Parallel workers (spec.worker of spec.workers) share out the first shot's candidates.
SolveOutcome Solve(const SolveSpec& spec, const WorldFactory& makeWorld = MakeContentWorld);

} // namespace rs
