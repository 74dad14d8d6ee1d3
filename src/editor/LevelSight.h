#pragma once
// A level as a player sees it: the ropes he can shoot and where to aim at them, what of the
// pieces he must see is hidden, and whether the boy starts inside a surface. The level checks of
// `ropeshot check` and `ropeshot rate` and the editor's proof judge a layout by these same rules.
#include "engine/core/Math.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rs {
class World;
class Object;
} // namespace rs

namespace rs::editor {

/// A small generator whose stream is the same on every platform (std's distributions are not).
class Draw {
  public:
    explicit Draw(std::uint64_t seed) : s_(seed ? seed : 0x9e3779b97f4a7c15ull) {}
    double Uniform(double lo, double hi) {
        return lo + (hi - lo) * static_cast<double>(Next() >> 11) * 0x1p-53;
    }
    std::size_t Index(std::size_t n) { return static_cast<std::size_t>(Next() % n); }

  private:
    std::uint64_t Next() {
        // splitmix64
        std::uint64_t z = (s_ += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    std::uint64_t s_;
};

/// The launch speed per world unit of pull in the loaded scene: the bow's "force" over the mass
/// of the rigid body on its arrow template. 0 when the scene has no such bow.
float SpeedPerPull(World& world);

/// One rope as a player sees it when the level starts: its hook and the end of its chain.
struct RopeSight {
    std::string name;
    Vec2 hook{0, 0};
    Vec2 end{0, 0};
    /// A point on the chain just below the hook, where a thoughtless player aims.
    Vec2 nearHook{0, 0};
    /// What hangs on it is the boy (not a saw).
    bool holdsBoy = false;
};
/// The ropes of the scene as it stands in `world`, left to right by hook.
std::vector<RopeSight> RopesInView(World& world);

/// The pointer's release point that sends an arrow from the bow through `target` at `speed`
/// world units a second (flat or lofted), or nullopt when it is out of reach.
std::optional<Vec2> AimPoint(World& world, Vec2 target, float speed, bool lofted);

/// How deep the boy stands in the deepest solid thing of the scene as it stands in `world`, and
/// what that is; nullopt when he touches nothing deeper than a sound layout's rounding, or the
/// scene has no boy.
struct BoyOverlap {
    float depth = 0.0f;
    std::string into;
};
std::optional<BoyOverlap> BoyInsideSurface(World& world);
/// The same for any piece: the deepest solid thing it stands in (a rope's links only when
/// `ropesCount`, since a saw hangs on its own).
std::optional<BoyOverlap> DeepestOverlap(World& world, Object& piece, bool ropesCount);

/// A piece a player must see or shoot (hook, boy, saw, board, carrier, stick, enemy, spring,
/// goal) that is more than a quarter hidden right now: outside the camera's view or under the
/// caption, counter or buttons. A hook is named by its rope ("rope1's hook"). Without `edges`
/// only the UI counts (pieces falling out of the view as a solution plays are fine) and sticks,
/// which slide away over whatever is in their way once tapped, are left out.
struct HiddenPiece {
    std::string name;
    std::string piece;  // the level's piece it is part of (a hook's rope)
    float share = 0.0f; // of its picture
    std::string by;     // "the edge of the view", or the name of the UI in the way
};
std::vector<HiddenPiece> HiddenPieces(World& world, bool edges = true);

} // namespace rs::editor
