#pragma once
// The solver: searches shot sequences that pass a level, one shot at a time, through real
// simulation runs.
#include "engine/core/Math.h"
#include "engine/sim/Run.h"

#include <functional>
#include <string>
#include <vector>

namespace rs {

class World;

/// One move of a candidate solution: a shot, or a tap (on a stick).
struct ShotPlan {
    double t = 1.0;     // when the pointer is released (a tap: when it goes down)
    Vec2 point{0, 0};   // where, in world units
    float hold = 0.25f; // how long the drag from the bow takes before that
    /// A tap launches no arrow: the pointer goes down on `screen` (pixels of the virtual screen,
    /// y up) at `t` and up again a frame later.
    bool tap = false;
    Vec2 screen{0, 0};
    bool operator==(const ShotPlan&) const = default;
};
InputTimeline TimelineOf(const std::vector<ShotPlan>& shots);
/// The arrows a plan launches (its taps cost none).
int ArrowsOf(const std::vector<ShotPlan>& shots);
/// A plan as level files write their "solution" events: shots with points to the ten-thousandth
/// of a unit (as the solver tried them), taps as a press and its release to the tenth of a pixel.
Json SolutionEvents(const std::vector<ShotPlan>& shots);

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
    /// Stops at the first passing candidate instead of the best of its number of shots.
    bool firstPass = false;
    /// Taps: objects with this tag (sticks) are tapped in variants of the most promising
    /// candidates of each arrow (`tapBases` of them): once before its shot, and at each of
    /// `tapTimes` after its release.
    std::string tapTag;
    std::vector<double> tapTimes;
    int tapBases = 3;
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

/// The same search, done a piece at a time: each Advance plays frames of the candidate runs
/// until the search is over or the time given has passed, so that a game sharing the thread
/// keeps its frame.
class Solver {
  public:
    using Clock = SimulationRun::Clock;
    explicit Solver(SolveSpec spec, WorldFactory makeWorld = MakeContentWorld);
    ~Solver();
    Solver(const Solver&) = delete;
    Solver& operator=(const Solver&) = delete;
    /// Works on the search until it is over or `until` has passed; true once it is over.
    bool Advance(Clock::time_point until = Clock::time_point::max());
    bool Done() const { return done_; }
    /// What was found; before the end, the best prefix so far.
    const SolveOutcome& Outcome() const { return best_; }
    /// 0..1: the share of the search behind it (every shot counts alike, whatever it finds).
    double Searched() const;
    /// The most promising run that did not pass, lost ones included, ranked by the search's `progress`
    /// (nothing when none ran), and its shots: how far the search came.
    const std::optional<SimResult>& BestTry() const { return bestTry_; }
    const std::vector<ShotPlan>& BestTryShots() const { return bestTryShots_; }

  private:
    void BeginDepth();
    bool StartCandidate();
    void FinishCandidate(const SimResult& result);
    void FinishDepth();
    void EndDepthCandidates();
    void NoteTapBase(const SimResult& r, double progress);
    void PlanTaps();

    SolveSpec spec_;
    WorldFactory makeWorld_;
    std::function<double(const SimResult&)> progress_;
    SolveOutcome best_;
    std::vector<ShotPlan> prefix_;
    double prefixStart_ = 0.0;
    int depth_ = 0;
    bool done_ = false;
    // The scene after the shots so far, being played to where the next shot's pulls are chosen.
    std::unique_ptr<World> setupWorld_;
    std::unique_ptr<SimulationRun> setupRun_;
    std::vector<Vec2> pulls_;
    std::size_t next_ = 0; // the next candidate of this depth: release time * pulls + pull
    // Where the tagged things to tap stand on the screen after the shots so far; the most
    // promising candidates of this depth, and the tap variants of them still to run.
    std::vector<std::pair<Vec2, Vec2>> tapTargets_; // world, screen
    std::vector<std::pair<std::vector<ShotPlan>, double>> tapBases_;
    std::vector<std::vector<ShotPlan>> tapPlans_;
    std::size_t nextTap_ = 0;
    bool tapsPlanned_ = false;
    std::unique_ptr<World> world_;
    std::unique_ptr<SimulationRun> run_;
    std::vector<ShotPlan> plan_;
    std::optional<std::pair<std::vector<ShotPlan>, SimResult>> bestPassing_, bestProgress_;
    double bestProgressValue_ = -1.0;
    std::optional<SimResult> bestTry_;
    std::vector<ShotPlan> bestTryShots_;
    Clock::duration startCost_{}; // of the last candidate's world and scene
    double bestTryProgress_ = -1.0;
};

} // namespace rs
