#pragma once
// What the editor tells a level's author while editing: the layout problems a player would see,
// and whether (and how hard) the level can be passed, searched without stalling the frame.
#include "engine/core/Registry.h"
#include "engine/sim/Solve.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rs::editor {

/// One thing wrong with a layout that a player would see: a piece out of view or under the UI,
/// the boy touching a surface, something a player must see hidden. `object` names the piece.
struct LayoutProblem {
    std::string object;
    std::string text;
};
/// Fast enough to run after every edit (well under a frame for a level of 200 pieces).
std::vector<LayoutProblem> LayoutProblems(const Json& level);

struct ProofResult {
    enum class State { Idle, Searching, Found, NotFound, Invalid };
    State state = State::Idle;
    std::vector<ShotPlan> shots;      // the solution found (engine/sim/Solve.h)
    int arrows = 0;                   // arrows the solution needs: the level's star scale (1-3)
    std::optional<double> difficulty; // on the scale of docs/levels-difficulty.tsv, once rated
    double searched = 0.0;            // 0..1: how much of the search is done
    std::string summary;              // what a player reads: found / how far the best try came / why invalid
    double rated = 0.0;               // 0..1: how much of the rating is done, once found
};

/// Proves one level at a time without stalling the frame: on the desktop a worker thread; in the
/// page (no threads) Poll() runs a slice of the search of at most `sliceMs` each call.
class Prover {
  public:
    struct Options {
        /// Slices of Poll() in place of a worker thread: the page's way, which has no threads
        /// (the desktop can ask for it too, and its tests do).
#ifdef __EMSCRIPTEN__
        bool sliced = true;
#else
        bool sliced = false;
#endif
    };
    Prover();
    explicit Prover(Options options);
    ~Prover(); // cancels and joins
    Prover(const Prover&) = delete;
    Prover& operator=(const Prover&) = delete;
    void Start(const Json& level); // cancels any search in progress
    void Cancel();
    void Poll(double sliceMs = 4.0); // call once a frame
    /// What the last Poll() saw (the worker's latest on the desktop).
    const ProofResult& Result() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

/// Writes a found proof into the level: "solution" events and meta "arrows".
void StoreProof(Json& level, const ProofResult& proof);

/// How the game's solver searches a level (`ropeshot solve` and the proof alike): aimed pulls at
/// every link and a grid of pulls, released at a few moments, up to `maxShots` arrows. `started`
/// shows the level after its first frame (the bow's launch speed comes from it).
SolveSpec LevelSolveSpec(World& started, const std::string& scene, int maxShots);

} // namespace rs::editor
