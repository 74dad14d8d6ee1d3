#pragma once
// The game window: an SDL window with its renderer (vsync when the display offers it),
// resizable, high-DPI aware, with a fullscreen toggle. SDL types stay in Window.cpp.
#include "engine/core/Math.h"

#include <cstdint>
#include <memory>
#include <string>

struct SDL_Window;
struct SDL_Renderer;

namespace rs {

class Window {
  public:
    /// Opens a window of `width` x `height` logical pixels; null (with a log line) on failure.
    /// SDL's video subsystem must be running.
    static std::unique_ptr<Window> Open(const std::string& title, int width, int height, bool fullscreen);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    /// Desktop-sized borderless fullscreen and back, keeping the windowed size.
    void ToggleFullscreen();
    bool fullscreen() const;
    /// Logical size (what mouse events count in).
    glm::ivec2 windowSize() const;
    /// Drawable pixels (larger than the logical size on high-DPI screens).
    glm::ivec2 drawableSize() const;
    /// The display's refresh rate in Hz (60 when unknown).
    int refreshRate() const;
    /// Presenting waits for the display's vertical blank.
    bool vsync() const { return vsync_; }
    std::uint32_t id() const;
    SDL_Renderer* sdlRenderer() const { return renderer_; }

  private:
    Window() = default;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    bool vsync_ = false;
};

} // namespace rs
