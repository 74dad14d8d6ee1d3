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
    // The editor's keys, named by what they do: the SDL backend makes them of the usual chords
    // (Ctrl+Z, Ctrl+Shift+Z or Ctrl+Y, Delete or Backspace, Ctrl+D, G), so that a timeline can say
    // what a player pressed without knowing the keyboard.
    Undo,
    Redo,
    Delete,
    Duplicate,
    Grid,
    Debug
};

struct InputFrame {
    std::vector<Touch> touches;
    Vec2 pointer{0, 0};
    /// The primary pointer button is held during this frame.
    bool pointerHeld = false;
    /// The press held until the last frame was taken away (the window lost the focus): it ends
    /// here without a release, so nothing that waits for a release acts on it.
    bool pointerCanceled = false;
    /// The window lost the focus before this frame.
    bool focusLost = false;
    std::vector<Key> keysPressed;
    /// Wheel steps this frame (positive: away from the user).
    float wheel = 0.0f;
};

} // namespace rs
