// `ropeshot play` and `ropeshot shot`: the window loop and headless screenshots.
#include "app/App.h"
#include "app/ProcessClock.h"

#include "engine/core/Content.h"
#include "engine/core/ContentDir.h"
#include "engine/core/FramePacer.h"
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
#include "rules/SettingKeys.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace rs {

namespace {

void SleepSeconds(double s) {
    std::this_thread::sleep_for(std::chrono::duration<double>(s));
}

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
/// fullscreen window keeps the size it had before). Only what changed is written.
void RememberShape(const Window& window, const WindowShape& started) {
    const bool fullscreen = window.fullscreen();
    if (fullscreen != started.fullscreen) prefs::SetInt(SettingKeys::WindowFullscreen, fullscreen ? 1 : 0);
    if (fullscreen) return;
    const glm::ivec2 size = window.windowSize();
    if (size.x != prefs::GetInt(SettingKeys::WindowWidth, 1280))
        prefs::SetInt(SettingKeys::WindowWidth, size.x);
    if (size.y != prefs::GetInt(SettingKeys::WindowHeight, 720))
        prefs::SetInt(SettingKeys::WindowHeight, size.y);
}

} // namespace

int RunPlay(const PlayOptions& options) {
    SdlInput::SetHints();
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
    if (!Window::StartSdl(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER | SDL_INIT_GAMECONTROLLER)) {
        Log::Error(std::string("play: cannot start SDL video: ") + SDL_GetError());
        return 1;
    }
    if (options.dataDir) paths::SetDataDir(*options.dataDir);
    Log::OpenFile(paths::DataDir() / "ropeshot.log");
    // The first line of every run's log: which game, and which files it reads and writes.
    Log::Info(std::string("ropeshot ") + ROPESHOT_VERSION + " starting; content in " + ContentDir().string() +
              ", data in " + paths::DataDir().string());
    prefs::Open();

    std::ofstream traceFile;
    int traceSink = -1;
    if (options.trace) {
        traceFile.open(*options.trace, std::ios::binary | std::ios::trunc);
        if (!traceFile) {
            Log::Error("play: cannot write the trace file " + options.trace->string());
        } else {
            traceSink = trace::AddSink([&traceFile](const trace::Json& e) {
                traceFile << e.dump() << '\n' << std::flush;
            });
        }
    }

    int code = 0;
    {
        const WindowShape shape = RememberedShape(options);
        Log::Info("play: window " + std::to_string(shape.width) + "x" + std::to_string(shape.height) +
                  (shape.fullscreen ? ", fullscreen" : ""));
        auto window = Window::Open("Ropeshot", shape.width, shape.height, shape.fullscreen);
        if (!window) {
            SDL_Quit();
            return 1;
        }
        SdlAudio audio;
        if (audio.Open()) SetAudioBackend(&audio);
        auto renderer = Renderer::ForSdlRenderer(window->sdlRenderer());
        renderer->UseArtCache(paths::CacheDir() / "art");
        SdlInput input;

        WorldOptions wo;
        wo.simulation = false;
        const glm::ivec2 drawable = window->drawableSize();
        wo.screenWidth = drawable.x;
        wo.screenHeight = drawable.y;
        {
            World world(wo);
            world.hooks.draw = [&](World& w) {
                renderer->DrawFrame(w);
                renderer->Present();
            };
            // Each scene's first drawn frame is logged with the time since the process started,
            // so the start-up and loading figures can be read from any normal run.
            std::string displayedScene;
            world.hooks.sceneLoaded = [&](World&, const std::string& name) { displayedScene = name; };
            const auto scene = PickScene(world, options.scene, options.scene == kStartupScene);
            if (!scene || !LoadFirstScene(world, *scene)) {
                code = 1;
            } else {
                const Uint64 freq = SDL_GetPerformanceFrequency();
                auto seconds = [freq](Uint64 ticks) {
                    return static_cast<double>(ticks) / static_cast<double>(freq);
                };
                const Uint64 start = SDL_GetPerformanceCounter();
                Uint64 last = start;
                bool focused = true, shown = true, running = true, firstFrameDrawn = false;
                bool exposed = false;
                FramePacer pacer(1.0 / window->refreshRate(), window->vsync());
                std::int64_t frames = 0;
                double pausedSeconds = 0.0;
                // The frame after the focus went: it hands the game the canceled press and the
                // news (a level pauses itself) before the loop stops playing.
                bool focusFrame = false;
                while (running) {
                    SDL_Event e;
                    while (SDL_PollEvent(&e)) {
                        if (e.type == SDL_QUIT) running = false;
                        if (e.type == SDL_WINDOWEVENT && e.window.windowID == window->id()) {
                            switch (e.window.event) {
                            case SDL_WINDOWEVENT_FOCUS_LOST:
                                // A game in the background stops and keeps quiet. SdlInput
                                // cancels what was held (below).
                                focused = false;
                                focusFrame = true;
                                audio.SetPaused(true);
                                break;
                            case SDL_WINDOWEVENT_FOCUS_GAINED:
                                focused = true;
                                audio.SetPaused(false);
                                break;
                            case SDL_WINDOWEVENT_HIDDEN:
                            case SDL_WINDOWEVENT_MINIMIZED:
                                shown = false;
                                break;
                            case SDL_WINDOWEVENT_SHOWN:
                            case SDL_WINDOWEVENT_RESTORED:
                                shown = true;
                                break;
                            case SDL_WINDOWEVENT_EXPOSED:
                            case SDL_WINDOWEVENT_SIZE_CHANGED:
                                exposed = true;
                                break;
                            default:
                                break;
                            }
                        }
                        input.Handle(e, window->windowSize(), window->drawableSize());
                    }
                    if (input.TakeFullscreenToggle()) window->ToggleFullscreen();
                    if (input.TakeDebugToggle()) {
                        renderer->debugView = !renderer->debugView;
                        exposed = true;
                    }

                    const Uint64 now = SDL_GetPerformanceCounter();
                    const double sinceStart = seconds(now - start);
                    // A scripted run always gets its first frame on screen before it quits.
                    if (options.quitAfter > 0.0f && firstFrameDrawn && sinceStart >= options.quitAfter) break;

                    const glm::ivec2 size = window->drawableSize();
                    world.mutableOptions().screenWidth = size.x;
                    world.mutableOptions().screenHeight = size.y;
                    if ((!focused || !shown) && firstFrameDrawn && !focusFrame) {
                        // Paused: the picture is drawn again only when the window system lost
                        // it, and the loop sleeps until something happens. The first frame is
                        // always played, focused or not: before it the scene is not built (no
                        // ropes, no texts), and a window that lost the focus while loading
                        // (another window mapped over it) would show that, and never end a
                        // scripted run.
                        if (exposed) {
                            renderer->DrawFrame(world);
                            renderer->Present();
                            exposed = false;
                        }
                        int waitMs = 1000;
                        if (options.quitAfter > 0.0f)
                            waitMs = std::clamp(
                                static_cast<int>((options.quitAfter - sinceStart) * 1000.0) + 1, 1, waitMs);
                        SDL_WaitEventTimeout(nullptr, waitMs);
                        last = SDL_GetPerformanceCounter();
                        pausedSeconds += seconds(last - now);
                        pacer.Resume();
                        continue;
                    }
                    exposed = false;
                    const float dt = static_cast<float>(seconds(now - last));
                    last = now;
                    world.Frame(input.NextFrame(), dt);
                    ++frames;
                    const Uint64 presented = SDL_GetPerformanceCounter();
                    focusFrame = false;
                    if (!firstFrameDrawn) {
                        // From here the scene is on screen and its input is live.
                        Log::Info("play: first frame drawn");
                        firstFrameDrawn = true;
                    }
                    if (!displayedScene.empty()) {
                        Log::Info("Displayed " + displayedScene + " +" +
                                  std::to_string(std::lround(SinceProcessStart() * 1000.0)) + " ms");
                        displayedScene.clear();
                    }
                    if (world.quitRequested()) running = false;

                    const double sleep = pacer.AfterPresent(seconds(now - start), seconds(presented - start));
                    if (sleep > 0.0) SleepSeconds(sleep);
                }
                char summary[128];
                std::snprintf(summary, sizeof summary, "play: %lld frames in %.1f s, %.1f s of it paused; %s",
                              static_cast<long long>(frames), seconds(SDL_GetPerformanceCounter() - start),
                              pausedSeconds,
                              pacer.vsyncPaces() ? "vsync kept the pace" : "paced by sleeping");
                Log::Info(summary);
            }
        }
        SetAudioBackend(nullptr);
        if (window) RememberShape(*window, shape);
    }
    if (traceSink >= 0) trace::RemoveSink(traceSink);
    prefs::Close();
    Log::CloseFile();
    SDL_Quit();
    return code;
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
