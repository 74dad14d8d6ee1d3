#pragma once
// The level checks past "its own solution passes": whether a thoughtless strategy passes a level,
// whether its solution survives a person's sloppiness, whether its layout can be seen and is its
// own, whether one arrow does what its scale asks two or three for, and whether it plays the same
// however it is entered. `ropeshot check` runs them (each can be run alone with --only) and
// `ropeshot rate` shares the shot helpers.
#include "engine/core/Math.h"
#include "engine/core/Registry.h"
#include "engine/sim/Run.h"
#include "engine/sim/Solve.h"
#include "engine/sim/Timeline.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace rs {
class World;
}

namespace app::levels {

using namespace rs;

/// One fixed step, the unit every release time is moved by.
constexpr double kFrame = 1.0 / 60.0;
/// Seconds a run may go on after its last shot before it counts as not passing.
constexpr double kSettle = 12.0;

/// The checks `ropeshot check` can run on a level; --only picks a subset.
enum class Check { Solution, Filler, Robust, Layout, Distance, Shortcut, Entry };
/// "solution", "filler", "robust", "layout", "distance", "shortcut", "entry"; nullopt for other
/// names.
std::optional<Check> CheckFromName(const std::string& name);
const char* CheckName(Check c);

/// What a level file says about itself, under "meta" and "solution".
struct LevelFacts {
    int number = 0;
    std::string scene;
    int arrows = 1; // the arrows its best score allows
    int bestScore = 300;
    int chapter = 0; // meta.chapter, 0 when the file has none
    bool opener = false;
    std::string hint; // meta.hint
    std::optional<InputTimeline> solution;
};
/// Reads content/levels/Level<n>.json. Throws ContentError naming the file.
LevelFacts ReadLevelFacts(int n);
/// The same from a level file's JSON (`display` names it in messages).
LevelFacts LevelFactsOf(int n, const Json& file, const std::string& display);
/// Whether level `n` opens its chapter: meta.opener, or a chapter number that differs from the
/// level before's; level 1 always does.
bool OpensChapter(const LevelFacts& level, const std::optional<LevelFacts>& previous);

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
};
/// The ropes of the scene as it stands in `world`, left to right by hook.
std::vector<RopeSight> RopesInView(World& world);

/// The pointer's release point that sends an arrow from the bow through `target` at `speed`
/// world units a second (flat or lofted), or nullopt when it is out of reach.
std::optional<Vec2> AimPoint(World& world, Vec2 target, float speed, bool lofted);

/// A run of the level from a fresh world and store, ending at its outcome or `seconds` after
/// the start. An unusable timeline counts as a run that did not pass.
SimResult PlayLevel(const std::string& scene, const InputTimeline& timeline, double seconds,
                    const WorldFactory& makeWorld = MakeContentWorld);

/// A level's scene loaded and played for one frame in a fresh world (ropes built).
std::unique_ptr<World> StartedLevel(const std::string& scene,
                                    const WorldFactory& makeWorld = MakeContentWorld);

// ---- the checks; each returns one line per failure, starting with the scene name ------------

/// Shoots every rope once near its hook in screen order (left to right and right to left),
/// 0.3 s or 1.5 s apart, the first at once or after 1, 2 or 4 s: a level that one of these
/// passes with its best score is filler (its openers may be).
std::vector<std::string> CheckFiller(const LevelFacts& level,
                                     const WorldFactory& makeWorld = MakeContentWorld);

/// The stored solution moved the way a person's hand moves it: every shot's release 1 to 3
/// frames earlier or later and its aim 0.1 world units in 8 directions, one shot at a time, both
/// at once at the extremes, and all shots together at the extremes. Each must still pass with
/// the best score.
std::vector<std::string> CheckRobust(const LevelFacts& level,
                                     const WorldFactory& makeWorld = MakeContentWorld);

/// Layout faults seen in the running level: the boy starting inside a surface, and a piece
/// that must be seen or shot (hook, boy, saw, board, carrier, stick, enemy, spring, goal) more
/// than a quarter hidden (outside the camera's view or under the caption, counter or buttons)
/// at any moment of the first 8 s left alone.
std::vector<std::string> CheckLayout(const LevelFacts& level,
                                     const WorldFactory& makeWorld = MakeContentWorld);

/// A dense one-arrow scan of a two- or three-arrow level (every rope, five points along it, six
/// speeds, flat and lofted, three release times): no single arrow may pass it.
std::vector<std::string> CheckShortcut(const LevelFacts& level,
                                       const WorldFactory& makeWorld = MakeContentWorld);

/// The stored solution played after each way a player comes to the level: through Replay a
/// while after its start, through its button on the level map, and through Next on the level
/// before (when `previous` is given and its own solution passes it). Each must end as the level
/// loaded directly does: the same result and score on the same frame.
std::vector<std::string> CheckEntry(const LevelFacts& level, const std::optional<LevelFacts>& previous,
                                    const WorldFactory& makeWorld = MakeContentWorld);

// ---- layout distance between levels --------------------------------------------------------------

/// One piece of a level's layout: what it is (its template, and for a rope what hangs on it) and
/// where it stands. Decoration (templates/circle, and objects named in meta.decor) is left out, as
/// are the ground and the bow, which every level has.
struct Piece {
    std::string kind;
    Vec2 at{0, 0};
};
/// The pieces of a level file.
std::vector<Piece> LayoutOf(const Json& levelFile);
/// How far apart two layouts are: the smallest distance D such that their pieces pair up kind
/// for kind with every pair within D of each other (mirror images count as different); infinity
/// when their kinds differ in number.
double LayoutDistance(const std::vector<Piece>& a, const std::vector<Piece>& b);
/// Two levels closer than this are near-copies.
inline constexpr double kNearCopyDistance = 1.0;
/// One line per level that has a near-copy among `levels` (compared with every other; with
/// `only`, just that level against the rest).
std::vector<std::string> CheckDistances(const std::vector<int>& levels,
                                        std::optional<int> only = std::nullopt);

} // namespace app::levels
