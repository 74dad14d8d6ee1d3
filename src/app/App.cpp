// `ropeshot play` and `ropeshot shot`: the window loop and headless screenshots.
#include "app/App.h"
#include "app/CommandSupport.h"
#include "app/ProcessClock.h"

#include "engine/core/Content.h"
#include "engine/core/ContentDir.h"
#include "engine/core/FramePacer.h"
#include "engine/core/Log.h"
#include "engine/core/Trace.h"
#include "engine/core/World.h"
#include "engine/sdl/Renderer.h"
#include "engine/sdl/SdlAudio.h"
#include "engine/sdl/SdlClipboard.h"
#include "engine/sdl/SdlInput.h"
#include "engine/sdl/Window.h"
#include "engine/services/Paths.h"
#include "engine/services/PreferenceStore.h"
#include "engine/sim/Run.h"
#include "rules/SettingKeys.h"

#include <SDL.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <thread>

namespace rs {

namespace {

#ifndef __EMSCRIPTEN__
void SleepSeconds(double s) {
    std::this_thread::sleep_for(std::chrono::duration<double>(s));
}
#endif

/// The scene to start with: the one asked for; when that is the default startup scene and the
/// content has none (a content folder of a few scenes, as the tests make), the first scene there is.
std::optional<std::string> PickScene(World& world, const std::string& wanted, bool allowFallback) {
    if (auto name = world.scenes().Resolve(wanted)) return name;
    if (!allowFallback) {
        Log::Error("no scene named \"" + wanted + "\"");
        return std::nullopt;
    }
    const auto names = world.scenes().SceneNames();
    if (names.empty()) {
        Log::Error("no scene named \"" + wanted + "\" and no other scene under " +
                   world.scenes().contentDir().string());
        return std::nullopt;
    }
    Log::Info("no scene named \"" + wanted + "\"; starting with \"" + names.front() + "\"");
    return names.front();
}

bool LoadFirstScene(World& world, const std::string& name) {
    try {
        world.LoadSceneNow(name);
        return true;
    } catch (const ContentError& e) {
        Log::Error(e.what());
        return false;
    }
}

struct WindowShape {
    int width = 1280, height = 720;
    bool fullscreen = false;
};

/// The window as the player left it last time, unless the command line says otherwise.
WindowShape RememberedShape(const PlayOptions& options) {
    WindowShape s;
    s.width = std::clamp(prefs::GetInt(SettingKeys::WindowWidth, 1280), 320, 7680);
    s.height = std::clamp(prefs::GetInt(SettingKeys::WindowHeight, 720), 240, 4320);
    if (options.width > 0 && options.height > 0) {
        s.width = options.width;
        s.height = options.height;
    }
    s.fullscreen = options.fullscreen || prefs::GetInt(SettingKeys::WindowFullscreen, 0) == 1;
    return s;
}

/// Keeps the window's shape for the next start: fullscreen or not, and the windowed size (a
/// fullscreen window keeps the size it had before). Only what the player changed is written: a
/// size asked for on the command line (`--size`) is for that run, and a window still at the
/// size it opened with leaves the remembered one alone.
void RememberShape(const Window& window, const WindowShape& started) {
    const bool fullscreen = window.fullscreen();
    if (fullscreen != started.fullscreen) prefs::SetInt(SettingKeys::WindowFullscreen, fullscreen ? 1 : 0);
    if (fullscreen) return;
    const glm::ivec2 size = window.windowSize();
    if (size.x == started.width && size.y == started.height) return;
    if (size.x != prefs::GetInt(SettingKeys::WindowWidth, 1280))
        prefs::SetInt(SettingKeys::WindowWidth, size.x);
    if (size.y != prefs::GetInt(SettingKeys::WindowHeight, 720))
        prefs::SetInt(SettingKeys::WindowHeight, size.y);
}

/// One play session: the window and everything that draws, sounds and plays in it, and the
/// loop's timing. The desktop calls Frame() in a loop; a page calls it once per animation frame.
class PlaySession {
  public:
    PlaySession(const PlayOptions& options, std::unique_ptr<Window> window, const WindowShape& shape)
        : options_(options), shape_(shape), window_(std::move(window)),
          pacer_(1.0 / window_->refreshRate(), window_->vsync()) {
        // Asked before the audio opens: the sound server's client may make folders in a home
        // that was not there. No cache folder: the pictures are kept for this run only.
        const std::filesystem::path cache = paths::CacheDir();
        if (audio_.Open()) SetAudioBackend(&audio_);
        renderer_ = Renderer::ForSdlRenderer(window_->sdlRenderer());
        renderer_->UseArtCache(cache.empty() ? std::filesystem::path() : cache / "art");
#ifdef __EMSCRIPTEN__
        // A page shows nothing until the first frame, and a phone's first visit spends most of
        // that frame rasterising its sky at the screen's full density.
        renderer_->quickFirstFrame = true;
#endif
        WorldOptions wo;
        wo.simulation = false;
        const glm::ivec2 drawable = window_->drawableSize();
        wo.screenWidth = drawable.x;
        wo.screenHeight = drawable.y;
        world_ = std::make_unique<World>(wo);
        world_->hooks.draw = [this](World& w) {
            // A paused game's picture changes only when the player does something (or a dialog
            // is still coming in): a frame that would show what is on screen is not drawn again.
            if (w.paused() && !mustDraw_) {
                drew_ = renderer_->DrawFrameIfChanged(w);
            } else {
                renderer_->DrawFrame(w);
                drew_ = true;
            }
            if (drew_) renderer_->Present();
        };
        // Each scene's first drawn frame is logged with the time since the process started, so
        // the start-up and loading figures can be read from any normal run.
        world_->hooks.sceneLoaded = [this](World&, const std::string& name) { displayedScene_ = name; };
        freq_ = SDL_GetPerformanceFrequency();
        start_ = last_ = SDL_GetPerformanceCounter();
    }
    ~PlaySession() {
        if (started_) {
            char summary[192];
            std::snprintf(
                summary, sizeof summary,
                "play: %lld frames in %.1f s, %.1f s of it paused, %.1f s waiting on a paused level; %s",
                static_cast<long long>(frames_), Seconds(SDL_GetPerformanceCounter() - start_),
                pausedSeconds_, idleSeconds_,
                pacer_.vsyncPaces() ? "vsync kept the pace" : "paced by sleeping");
            Log::Info(summary);
        }
        world_.reset();
        SetAudioBackend(nullptr);
        RememberShape(*window_, shape_);
    }
    PlaySession(const PlaySession&) = delete;
    PlaySession& operator=(const PlaySession&) = delete;

    /// Loads the first scene; false (logged) when there is none to play.
    bool Start() {
        const auto scene = PickScene(*world_, options_.scene, options_.scene == kStartupScene);
        started_ = scene && LoadFirstScene(*world_, *scene);
        if (started_) start_ = last_ = SDL_GetPerformanceCounter();
        return started_;
    }

    /// Handles the events, plays and draws one frame. False once the game should end.
    bool Frame() {
        World& world = *world_;
        bool running = true;
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT) running = false;
            if (e.type == SDL_WINDOWEVENT && e.window.windowID == window_->id())
                HandleWindowEvent(e.window.event);
            input_.Handle(e, window_->windowSize(), window_->drawableSize());
        }
        // Closing the window, SIGTERM and SIGINT (SDL turns both into a quit event) end the game
        // now, not after a paused game's wait for its next event.
        if (!running) return false;
        if (input_.TakeFullscreenToggle()) window_->ToggleFullscreen();
        if (input_.TakeDebugToggle()) {
            renderer_->debugView = !renderer_->debugView;
            exposed_ = true;
        }

        const Uint64 now = SDL_GetPerformanceCounter();
        const double sinceStart = Seconds(now - start_);
        // A scripted run always gets its first frame on screen before it quits.
        if (options_.quitAfter > 0.0f && firstFrameDrawn_ && sinceStart >= options_.quitAfter) return false;

        const glm::ivec2 size = window_->drawableSize();
        world.mutableOptions().screenWidth = size.x;
        world.mutableOptions().screenHeight = size.y;
#ifdef __EMSCRIPTEN__
        // A finger's smallest target on a phone or tablet: 44 of the page's pixels, whatever
        // the screen's density (a page's window is measured in those, its drawing in device pixels).
        const glm::ivec2 css = window_->windowSize();
        world.mutableOptions().touchTargetPixels =
            css.x > 0 ? 44.0f * static_cast<float>(size.x) / css.x : 0.0f;
#endif
        if ((!focused_ || !shown_) && firstFrameDrawn_ && !focusFrame_) {
            // Paused: the picture is drawn again only when the window system lost it, and the
            // loop sleeps until something happens. The first frame is always played, focused or
            // not: before it the scene is not built (no ropes, no texts), and a window that lost
            // the focus while loading (another window mapped over it) would show that, and never
            // end a scripted run.
            if (exposed_) {
                renderer_->DrawFrame(world);
                renderer_->Present();
                exposed_ = false;
            }
#ifndef __EMSCRIPTEN__
            // A page cannot wait: the browser calls again at its next animation frame.
            WaitForEvent(sinceStart);
#endif
            last_ = SDL_GetPerformanceCounter();
            pausedSeconds_ += Seconds(last_ - now);
            pacer_.Resume();
            return running;
        }
        mustDraw_ = exposed_;
        exposed_ = false;
        const float dt = static_cast<float>(Seconds(now - last_));
        last_ = now;
        drew_ = false;
        world.Frame(input_.NextFrame(), dt);
        ++frames_;
        const Uint64 presented = SDL_GetPerformanceCounter();
        focusFrame_ = false;
        if (!firstFrameDrawn_) {
            // From here the scene is on screen and its input is live.
            Log::Info("play: first frame drawn");
#ifdef __EMSCRIPTEN__
            // The page keeps its loading screen up until the game has something to show.
            EM_ASM({
                if (Module.onFirstFrame) Module.onFirstFrame();
            });
#endif
            firstFrameDrawn_ = true;
        }
        if (!displayedScene_.empty()) {
            Log::Info("Displayed " + displayedScene_ + " +" +
                      std::to_string(std::lround(SinceProcessStart() * 1000.0)) + " ms");
            displayedScene_.clear();
        }
        if (world.quitRequested()) running = false;

#ifndef __EMSCRIPTEN__
        if (running && world.paused() && !drew_ && firstFrameDrawn_) {
            // Paused in front and nothing changed on screen: the loop waits for the player (or
            // the window system) instead of playing the same picture sixty times a second.
            WaitForEvent(sinceStart);
            last_ = SDL_GetPerformanceCounter();
            idleSeconds_ += Seconds(last_ - presented);
            pacer_.Resume();
            return running;
        }
        // A page is paced by the browser.
        const double sleep = pacer_.AfterPresent(Seconds(now - start_), Seconds(presented - start_));
        if (sleep > 0.0) SleepSeconds(sleep);
#else
        (void)presented;
#endif
        return running;
    }

  private:
    double Seconds(Uint64 ticks) const {
        return static_cast<double>(ticks) / static_cast<double>(freq_);
    }

    /// How long the loop may wait for an event: a second, or until a scripted run is to end.
    int WaitMs(double sinceStart) const {
        int waitMs = 1000;
        if (options_.quitAfter > 0.0f)
            waitMs = std::clamp(static_cast<int>((options_.quitAfter - sinceStart) * 1000.0) + 1, 1, waitMs);
        return waitMs;
    }

    /// Waits for the next event, at most WaitMs. In short waits: a termination signal only sets a
    /// flag in SDL, which it turns into a quit event the next time it looks, and a signal that
    /// reaches another of the game's threads does not wake this one. A few wake-ups a second cost
    /// nothing.
    void WaitForEvent(double sinceStart) const {
        const int waitMs = WaitMs(sinceStart);
        constexpr int kSignalLookMs = 200;
        for (int waited = 0; waited < waitMs; waited += kSignalLookMs)
            if (SDL_WaitEventTimeout(nullptr, std::min(kSignalLookMs, waitMs - waited))) break;
    }

    void HandleWindowEvent(Uint8 event) {
        switch (event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // A game in the background stops and keeps quiet. SdlInput cancels what was held;
            // the frame after hands the game the canceled press and the news (a level pauses
            // itself) before the loop stops playing.
            focused_ = false;
            focusFrame_ = true;
            audio_.SetPaused(true);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            focused_ = true;
            audio_.SetPaused(false);
            break;
        case SDL_WINDOWEVENT_HIDDEN:
        case SDL_WINDOWEVENT_MINIMIZED:
            shown_ = false;
            break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
            shown_ = true;
            break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            exposed_ = true;
            break;
        default:
            break;
        }
    }

    PlayOptions options_;
    WindowShape shape_;
    std::unique_ptr<Window> window_;
    SdlAudio audio_;
    std::unique_ptr<Renderer> renderer_;
    SdlInput input_;
    std::unique_ptr<World> world_;
    FramePacer pacer_;
    std::string displayedScene_;
    Uint64 freq_ = 1, start_ = 0, last_ = 0;
    std::int64_t frames_ = 0;
    double pausedSeconds_ = 0.0, idleSeconds_ = 0.0;
    /// The frame must be drawn (the window system lost the picture); a frame was drawn.
    bool mustDraw_ = false, drew_ = false;
    bool started_ = false, focused_ = true, shown_ = true, exposed_ = false, focusFrame_ = false;
    bool firstFrameDrawn_ = false;
};

/// Sends every trace event of the run to `out` ("-": standard output), one JSON line each,
/// flushed at once so that a reader sees events as they happen.
bool FollowTrace(const std::filesystem::path& out) {
    std::shared_ptr<std::ostream> stream;
    if (out == "-") {
        stream.reset(&std::cout, [](std::ostream*) {});
    } else {
        auto file = std::make_shared<std::ofstream>(out, std::ios::binary | std::ios::trunc);
        if (!*file) {
            Log::Error("play: cannot write the trace file " + out.string());
            return false;
        }
        stream = file;
    }
    trace::AddSink([stream](const trace::Json& event) { *stream << event.dump() << std::endl; });
    return true;
}

/// What to tell a player whose game found no display: which one it tried, or how to name one.
std::string NoDisplayLine() {
    std::string tried;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* value = std::getenv(name); value && *value)
            tried += (tried.empty() ? "" : " or ") + std::string(name) + "=" + value;
    if (tried.empty())
        return "play: no display found: set DISPLAY (X11) or WAYLAND_DISPLAY to the display to play on";
    return "play: no display found: cannot reach " + tried;
}

/// The video driver SDL started draws into no window anybody sees, and nobody asked for it by
/// name (SDL_VIDEODRIVER=offscreen is a choice, and stands).
bool DrawsNowhere() {
#ifdef __EMSCRIPTEN__
    return false;
#else
    if (const char* asked = std::getenv("SDL_VIDEODRIVER"); asked && *asked) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    return !driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
#endif
}

void EndPlay() {
    prefs::Close();
    Log::CloseFile();
    SDL_Quit();
}

} // namespace

int RunPlay(const PlayOptions& options) {
    SdlInput::SetHints();
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
    if (!Window::StartSdl(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER | SDL_INIT_GAMECONTROLLER)) {
        Log::Error(NoDisplayLine() + " (" + SDL_GetError() + ")");
        return 1;
    }
    if (DrawsNowhere()) {
        // SDL falls back to a driver that draws into memory when it reaches no window system:
        // the game would run unseen until killed.
        Log::Error(NoDisplayLine());
        SDL_Quit();
        return 1;
    }
    InstallSdlClipboard();
    if (options.dataDir) paths::SetDataDir(*options.dataDir);
    Log::OpenFile(paths::DataDir() / "ropeshot.log");
    // The first line of every run's log: which game, and which files it reads and writes.
    Log::Info(std::string("ropeshot ") + ROPESHOT_VERSION + " starting; content in " + ContentDir().string() +
              ", data in " + paths::DataDir().string());
    prefs::Open();

    if (options.trace && !FollowTrace(*options.trace)) {
        EndPlay();
        return 1;
    }
    const WindowShape shape = RememberedShape(options);
    Log::Info("play: window " + std::to_string(shape.width) + "x" + std::to_string(shape.height) +
              (shape.fullscreen ? ", fullscreen" : ""));
    auto window = Window::Open("Ropeshot", shape.width, shape.height, shape.fullscreen);
    if (!window) {
        EndPlay();
        return 1;
    }
    auto session = std::make_unique<PlaySession>(options, std::move(window), shape);
    if (!session->Start()) {
        session.reset();
        EndPlay();
        return 1;
    }
#ifdef __EMSCRIPTEN__
    // A page must return to the browser after every frame: the browser calls the session at
    // each animation frame from now on, and this call does not return. The session lives as
    // long as the page.
    // A page cannot close itself: when the game ends (Quit, OK) it is shut down as on the
    // desktop, and the page says so and stops every sound.
    emscripten_set_main_loop_arg(
        [](void* s) {
            if (static_cast<PlaySession*>(s)->Frame()) return;
            emscripten_cancel_main_loop();
            delete static_cast<PlaySession*>(s);
            EndPlay();
            EM_ASM({
                if (Module.onGameEnded) Module.onGameEnded();
            });
        },
        session.release(), 0, 1);
#else
    while (session->Frame()) {
    }
#endif
    session.reset();
    EndPlay();
    return 0;
}

int RunShot(const ShotOptions& options) {
    // Headless: SDL's software renderer into a surface, no display needed.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (options.width <= 0 || options.height <= 0) {
        Log::Error("shot: the size must be positive");
        return 2;
    }
    int code = 0;
    try {
        InputTimeline timeline;
        if (options.inputFile) timeline = InputTimeline::Load(*options.inputFile);
        for (const auto& w : timeline.warnings)
            Log::Error("shot: " + w);

        std::optional<std::filesystem::path> scratch;
        if (!options.dataDir) {
            // A shot must not touch the player's files: a memory-only store, and a data
            // directory of its own for whatever else the scene writes (analytics, logs).
            std::string pattern = (app::ScratchBase() / "ropeshot-shot-XXXXXX").string();
            if (mkdtemp(pattern.data())) {
                scratch = pattern;
                paths::SetDataDir(*scratch);
            }
        }
        struct Cleanup {
            std::optional<std::filesystem::path>& dir;
            ~Cleanup() {
                if (!dir) return;
                paths::ClearDataDir();
                std::error_code ec;
                std::filesystem::remove_all(*dir, ec);
            }
        } cleanup{scratch};
        World world; // simulation mode: fixed frames, the same run every time
        const auto scene = PickScene(world, options.scene, false);
        if (!scene) return 1;
        SimOptions sim;
        sim.scene = *scene;
        // At least one frame, so that every behaviour has set itself up.
        sim.seconds = std::max(static_cast<double>(options.at), world.options().fixedFrameTime * 1.0);
        sim.positionInterval = 0;
        if (options.dataDir) {
            sim.prefs = SimOptions::Prefs::DataDir;
            sim.dataDir = *options.dataDir;
        }
        RunSimulation(world, sim, timeline);

        auto renderer = Renderer::CreateOffscreen(options.width, options.height);
        if (!renderer) {
            code = 1;
        } else {
            renderer->debugView = options.debugView;
            renderer->DrawFrame(world);
            if (!renderer->SavePng(options.out)) code = 1;
        }
    } catch (const ContentError& e) {
        Log::Error(std::string("shot: ") + e.what());
        code = 1;
    } catch (const SimError& e) {
        Log::Error(std::string("shot: ") + e.what());
        code = 1;
    }
    prefs::Close();
    return code;
}

} // namespace rs
