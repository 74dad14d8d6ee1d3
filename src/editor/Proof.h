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
};

/// Proves one level at a time without stalling the frame: on the desktop a worker thread; in the
/// page (no threads) Poll() runs a slice of the search of at most `sliceMs` each call.
class Prover {
  public:
    Prover();
    ~Prover(); // cancels and joins
    Prover(const Prover&) = delete;
    Prover& operator=(const Prover&) = delete;
    void Start(const Json& level); // cancels any search in progress
    void Cancel();
    void Poll(double sliceMs = 4.0); // call once a frame
    const ProofResult& Result() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

/// Writes a found proof into the level: "solution" events and meta "arrows".
void StoreProof(Json& level, const ProofResult& proof);

} // namespace rs::editor
