#pragma once
// How hard a level is, measured by playing it: for each arrow of its solution, the earlier
// arrows are shot as the solution shoots them and this one is drawn at random (release time
// after the previous arrow, a rope, a point along it, a launch speed, flat or lofted), the later
// ones following at the solution's own spacing; the share of draws that pass is that arrow's
// figure, and the product over the arrows the level's. The release-time windows come from the
// solution's own aim for that arrow, released at every third frame of the 8 s after the previous
// arrow. `ropeshot rate` and the editor's proof both rate this way.
#include "engine/sim/Run.h"
#include "engine/sim/Timeline.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace rs {
class World;
}

namespace rs::editor {

/// One run of a rating.
struct RateRun {
    int arrow = 0; // 0-based
    bool sweep = false;
    double release = 0.0; // after the previous arrow
    InputTimeline timeline;
};

/// The runs that rate a level, one arrow at a time: before arrow k the level is played as the
/// solution plays it (Before), and the runs of arrow k are drawn in the world as it stands then.
class RatePlanner {
  public:
    /// `number` and `seed` seed the draws; with no solution a single arrow is drawn.
    RatePlanner(std::optional<InputTimeline> solution, int number, std::uint64_t seed, int samples);
    int Arrows() const { return static_cast<int>(shots_.size()); }
    /// What to play, and for how long, to see the ropes as a player sees them before arrow k.
    InputTimeline Before(int k) const;
    double BeforeSeconds(int k) const;
    /// Arrow k's runs, drawn in `world` as it stands after Before(k).
    std::vector<RateRun> Runs(int k, World& world) const;

  private:
    InputTimeline base_;
    bool solved_ = false;
    std::vector<std::size_t> shots_;
    int number_ = 0;
    std::uint64_t seed_ = 1;
    int samples_ = 200;
};

/// Every run that rates the level `scene` (each Before played in a fresh world from `makeWorld`).
std::vector<RateRun> RatePlan(const std::string& scene, const std::optional<InputTimeline>& solution,
                              int number, std::uint64_t seed, int samples,
                              const WorldFactory& makeWorld = MakeContentWorld);

/// Seconds a rating run plays: to its last event and the settling time after it.
double RateRunSeconds(const RateRun& run);

/// What the runs found, from whether each passed (in the order of the plan).
struct ArrowRating {
    int drawn = 0, passed = 0;
    double share = 0.0;
    /// Release times (after the previous arrow) at which the solution's own aim passes.
    std::vector<std::pair<double, double>> windows;
};
struct Rating {
    std::vector<ArrowRating> arrows;
    double share = 1.0;
    /// -log10 of the share; a share of zero counts as half a pass in all the draws.
    double difficulty = 0.0;
};
Rating RateFrom(const std::vector<RateRun>& runs, const std::vector<bool>& passed, int samples);

} // namespace rs::editor
