// What the page may ask the running game, for whoever plays it from the page's side: where a shown
// button is, and where a point of the world is drawn. The browser check plays the game as a player
// does, pressing what it sees; these answers tell it where that is, as the desktop tests click by
// name. Both answers are JSON texts in the canvas's pixels (y down, as the page counts them), or
// "null" when there is nothing to press there. Asking changes nothing in the game.
#ifdef __EMSCRIPTEN__
#include "engine/core/World.h"
#include "engine/draw/Camera.h"
#include "engine/draw/UI.h"

#include <emscripten.h>

#include <string>

namespace {

std::string& Answer() {
    static std::string text;
    return text;
}

const char* PagePoint(rs::World& world, rs::Vec2 screen) {
    // The game counts its pixels from the bottom edge, the page from the top.
    const float height = static_cast<float>(world.options().screenHeight);
    Answer() = "[" + std::to_string(screen.x) + "," + std::to_string(height - screen.y) + "]";
    return Answer().c_str();
}

} // namespace

extern "C" {

/// The centre of the shown, pressable UI object of this name.
EMSCRIPTEN_KEEPALIVE const char* ropeshot_point_of(const char* name) {
    rs::World* world = rs::World::Current();
    if (!world || !name) return "null";
    const auto point = rs::ui::ScreenPointOf(*world, name);
    return point ? PagePoint(*world, *point) : "null";
}

/// Where the world's point (x, y) is drawn by the scene's camera.
EMSCRIPTEN_KEEPALIVE const char* ropeshot_world_point(float x, float y) {
    rs::World* world = rs::World::Current();
    if (!world) return "null";
    return PagePoint(*world, rs::Vec2(rs::Camera::WorldToScreen(rs::Vec3(x, y, 0.0f))));
}
}
#endif
