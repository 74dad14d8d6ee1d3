#pragma once
// Input as plain data per frame: the touch list with phases, the pointer (mouse) and keys. The
// SDL backend and the simulation timeline both fill an InputFrame and hand it to World::Frame;
// behaviours read it through the functions of engine/input/Input.h. Screen positions are pixels
// with y up.
#include "engine/core/Math.h"

#include <vector>

namespace rs {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vec2 position{0, 0};
    TouchPhase phase = TouchPhase::Began;
};

enum class Key {
    Escape,
    Enter,
    Space,
    Left,
    Right,
    Up,
    Down,
    PageUp,
    PageDown,
    Home,
    End,
    Tab,
    F1,
    F11,
    Debug
};

struct InputFrame {
    std::vector<Touch> touches;
    Vec2 pointer{0, 0};
    /// The primary pointer button is held during this frame.
    bool pointerHeld = false;
    std::vector<Key> keysPressed;
    /// Wheel steps this frame (positive: away from the user).
    float wheel = 0.0f;
};

} // namespace rs
