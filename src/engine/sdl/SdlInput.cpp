/*
 * Gathers SDL events as they arrive and hands them out as one InputFrame per frame. Handle records
 * the latest pointer position, queues keys, sums the wheel and keeps a map of fingers. NextFrame
 * reads that state, clears what was meant for one frame and keeps what is still held. A click or
 * tap that starts and ends between two frames is spread over two, so that its start and its end
 * are both seen. The window toggles wait in flags of their own until they are taken.
 */
#include "engine/sdl/SdlInput.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace rs {

namespace {
// Shortcuts are tested before the switch, which ignores modifiers: Ctrl+Left is still Left. The
// GUI key counts as Ctrl. A key with no meaning here gives nullopt, and the caller then queues
// nothing.
std::optional<Key> MapKey(SDL_Keycode k, Uint16 mod) {
    const bool ctrl = (mod & (KMOD_CTRL | KMOD_GUI)) != 0;
    const bool shift = (mod & KMOD_SHIFT) != 0;
    // Shift has to be looked at here, since SDL gives the same keycode for Z with and without it.
    if (ctrl && k == SDLK_z) return shift ? Key::Redo : Key::Undo;
    if (ctrl && k == SDLK_y) return Key::Redo;
    if (ctrl && k == SDLK_d) return Key::Duplicate;
    if (k == SDLK_g && !ctrl) return Key::Grid;
    switch (k) {
    case SDLK_DELETE:
    case SDLK_BACKSPACE:
        return Key::Delete;
    case SDLK_ESCAPE:
    case SDLK_AC_BACK:
        return Key::Escape;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return Key::Enter;
    case SDLK_SPACE:
        return Key::Space;
    case SDLK_LEFT:
        return Key::Left;
    case SDLK_RIGHT:
        return Key::Right;
    case SDLK_UP:
        return Key::Up;
    case SDLK_DOWN:
        return Key::Down;
    case SDLK_PAGEUP:
        return Key::PageUp;
    case SDLK_PAGEDOWN:
        return Key::PageDown;
    case SDLK_HOME:
        return Key::Home;
    case SDLK_END:
        return Key::End;
    case SDLK_TAB:
        return Key::Tab;
    case SDLK_F1:
        return Key::F1;
    case SDLK_F11:
        return Key::F11;
    default:
        return std::nullopt;
    }
}
} // namespace

void SdlInput::SetHints() {
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
}

// In a drawable of 800 by 600, a finger at (0.25, 0.25) lands on (200, 450): y is flipped before
// it is scaled.
Vec2 SdlInput::FingerToPixels(float nx, float ny, glm::ivec2 d) {
    return {nx * static_cast<float>(d.x), (1.0f - ny) * static_cast<float>(d.y)};
}

// The half added to x and y aims at the middle of the window's pixel. With a window of 400 by 300
// and a drawable of 800 by 600, (10, 20) becomes (21, 559): 10.5 * 2, and 600 - 20.5 * 2.
Vec2 SdlInput::MouseToPixels(int x, int y, glm::ivec2 w, glm::ivec2 d) {
    // A window size of zero would divide by zero, so the scale falls back to 1.
    const float sx = w.x > 0 ? static_cast<float>(d.x) / static_cast<float>(w.x) : 1.0f;
    const float sy = w.y > 0 ? static_cast<float>(d.y) / static_cast<float>(w.y) : 1.0f;
    return {(static_cast<float>(x) + 0.5f) * sx,
            static_cast<float>(d.y) - (static_cast<float>(y) + 0.5f) * sy};
}

void SdlInput::Handle(const SDL_Event& e, glm::ivec2 windowSize, glm::ivec2 drawableSize) {
    switch (e.type) {
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            // The button may still be down while another window has the focus, and its release
            // may never come to this one: a press in progress is cancelled, never let go.
            CancelAll();
            // Set apart from canceled_, which stays false when no press was in progress.
            focusLost_ = true;
        }
        break;
    case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;
        pointer_ = MouseToPixels(e.motion.x, e.motion.y, windowSize, drawableSize);
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
        pointer_ = MouseToPixels(e.button.x, e.button.y, windowSize, drawableSize);
        held_ = true;
        // A new press has reached no frame yet. It also drops the release still pending from an
        // earlier click in the same frame, which would otherwise let this press go after one
        // frame.
        pressReported_ = false;
        releaseNextFrame_ = false;
        break;
    case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
        // When CancelAll has already ended the press, held_ is false and a late release only moves
        // the pointer.
        pointer_ = MouseToPixels(e.button.x, e.button.y, windowSize, drawableSize);
        // A click shorter than a frame still shows as one held frame, then the release.
        if (held_ && !pressReported_)
            releaseNextFrame_ = true;
        else
            held_ = false;
        break;
    case SDL_MOUSEWHEEL:
        // A flipped wheel reports its amounts negated, so the sign is turned back. Events within a
        // frame add up until NextFrame takes the sum.
        wheel_ +=
            static_cast<float>(e.wheel.y) * (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f);
        break;
    case SDL_FINGERDOWN: {
        Finger f;
        // The game gets small ids counted up from 0; SDL's own id serves only as the map's key.
        f.id = nextFingerId_++;
        f.position = FingerToPixels(e.tfinger.x, e.tfinger.y, drawableSize);
        fingers_[static_cast<std::int64_t>(e.tfinger.fingerId)] = f;
        break;
    }
    case SDL_FINGERMOTION: {
        auto it = fingers_.find(static_cast<std::int64_t>(e.tfinger.fingerId));
        if (it == fingers_.end()) break;
        it->second.position = FingerToPixels(e.tfinger.x, e.tfinger.y, drawableSize);
        // A finger not reported yet keeps its phase, and its Began goes out with the newest
        // position.
        if (it->second.reported && !it->second.up) it->second.phase = TouchPhase::Moved;
        break;
    }
    case SDL_FINGERUP: {
        auto it = fingers_.find(static_cast<std::int64_t>(e.tfinger.fingerId));
        if (it == fingers_.end()) break;
        it->second.position = FingerToPixels(e.tfinger.x, e.tfinger.y, drawableSize);
        // Only marked here: erasing the finger now would lose its Ended, and after a quick tap its
        // Began as well.
        it->second.up = true;
        break;
    }
    case SDL_CONTROLLERDEVICEADDED:
        // Opened for good: SDL closes it when it is unplugged or at SDL_Quit.
        SDL_GameControllerOpen(e.cdevice.which);
        break;
    case SDL_CONTROLLERBUTTONDOWN:
        switch (e.cbutton.button) {
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            keys_.push_back(Key::Left);
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            keys_.push_back(Key::Right);
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            keys_.push_back(Key::Up);
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            keys_.push_back(Key::Down);
            break;
        case SDL_CONTROLLER_BUTTON_A:
            keys_.push_back(Key::Space);
            break;
        case SDL_CONTROLLER_BUTTON_B:
        case SDL_CONTROLLER_BUTTON_START:
            keys_.push_back(Key::Escape);
            break;
        case SDL_CONTROLLER_BUTTON_BACK:
            // A pad has no Tab: Back moves the ring on, through a level's buttons too.
            keys_.push_back(Key::Tab);
            break;
        default:
            break;
        }
        break;
    case SDL_CONTROLLERAXISMOTION: {
        const int axis = e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX   ? 0
                         : e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY ? 1
                                                                     : -1;
        if (axis < 0) break;
        // Past half way the stick presses its arrow once; it must come back near the middle
        // before it presses again. SDL's y axis points down.
        const int v = e.caxis.value;
        // For example, 17000 on x queues Right, 12000 afterwards changes nothing, and 7000 arms
        // the axis again. A swing straight to the other side, with no value under 8000 in between,
        // gives no second press.
        std::optional<Key>& held = stickKey_[axis];
        if (std::abs(v) < 8000) {
            held.reset();
        } else if (!held && std::abs(v) > 16000) {
            held = axis == 0 ? (v < 0 ? Key::Left : Key::Right) : (v < 0 ? Key::Up : Key::Down);
            keys_.push_back(*held);
        }
        break;
    }
    case SDL_KEYDOWN: {
        const SDL_Keycode k = e.key.keysym.sym;
        // Held arrows repeat (the ring moves on, the bow turns on); other keys act once.
        const bool arrow = k == SDLK_LEFT || k == SDLK_RIGHT || k == SDLK_UP || k == SDLK_DOWN;
        if (e.key.repeat && !arrow) break;
        const bool alt = (e.key.keysym.mod & KMOD_ALT) != 0;
        if ((k == SDLK_RETURN || k == SDLK_KP_ENTER) && alt) {
            fullscreenToggle_ = true;
            // Leaves before MapKey, so that Alt+Enter does not also act as Enter.
            break;
        }
        // F11 and F1 set their flag and still go on into the key queue.
        if (k == SDLK_F11) fullscreenToggle_ = true;
        if (k == SDLK_F1) debugToggle_ = true;
        if (auto key = MapKey(k, e.key.keysym.mod)) keys_.push_back(*key);
        break;
    }
    default:
        break;
    }
}

InputFrame SdlInput::NextFrame() {
    InputFrame f;
    f.pointer = pointer_;
    // Copied before held_ is cleared below. A quick click thus gives true in this frame and false
    // in the next.
    f.pointerHeld = held_;
    // Reading and clearing together makes a cancel show in one frame only.
    f.pointerCanceled = std::exchange(canceled_, false);
    f.focusLost = std::exchange(focusLost_, false);
    // From here on a release takes effect at once, and a cancel has to be told to the game.
    if (held_) pressReported_ = true;
    if (releaseNextFrame_ && held_) {
        // Reported held now; let go in the next frame.
        held_ = false;
        releaseNextFrame_ = false;
    }
    f.keysPressed.swap(keys_);
    f.wheel = wheel_;
    wheel_ = 0.0f;

    for (auto it = fingers_.begin(); it != fingers_.end();) {
        Finger& fg = it->second;
        if (!fg.reported) {
            // A touch begins in the frame it is first seen, even if it also ended: its end
            // goes out in the next frame.
            f.touches.push_back({fg.id, fg.position, TouchPhase::Began});
            fg.reported = true;
            // Without a new motion event the finger counts as resting in the next frame.
            fg.phase = TouchPhase::Stationary;
            ++it;
            continue;
        }
        // Canceled is tested ahead of Ended, so a finger that was canceled and also lifted is not
        // taken for a normal release.
        if (fg.up || fg.phase == TouchPhase::Canceled) {
            f.touches.push_back(
                {fg.id, fg.position,
                 fg.phase == TouchPhase::Canceled ? TouchPhase::Canceled : TouchPhase::Ended});
            it = fingers_.erase(it);
            continue;
        }
        f.touches.push_back({fg.id, fg.position, fg.phase});
        fg.phase = TouchPhase::Stationary;
        ++it;
    }
    // Ids start over only when no finger is left, so two touches in the map never share one.
    if (fingers_.empty()) nextFingerId_ = 0;
    return f;
}

void SdlInput::CancelAll() {
    for (auto& [k, fg] : fingers_) {
        fg.reported = true;
        // The entries stay in the map, because NextFrame still has to send their last phase before
        // it erases them.
        fg.phase = TouchPhase::Canceled;
    }
    // A press that never reached a frame simply did not happen.
    canceled_ = canceled_ || (held_ && pressReported_);
    // Cleared only after canceled_ has been worked out from it.
    held_ = false;
    releaseNextFrame_ = false;
}

// A flag and not a count: two presses between calls give one toggle.
bool SdlInput::TakeFullscreenToggle() {
    return std::exchange(fullscreenToggle_, false);
}
bool SdlInput::TakeDebugToggle() {
    return std::exchange(debugToggle_, false);
}

} // namespace rs
