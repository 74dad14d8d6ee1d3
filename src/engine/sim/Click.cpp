/*
 * Turns a click into two world frames at one point, the pointer held and then released; ClickShown
 * first asks the world's UI hook for that point.
 */
#include "engine/sim/Click.h"

#include "engine/core/World.h"

namespace rs {

void ClickAt(World& world, Vec2 point) {
    InputFrame down;
    down.pointer = point;
    down.pointerHeld = true;
    world.Frame(down);
    InputFrame up;
    up.pointer = point;
    world.Frame(up);
}

bool ClickShown(World& world, const std::string& name) {
    if (!world.hooks.uiScreenPointOf) return false;
    const auto point = world.hooks.uiScreenPointOf(world, name);
    if (!point) return false;
    ClickAt(world, *point);
    return true;
}

} // namespace rs
