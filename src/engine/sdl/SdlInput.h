#pragma once
// SDL events to InputFrames. The mouse is the pointer; real touches fill the touch list only
// (SDL's touch-to-mouse and mouse-to-touch translations are switched off, so one physical input
// drives one path). Positions are drawable pixels with y up. SDL types stay in SdlInput.cpp.
// A game controller plays as keys: its pad and left stick are the arrows, A is Space (shoot,
// press the ring's button), B and Start are Escape (back, pause). Held arrows repeat.
#include "engine/core/InputFrame.h"
#include "engine/core/Math.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

union SDL_Event;

namespace rs {

class SdlInput {
  public:
    /// Sets SDL_HINT_TOUCH_MOUSE_EVENTS and SDL_HINT_MOUSE_TOUCH_EVENTS to "0"; call before
    /// SDL_Init.
    static void SetHints();

    /// Feeds one event. `windowSize` is what mouse events count in, `drawableSize` the pixels
    /// the game draws (they differ on high-DPI screens).
    void Handle(const SDL_Event& e, glm::ivec2 windowSize, glm::ivec2 drawableSize);
    /// This frame's input; the next frame starts from what is still held.
    InputFrame NextFrame();
    /// Every touch ends as canceled and a held pointer is canceled, not released. Losing the
    /// window's focus does this by itself (Handle), and says so in the next frame.
    void CancelAll();

    /// Window commands seen since the last call (F11 or Alt+Enter; F1).
    bool TakeFullscreenToggle();
    bool TakeDebugToggle();

    /// A finger position as SDL gives it (0 to 1 across the window, y down) in drawable pixels
    /// with y up.
    static Vec2 FingerToPixels(float nx, float ny, glm::ivec2 drawableSize);
    /// A mouse position in window coordinates (y down) in drawable pixels with y up.
    static Vec2 MouseToPixels(int x, int y, glm::ivec2 windowSize, glm::ivec2 drawableSize);

  private:
    struct Finger {
        int id = 0;
        Vec2 position{0, 0};
        TouchPhase phase = TouchPhase::Began;
        bool reported = false; // its Began went out in an earlier frame
        bool up = false;
    };
    std::map<std::int64_t, Finger> fingers_;
    int nextFingerId_ = 0;
    Vec2 pointer_{0, 0};
    bool held_ = false;
    bool pressReported_ = false;
    /// A press and release inside one frame: held this frame, released in the next.
    bool releaseNextFrame_ = false;
    bool canceled_ = false;
    bool focusLost_ = false;
    std::vector<Key> keys_;
    float wheel_ = 0.0f;
    bool fullscreenToggle_ = false;
    bool debugToggle_ = false;
    /// The left stick's arrow per axis (x, y), so that one push gives one press.
    std::optional<Key> stickKey_[2];
};

} // namespace rs
