/*
 * Answers questions about the current frame's pointer, touches, keys and wheel from the InputFrame
 * held by the global World. No state is kept here: pointer presses and releases are edges found by
 * comparing this frame with the previous one.
 */
#include "engine/input/Input.h"

#include "engine/core/World.h"

#include <algorithm>

namespace rs::Input {

const std::vector<Touch>& touches() {
    return World::Get().input().touches;
}
int touchCount() {
    return static_cast<int>(World::Get().input().touches.size());
}
Vec2 pointerPosition() {
    const InputFrame& in = World::Get().input();
    // The first touch stands in only when the pointer is up in both frames; on the release frame
    // the pointer's own last position still counts.
    if (!in.pointerHeld && !World::Get().previousInput().pointerHeld && !in.touches.empty())
        return in.touches.front().position;
    return in.pointer;
}
bool PointerPressedThisFrame() {
    const World& w = World::Get();
    if (w.input().pointerHeld && !w.previousInput().pointerHeld) return true;
    return !w.input().touches.empty() && w.input().touches.front().phase == TouchPhase::Began;
}
bool PointerHeld() {
    return World::Get().input().pointerHeld;
}
bool PointerReleasedThisFrame() {
    const World& w = World::Get();
    return !w.input().pointerHeld && w.previousInput().pointerHeld && !w.input().pointerCanceled;
}
bool PointerCanceledThisFrame() {
    return World::Get().input().pointerCanceled;
}
bool KeyPressed(Key k) {
    const auto& keys = World::Get().input().keysPressed;
    return std::find(keys.begin(), keys.end(), k) != keys.end();
}
float Wheel() {
    return World::Get().input().wheel;
}

} // namespace rs::Input
