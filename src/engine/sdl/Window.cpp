#include "engine/sdl/Window.h"

#include "engine/core/ContentDir.h"
#include "engine/core/Log.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_syswm.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <system_error>

namespace rs {

bool IsSoftwareGlRenderer(std::string_view glRenderer) {
    // Mesa's rasterisers on the CPU (llvmpipe, softpipe, the classic swrast) and the generic
    // names other drivers give theirs.
    for (std::string_view word :
         {"llvmpipe", "softpipe", "swrast", "Software Rasterizer", "software rasterizer"})
        if (glRenderer.find(word) != std::string_view::npos) return true;
    return false;
}

RendererPlan PlanRenderer(const RendererClues& clues) {
    if (clues.driverAsked) return RendererPlan::AsAsked;
    if (clues.softwareGlForced) return RendererPlan::Software;
    // An X server that offers no direct rendering (a virtual frame buffer, a remote display)
    // leaves OpenGL to a rasteriser on the CPU, and only loading GL would tell: it is not worth
    // the 0.1 s that loading the driver takes, since that renderer costs far more per frame.
    if (clues.directRendering == DirectRendering::No) return RendererPlan::Software;
    return RendererPlan::AcceleratedThenCheck;
}

namespace {

/// Whether the window's X server offers direct rendering (DRI3 or DRI2). libX11 is already
/// loaded by SDL's X11 driver; asking it directly avoids linking it.
DirectRendering DirectRenderingOf(SDL_Window* window) {
#ifndef SDL_VIDEO_DRIVER_X11
    // Built without SDL's X11 driver (the browser build): nothing to ask.
    (void)window;
    return DirectRendering::Unknown;
#else
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (!SDL_GetWindowWMInfo(window, &wm) || wm.subsystem != SDL_SYSWM_X11) return DirectRendering::Unknown;
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!x11) return DirectRendering::Unknown;
    using QueryExtension = int (*)(void*, const char*, int*, int*, int*);
    auto query = reinterpret_cast<QueryExtension>(dlsym(x11, "XQueryExtension"));
    DirectRendering out = DirectRendering::Unknown;
    if (query) {
        int op = 0, event = 0, error = 0;
        const bool dri = query(wm.info.x11.display, "DRI3", &op, &event, &error) ||
                         query(wm.info.x11.display, "DRI2", &op, &event, &error);
        out = dri ? DirectRendering::Yes : DirectRendering::No;
    }
    dlclose(x11);
    return out;
#endif
}

/// SDL's software renderer drawing straight into the window's shared-memory frame buffer.
SDL_Renderer* SoftwareRenderer(SDL_Window* window) {
    // Without this SDL may put an OpenGL texture behind the window's frame buffer, which is the
    // very cost the software renderer is chosen to avoid.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
}

/// The OpenGL renderer string of the current context, empty when not an OpenGL renderer.
std::string GlRendererName(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) return {};
    using GetString = const unsigned char* (*)(unsigned);
    auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned kGlRenderer = 0x1F01;
    const unsigned char* name = get ? get(kGlRenderer) : nullptr;
    return name ? reinterpret_cast<const char*>(name) : "";
}

/// The game's icon on the window (the window list, the task switcher), rasterised from the same
/// picture the desktop entry installs. A missing icon costs only the look: the window opens.
void SetIcon(SDL_Window* window) {
    constexpr int kSide = 128;
    const std::filesystem::path file = ContentDir() / "art" / "app_icon.svg";
    // A plain file only: whatever else stands under that name must not hold the window up.
    std::error_code ec;
    SDL_RWops* rw = std::filesystem::is_regular_file(file, ec) ? SDL_RWFromFile(file.c_str(), "rb") : nullptr;
    SDL_Surface* icon = rw ? IMG_LoadSizedSVG_RW(rw, kSide, kSide) : nullptr;
    if (rw) SDL_RWclose(rw);
    if (!icon) {
        Log::Info("window: no icon (" + file.string() + "): " + SDL_GetError());
        return;
    }
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

} // namespace

bool Window::StartSdl(std::uint32_t sdlFlags) {
    // The game reads keys and never typed text, but SDL's X11 driver opens an input method for
    // text entry as it starts, and Xlib's own input method then reads the locale's whole compose
    // table (thousands of lines, a character at a time): 20 to 40 ms of a start that should take
    // under 100. Unless the player names a compose file, Xlib is given an empty one while SDL
    // starts; keys, the keyboard layout and everything started later are as before.
    const bool playersOwn = std::getenv("XCOMPOSEFILE") != nullptr;
    if (!playersOwn) setenv("XCOMPOSEFILE", "/dev/null", 1);
    const bool started = SDL_Init(sdlFlags) == 0;
    if (!playersOwn) unsetenv("XCOMPOSEFILE");
    return started;
}

std::unique_ptr<Window> Window::Open(const std::string& title, int width, int height, bool fullscreen) {
    std::unique_ptr<Window> w(new Window());
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    w->window_ =
        SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!w->window_) {
        Log::Error(std::string("window: cannot open a window: ") + SDL_GetError());
        return nullptr;
    }
    SDL_SetWindowMinimumSize(w->window_, 320, 180);
    SetIcon(w->window_);
    // Smooth scaling of the few pictures drawn larger than their raster (text fitted down,
    // tiles cut at the end of a strip).
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    RendererClues clues;
    clues.driverAsked = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
    const char* forced = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    clues.softwareGlForced = forced && *forced && std::strcmp(forced, "0") != 0;
    clues.directRendering = DirectRenderingOf(w->window_);
    const RendererPlan plan = PlanRenderer(clues);
    if (plan != RendererPlan::Software)
        w->renderer_ =
            SDL_CreateRenderer(w->window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (w->renderer_ && plan == RendererPlan::AcceleratedThenCheck) {
        const std::string gl = GlRendererName(w->renderer_);
        if (IsSoftwareGlRenderer(gl)) {
            Log::Info("window: OpenGL is drawn on the CPU (" + gl + "); the software renderer is cheaper");
            SDL_DestroyRenderer(w->renderer_);
            w->renderer_ = nullptr;
        }
    }
    if (!w->renderer_) w->renderer_ = SoftwareRenderer(w->window_);
    if (!w->renderer_) {
        Log::Error(std::string("window: cannot make a renderer: ") + SDL_GetError());
        return nullptr;
    }
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(w->renderer_, &info) == 0) {
        w->vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
        w->software_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
        Log::Info(std::string("window: renderer ") + info.name +
                  (w->vsync_ ? " with vsync" : " without vsync"));
    }
    return w;
}

Window::~Window() {
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
}

void Window::ToggleFullscreen() {
    SDL_SetWindowFullscreen(window_, fullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

bool Window::fullscreen() const {
    return (SDL_GetWindowFlags(window_) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
}

glm::ivec2 Window::windowSize() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return {w, h};
}

glm::ivec2 Window::drawableSize() const {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    return {w, h};
}

int Window::refreshRate() const {
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(window_);
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
        return mode.refresh_rate;
    return 60;
}

std::uint32_t Window::id() const {
    return SDL_GetWindowID(window_);
}

} // namespace rs
