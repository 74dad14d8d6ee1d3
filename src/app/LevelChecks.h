#pragma once
// The level checks past "its own solution passes": whether a thoughtless strategy passes a level,
// whether its solution survives a person's sloppiness, whether its layout can be seen and is its
// own, whether one arrow does what its scale asks two or three for, whether a player who does not
// think passes it, and whether it plays the same however it is entered. `ropeshot check` runs
// them (each can be run alone with --only) and `ropeshot rate` shares the shot helpers. What a
// level is and how it is played lives in LevelChecks.cpp; each family of checks has its own file
// under checks/.
#include "editor/LevelSight.h"
#include "engine/core/Math.h"
#include "engine/core/Registry.h"
#include "engine/sim/Run.h"
#include "engine/sim/Solve.h"
#include "engine/sim/Timeline.h"

#include <cstdint>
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

// The shot helpers and the generator live beside the editor's proof, which rates a level the
// same way.
using editor::AimPoint;
using editor::Draw;
using editor::RopeSight;
using editor::RopesInView;
using editor::SpeedPerPull;

/// The checks `ropeshot check` can run on a level; --only picks a subset.
/// Thoughtful is the thoughtless check held as a rule: on the levels whose file says a
/// thoughtless player fails them (meta.thoughtful), and on no other.
enum class Check {
    Solution,
    Filler,
    Robust,
    Layout,
    Distance,
    Shortcut,
    Entry,
    Thoughtless,
    Timing,
    Thoughtful
};
/// "solution", "filler", "robust", "layout", "distance", "shortcut", "entry", "thoughtless",
/// "timing", "thoughtful"; nullopt for other names.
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
    /// meta.thoughtful: a thoughtless player was measured to fail it, and must go on failing.
    bool thoughtful = false;
    std::string hint;  // meta.hint
    std::string about; // meta.about, the passed dialog's line
    std::optional<InputTimeline> solution;
};
/// Reads content/levels/Level<n>.json. Throws ContentError naming the file.
LevelFacts ReadLevelFacts(int n);
/// The same from a level file's JSON (`display` names it in messages).
LevelFacts LevelFactsOf(int n, const Json& file, const std::string& display);
/// A level file through the content reader (its size, depth and parse limits), as an object.
Json ReadLevelJson(int n);
/// Whether a run passed the level with its best score.
bool PassesBest(const LevelFacts& level, const SimResult& r);
/// A number to two decimals, as failure lines write them.
std::string Fmt(double v);
/// Whether level `n` opens its chapter: meta.opener, or a chapter number that differs from the
/// level before's; level 1 always does.
bool OpensChapter(const LevelFacts& level, const std::optional<LevelFacts>& previous);

/// A run of the level from a fresh world and store, ending at its outcome or `seconds` after
/// the start. An unusable timeline counts as a run that did not pass.
SimResult PlayLevel(const std::string& scene, const InputTimeline& timeline, double seconds,
                    const WorldFactory& makeWorld = MakeContentWorld);

/// A level's scene loaded and played for one frame in a fresh world (ropes built).
std::unique_ptr<World> StartedLevel(const std::string& scene,
                                    const WorldFactory& makeWorld = MakeContentWorld);

/// How far a person's hand strays when repeating a solution: each release (a shot, or a tap on a
/// stick) up to `frames` fixed steps early or late, and each pull point `aim` world units off in
/// any of 8 directions.
struct Hand {
    int frames = 3;
    float aim = 0.1f;
};

/// What a check measured besides its verdict, for `ropeshot check --tsv`: one row a measure, its
/// fields after the level and the check (a name, then values).
using Rows = std::vector<std::vector<std::string>>;

/// The releases of a timeline a hand makes: each shot alone, and each tap on a stick (its press
/// and its release) as one; each entry lists the events that move together.
std::vector<std::vector<std::size_t>> Releases(const InputTimeline& timeline);

/// The sticks a player can tap in the scene as it stands in `world`: each stick's screen point,
/// left to right.
std::vector<Vec2> SticksInView(World& world);

/// The pointer's release point whose flight from the bow passes through `a` and then `b`, or
/// nullopt when no flight under the scene's gravity at most `fastest` units a second does.
std::optional<Vec2> AimThrough(World& world, Vec2 a, Vec2 b, float fastest = 23.0f);

/// A timeline event that taps the screen point `at` (press, then release 0.1 s later) at `t`.
std::vector<SimEvent> TapEvents(double t, Vec2 at);

/// The game's numbers the level tools aim and tap with: gravity, the launch speed per unit of
/// pull (and the bow force and arrow mass it comes from), where the bow stands, the drag a
/// scripted shot takes, one fixed step, and how world points map to the screen.
Json GameNumbers(const std::string& scene = "Level1", const WorldFactory& makeWorld = MakeContentWorld);

// ---- the checks; each returns one line per failure, starting with the scene name ------------

/// Shoots every rope once near its hook in screen order (left to right and right to left),
/// 0.3 s or 1.5 s apart, the first at once or after 1, 2 or 4 s: a level that one of these
/// passes with its best score is filler (its openers may be).
std::vector<std::string> CheckFiller(const LevelFacts& level,
                                     const WorldFactory& makeWorld = MakeContentWorld);

/// The stored solution moved the way a person's hand moves it: every release (shot or tap) 1 to
/// `hand.frames` frames earlier or later alone, every shot's pull point `hand.aim` world units
/// off in 8 directions alone and with its release at the extremes, and every release and every
/// pull moved together, alone and both at once. Each must still pass with the best score.
/// `rows` gets one row per variant: "variant", pass or fail, the index in the timeline of the
/// release moved (-1 for all), its frames, the aim's x and y offset, and what was done.
std::vector<std::string> CheckRobust(const LevelFacts& level,
                                     const WorldFactory& makeWorld = MakeContentWorld, Hand hand = {},
                                     Rows* rows = nullptr);

/// Layout faults seen in the running level: the boy starting inside a surface, a piece that
/// must be seen or shot (hook, boy, saw, board, carrier, stick, enemy, spring, goal) more than a
/// quarter hidden (outside the camera's view or under the caption, counter or buttons) at any
/// moment of the first 8 s left alone, and an about line that the passed dialog sets smaller
/// than `kAboutLeastPixels` on a 1280x720 screen.
std::vector<std::string> CheckLayout(const LevelFacts& level,
                                     const WorldFactory& makeWorld = MakeContentWorld);

/// The pixel size the passed dialog sets the about line `about` in on a screen of that size:
/// its plate's text size, or smaller where the line is too long for the plate (as the renderer
/// fits it, with the game's font). 0 for no line.
int AboutLinePixels(const std::string& about, int screenWidth = 1280, int screenHeight = 720);
/// The smallest about line that reads well on a 1280x720 screen.
inline constexpr int kAboutLeastPixels = 14;

/// One arrow against a two- or three-arrow level: aimed at five points along every rope at
/// launch speeds 11 to 22 units a second, flat and lofted, and through every two ropes at once,
/// released at 0.5 s, and where something in the level moves also at 1.7 and 2.9 s; each with
/// the taps on sticks of the stored solution, as long after the arrow as the solution has them
/// after its last shot (taps cost no arrow). No single arrow may pass it, and no enemy may die
/// in the first 20 s left alone (one arrow for the boy after that would do). `rows` gets one
/// row per single arrow that passes ("pass", its release time and pull point), "dies-alone"
/// (who, when), and the count of flights that cut another rope before they free the boy
/// ("double-cut", the count, the aims, the ropes).
std::vector<std::string> CheckShortcut(const LevelFacts& level,
                                       const WorldFactory& makeWorld = MakeContentWorld,
                                       Rows* rows = nullptr);

/// The one-arrow scan of CheckShortcut with the release swept: in a level where something moves
/// (a patrol, a carrier, a board), three aims of each way of cutting ropes that frees the boy
/// (the one whose cuts lie closest together in time, the middle one and the one whose cuts lie
/// furthest apart) are released at every 0.2 s from 0.3 to 6.3 s. A single arrow that passes
/// only at such a moment is a failure here; `rows` also gets "timed-pass" rows and "swept"
/// (tries, passes).
std::vector<std::string> CheckTiming(const LevelFacts& level,
                                     const WorldFactory& makeWorld = MakeContentWorld, Rows* rows = nullptr);

/// The stored solution played after each way a player comes to the level: through Replay a
/// while after its start, through its button on the level map, and through Next on the level
/// before (when `previous` is given and its own solution passes it). Each must end as the level
/// loaded directly does: the same result and score on the same frame.
std::vector<std::string> CheckEntry(const LevelFacts& level, const std::optional<LevelFacts>& previous,
                                    const WorldFactory& makeWorld = MakeContentWorld);

/// A player who knows the controls and not the level: in each of `samples` seeded random tries
/// he taps the sticks he sees or not, each at a random moment, and shoots as many arrows as the
/// level's best score allows at random ropes, anywhere along them, at random speeds, flat or
/// lofted, at random times in any order. The share of tries that pass with the best score goes
/// to `rows` ("share", the share, tries, passes); over `kThoughtlessMost` it is a failure, unless
/// the level `opensChapter`.
std::vector<std::string> CheckThoughtless(const LevelFacts& level, bool opensChapter, int samples = 200,
                                          std::uint64_t seed = 1,
                                          const WorldFactory& makeWorld = MakeContentWorld,
                                          Rows* rows = nullptr);
/// The most a thoughtless player may pass of a level past its chapter's opener.
inline constexpr double kThoughtlessMost = 0.05;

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
