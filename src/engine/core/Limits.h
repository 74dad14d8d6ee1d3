#pragma once
// The bounds that content, timelines and the command line are held to. A file or an option past
// one of them is refused with an error naming it, when it is read: Box2D's asserts, an endless
// run or runaway memory must never be what stops a mistake. docs/content-format.md lists them.
#include <cstddef>

namespace rs::limits {

/// No position, offset, anchor or aimed point lies further than this from the origin, in world
/// units. Levels span about 20 units; Box2D keeps its precision for a few thousand units, and
/// beyond this a float's step is already over a hundredth of a unit.
inline constexpr float kWorldExtent = 100000.0f;
/// Smallest and largest collider size (a box side, a circle's diameter, a polygon's extent) in
/// world units. Box2D welds polygon corners closer than half its linear slop (0.0025) and
/// asserts on shapes without area; the smallest piece of the game is 0.08 across.
inline constexpr float kMinShapeSize = 0.01f;
inline constexpr float kMaxShapeSize = 10000.0f;
/// Largest scale factor on any axis of an object.
inline constexpr float kMaxScale = 1000.0f;
/// Largest speed a behaviour may be given, in world units a second (Box2D moves a body at most
/// 2 units a step, 120 a second, whatever its velocity).
inline constexpr float kMaxSpeed = 1000.0f;

/// Deepest nesting of `children` in one file, counting the root as 1.
inline constexpr int kMaxObjectDepth = 64;
/// Most templates one template instance may pass through (a template using a template ...).
inline constexpr int kMaxTemplateChain = 16;
/// Most objects one scene file (with its includes and every template instance) may describe.
inline constexpr std::size_t kMaxSceneObjects = 250000;
/// Most links in one rope.
inline constexpr int kMaxRopeLinks = 200;
/// Most physics bodies and joints one scene may make, counting what its behaviours build once
/// started (every rope's links). A scene at both limits still steps in real time on one core
/// (bench/BenchSceneBudget.cpp); far past them Box2D's broad phase runs out of room.
inline constexpr std::size_t kMaxSceneBodies = 2000;
inline constexpr std::size_t kMaxSceneJoints = 2000;
/// Deepest nesting of JSON arrays and objects in a content or timeline file.
inline constexpr int kMaxJsonDepth = 256;
/// Largest content or timeline file read, in bytes.
inline constexpr std::size_t kMaxFileBytes = 16u << 20;

/// Longest run of game time in seconds: the latest timeline event, `sim --seconds`, `shot --at`.
inline constexpr double kMaxRunSeconds = 3600.0;
/// Largest picture side `shot --size` makes, in pixels.
inline constexpr int kMaxShotSide = 8192;

} // namespace rs::limits
