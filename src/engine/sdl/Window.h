#pragma once
// The game window: an SDL window with its renderer (vsync when the display offers it),
// resizable, high-DPI aware, with a fullscreen toggle. SDL types stay in Window.cpp.
#include "engine/core/Math.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct SDL_Window;
struct SDL_Renderer;

namespace rs {

/// Whether an OpenGL renderer string names a rasteriser that runs on the CPU.
bool IsSoftwareGlRenderer(std::string_view glRenderer);

enum class DirectRendering { Unknown, Yes, No };
/// What is known about the machine before any renderer is made.
struct RendererClues {
    /// SDL_RENDER_DRIVER names a renderer: the player's choice stands.
    bool driverAsked = false;
    /// The GL library is told to draw in software (LIBGL_ALWAYS_SOFTWARE).
    bool softwareGlForced = false;
    /// Whether the display offers direct rendering to a GPU (X: DRI3 or DRI2).
    DirectRendering directRendering = DirectRendering::Unknown;
};
enum class RendererPlan {
    AsAsked,              // SDL's choice under the player's hint
    Software,             // SDL's software renderer into the window's shared memory
    AcceleratedThenCheck, // SDL's accelerated renderer, given up if its OpenGL runs on the CPU
};
/// Which renderer to make. On a CPU-drawn OpenGL a 1280x720 frame costs 10 to 20 ms of CPU
/// where SDL's software renderer into shared memory costs 1 to 2 ms.
RendererPlan PlanRenderer(const RendererClues& clues);

class Window {
  public:
    /// SDL_Init(`sdlFlags`) for a game window; false when SDL cannot start. See Window.cpp for
    /// what is left out of SDL's start because the game never uses it.
    static bool StartSdl(std::uint32_t sdlFlags);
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
    /// SDL says presenting waits for the display's vertical blank (it may not: see FramePacer).
    bool vsync() const { return vsync_; }
    /// The renderer draws on the CPU into the window's shared memory.
    bool software() const { return software_; }
    std::uint32_t id() const;
    SDL_Renderer* sdlRenderer() const { return renderer_; }

  private:
    Window() = default;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    bool vsync_ = false;
    bool software_ = false;
};

} // namespace rs
