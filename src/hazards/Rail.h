#pragma once
// The faint track under what moves between two waypoints (moving boards, rope carriers), so the
// player can read where it goes before it gets there.
#include "engine/core/Math.h"

namespace rs {

class Object;

/// Lays a rail from `from` to `to` (world points), `overhang` further at both ends (half of what
/// rides it), behind the mover. A new top-level object of the mover's scene; it never moves.
void LayRail(Object& mover, Vec3 from, Vec3 to, float overhang);

} // namespace rs
