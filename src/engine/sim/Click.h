#pragma once
// A player's click, driven from code: a press and a release, one frame each, at a point on the
// screen or on the shown UI object of a name (where the UI says a click on it lands). The checks,
// the tests and the benchmarks press buttons with it.
#include "engine/core/Math.h"

#include <string>

namespace rs {

class World;

/// A press at `point` (screen pixels) for one frame, then a release there for the next.
void ClickAt(World& world, Vec2 point);

/// ClickAt where a click on the shown UI object `name` lands; false, and no frame run, when the
/// world has no UI or no such object is shown.
bool ClickShown(World& world, const std::string& name);

} // namespace rs
