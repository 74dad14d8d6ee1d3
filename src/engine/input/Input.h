#pragma once
// What behaviours ask of this frame's input: touches, the pointer, keys and the wheel, read
// from the InputFrame the world was given (engine/core/InputFrame.h).
#include "engine/core/InputFrame.h"
#include "engine/core/Math.h"

#include <vector>

namespace rs {

namespace Input {
const std::vector<Touch>& touches();
int touchCount();
Vec2 pointerPosition();
/// The primary pointer went down in this frame (the left button, or the first touch).
bool PointerPressedThisFrame();
bool PointerHeld();
/// The pointer was let go in this frame (a canceled press is not a release).
bool PointerReleasedThisFrame();
/// The held pointer was canceled in this frame.
bool PointerCanceledThisFrame();
bool KeyPressed(Key k);
float Wheel();
} // namespace Input

} // namespace rs
