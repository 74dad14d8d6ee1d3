// `ropeshot play` and `ropeshot shot`: the window loop and headless screenshots.
#include "app/App.h"

#include "engine/core/Content.h"
#include "engine/core/ContentDir.h"
#include "engine/core/Log.h"
#include "engine/core/Trace.h"
#include "engine/core/World.h"
#include "engine/sdl/Renderer.h"
#include "engine/sdl/SdlAudio.h"
#include "engine/sdl/SdlInput.h"
#include "engine/sdl/Window.h"
#include "engine/services/Paths.h"
#include "engine/services/PreferenceStore.h"
#include "engine/sim/Run.h"

#include <SDL.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>

namespace rs {

namespace {

/// The scene to start with: the one asked for, else (while the startup screen does not exist
/// yet) the first scene there is.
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

/// One play session: the window and everything that draws, sounds and plays in it, and the
/// loop's timing. The desktop calls Frame() in a loop; a page calls it once per animation frame.
class PlaySession {
  public:
    PlaySession(const PlayOptions& options, std::unique_ptr<Window> window)
        : options_(options), window_(std::move(window)) {
        if (audio_.Open()) SetAudioBackend(&audio_);
        renderer_ = Renderer::ForSdlRenderer(window_->sdlRenderer());
        WorldOptions wo;
        wo.simulation = false;
        const glm::ivec2 drawable = window_->drawableSize();
        wo.screenWidth = drawable.x;
        wo.screenHeight = drawable.y;
        world_ = std::make_unique<World>(wo);
        world_->hooks.draw = [this](World& w) {
            renderer_->DrawFrame(w);
            renderer_->Present();
        };
        freq_ = SDL_GetPerformanceFrequency();
        start_ = last_ = SDL_GetPerformanceCounter();
#ifndef __EMSCRIPTEN__
        // Without vsync, frames are paced to the display's rate instead of spinning (a page is
        // paced by the browser).
        minFrame_ = window_->vsync() ? 0.0 : 1.0 / window_->refreshRate();
#endif
    }
    ~PlaySession() {
        world_.reset();
        SetAudioBackend(nullptr);
    }
    PlaySession(const PlaySession&) = delete;
    PlaySession& operator=(const PlaySession&) = delete;

    /// Loads the first scene; false (logged) when there is none to play.
    bool Start() {
        const auto scene = PickScene(*world_, options_.scene, options_.scene == kStartupScene);
        return scene && LoadFirstScene(*world_, *scene);
    }

    /// Handles the events, plays and draws one frame. False once the game should end.
    bool Frame() {
        World& world = *world_;
        bool running = true;
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT) running = false;
            if (e.type == SDL_WINDOWEVENT && e.window.windowID == window_->id()) {
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    // A game in the background stops and keeps quiet.
                    focused_ = false;
                    input_.CancelAll();
                    audio_.SetPaused(true);
                } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
                    focused_ = true;
                    audio_.SetPaused(false);
                }
            }
            input_.Handle(e, window_->windowSize(), window_->drawableSize());
        }
        if (input_.TakeFullscreenToggle()) window_->ToggleFullscreen();
        if (input_.TakeDebugToggle()) renderer_->debugView = !renderer_->debugView;

        const Uint64 now = SDL_GetPerformanceCounter();
        const double sinceStart = static_cast<double>(now - start_) / static_cast<double>(freq_);
        // A scripted run always gets its first frame on screen before it quits.
        if (options_.quitAfter > 0.0f && firstFrameDrawn_ && sinceStart >= options_.quitAfter) return false;

        const glm::ivec2 size = window_->drawableSize();
        world.mutableOptions().screenWidth = size.x;
        world.mutableOptions().screenHeight = size.y;
        if (!focused_ && firstFrameDrawn_) {
            // Paused: keep the picture (it may need redrawing after an expose) and wait for
            // events rather than spin. The first frame is always played, focused or not: before
            // it the scene is not built (no ropes, no texts), and a window that lost the focus
            // while loading (another window mapped over it) would show that, and never end a
            // scripted run.
            renderer_->DrawFrame(world);
            renderer_->Present();
#ifndef __EMSCRIPTEN__
            SDL_WaitEventTimeout(nullptr, 100);
#endif
            last_ = SDL_GetPerformanceCounter();
            return running;
        }
        const float dt = static_cast<float>(static_cast<double>(now - last_) / static_cast<double>(freq_));
        last_ = now;
        world.Frame(input_.NextFrame(), dt);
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
        if (world.quitRequested()) running = false;

        if (minFrame_ > 0.0) {
            const double spent =
                static_cast<double>(SDL_GetPerformanceCounter() - now) / static_cast<double>(freq_);
            if (spent < minFrame_) SDL_Delay(static_cast<Uint32>((minFrame_ - spent) * 1000.0));
        }
        return running;
    }

  private:
    PlayOptions options_;
    std::unique_ptr<Window> window_;
    SdlAudio audio_;
    std::unique_ptr<Renderer> renderer_;
    SdlInput input_;
    std::unique_ptr<World> world_;
    Uint64 freq_ = 1, start_ = 0, last_ = 0;
    bool focused_ = true, firstFrameDrawn_ = false;
    double minFrame_ = 0.0;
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

void EndPlay() {
    prefs::Close();
    Log::CloseFile();
    SDL_Quit();
}

} // namespace

int RunPlay(const PlayOptions& options) {
    SdlInput::SetHints();
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
        Log::Error(std::string("play: cannot start SDL video: ") + SDL_GetError());
        return 1;
    }
    if (options.dataDir) paths::SetDataDir(*options.dataDir);
    Log::OpenFile(paths::DataDir() / "ropeshot.log");
    // The first line of every run's log: which game, and which files it reads and writes.
    Log::Info(std::string("ropeshot ") + ROPESHOT_VERSION + " starting; content in " + ContentDir().string() +
              ", data in " + paths::DataDir().string());
    prefs::Open();

    auto window = Window::Open("Ropeshot", options.width, options.height, options.fullscreen);
    if (!window) {
        EndPlay();
        return 1;
    }
    if (options.trace && !FollowTrace(*options.trace)) {
        EndPlay();
        return 1;
    }
    auto session = std::make_unique<PlaySession>(options, std::move(window));
    if (!session->Start()) {
        session.reset();
        EndPlay();
        return 1;
    }
#ifdef __EMSCRIPTEN__
    // A page must return to the browser after every frame: the browser calls the session at
    // each animation frame from now on, and this call does not return. The session lives as
    // long as the page.
    emscripten_set_main_loop_arg(
        [](void* s) {
            if (!static_cast<PlaySession*>(s)->Frame()) emscripten_cancel_main_loop();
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
            std::string pattern = (std::filesystem::temp_directory_path() / "ropeshot-shot-XXXXXX").string();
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
