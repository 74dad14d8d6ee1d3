// The program as a player meets it, under a display (run under xvfb-run; each skips without one):
//   - the default launch to the main menu drawn and taking clicks, cold (no art cache yet) and
//     warm, measured from outside and as the game's own "Displayed" log line reports it;
//   - from the main menu's map button to the map drawn, and from a level button to the level
//     drawn: frames and the work in them, in process, on the window's own renderer;
//   - CPU per frame of play on the busiest level at 1280x720, with the renderer the window
//     chooses and with SDL's OpenGL renderer for comparison;
//   - frames a second and CPU on the main menu, in front and in the background;
//   - a paused level in front: the share of a core, and the CPU of each frame;
//   - peak resident memory playing the busiest level.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/ropeshot_bench --benchmark_filter='Play|Launch|Map'
#include "LevelBenchSupport.h"
#include "PlayProcess.h"

#include "engine/core/World.h"
#include "engine/draw/UI.h"
#include "engine/sdl/Renderer.h"
#include "engine/sdl/Window.h"
#include "engine/services/PreferenceStore.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <regex>
#include <thread>

namespace rs {
namespace {

using bench::PlayProcess;
using bench::ScratchDataDir;

bool NoDisplay(benchmark::State& state) {
    if (std::getenv("DISPLAY")) return false;
    state.SkipWithError("no DISPLAY: run under xvfb-run");
    return true;
}

double Ms(PlayProcess::Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

/// The number after `prefix` in the program's log ("Displayed MainMenu +87 ms").
double NumberAfter(const std::string& text, const std::string& prefix) {
    const auto at = text.find(prefix);
    return at == std::string::npos ? -1.0 : std::atof(text.c_str() + at + prefix.size());
}

/// `ropeshot play` with `args` until the line "Displayed <scene>" appears. The first run has
/// an empty art cache (a first start after installing); the others find it filled.
void BM_Launch(benchmark::State& state, std::vector<std::string> args, std::string scene) {
    if (NoDisplay(state)) return;
    ScratchDataDir data("launch");
    args.insert(args.end(), {"--data-dir", data.path.string(), "--quit-after", "5"});
    const std::string line = "Displayed " + scene + " +";
    double coldMs = 0, loggedMs = 0, wholeMs = 0;
    for (auto _ : state) {
        PlayProcess game(args);
        const auto drawn = game.WaitFor(line);
        // The line's number comes with it; the rest of the line may still be on its way.
        game.WaitFor(" ms");
        game.Quit();
        const auto ended = game.Wait();
        if (!drawn || !ended.ok) {
            state.SkipWithError(("ropeshot play failed or never drew " + scene).c_str());
            break;
        }
        const double ms = Ms(*drawn - game.started());
        if (coldMs == 0) coldMs = ms;
        loggedMs += NumberAfter(game.seen(), line);
        wholeMs += Ms(ended.at - game.started());
        state.SetIterationTime(ms / 1000.0);
    }
    const double n = static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["cold_ms"] = coldMs;
    state.counters["logged_ms"] = loggedMs / n;
    state.counters["whole_ms"] = wholeMs / n;
}
BENCHMARK_CAPTURE(BM_Launch, Default, std::vector<std::string>{"play"}, "MainMenu")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_Launch, MainMenuScene, std::vector<std::string>{"play", "--scene", "MainMenu"},
                  "MainMenu")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->UseManualTime();

double ProcessCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

/// A game window of this process, as `ropeshot play` makes it, and a world in play mode.
struct InProcessWindow {
    std::unique_ptr<Window> window;
    std::unique_ptr<Renderer> renderer;
    bool ok = false;
    explicit InProcessWindow(const char* renderDriver) {
        if (renderDriver)
            SDL_SetHint(SDL_HINT_RENDER_DRIVER, renderDriver);
        else
            SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
        window = Window::Open("Ropeshot bench", 1280, 720, false);
        if (!window) return;
        renderer = Renderer::ForSdlRenderer(window->sdlRenderer());
        ok = true;
    }
    ~InProcessWindow() {
        renderer.reset();
        window.reset();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    void Attach(World& world) {
        world.hooks.draw = [this](World& w) {
            renderer->DrawFrame(w);
            renderer->Present();
        };
    }
};

double Percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5))];
}

/// A play-mode world (not a simulation) the size of the window.
WorldOptions PlayOptionsFor(const InProcessWindow& win) {
    WorldOptions wo;
    wo.simulation = false;
    wo.screenWidth = win.window->drawableSize().x;
    wo.screenHeight = win.window->drawableSize().y;
    return wo;
}

/// One frame of 1/60 s, and the CPU it took in milliseconds (every thread of the process).
double FrameCpuMs(World& world, const InputFrame& in) {
    const double t0 = ProcessCpuSeconds();
    world.Frame(in, 1.0f / 60.0f);
    return (ProcessCpuSeconds() - t0) * 1000.0;
}

/// CPU of a whole frame of play (the world's frame, drawing, presenting), every thread of the
/// process counted, on the busiest level at 1280x720.
void BM_PlayFrameCpu(benchmark::State& state, const char* renderDriver) {
    if (NoDisplay(state)) return;
    Log::SetQuiet(true);
    prefs::OpenInMemory();
    const bench::LevelInfo* level = bench::BusiestLevel();
    InProcessWindow win(renderDriver);
    if (!level || !win.ok) {
        state.SkipWithError("no level or no window");
        return;
    }
    std::vector<double> ms;
    for (auto _ : state) {
        const WorldOptions wo = PlayOptionsFor(win);
        World world(wo);
        win.Attach(world);
        world.LoadSceneNow(level->scene);
        world.Frame(InputFrame{}, 1.0f / 60.0f); // the first frame makes every picture; not play
        double total = 0;
        for (int i = 0; i < 300; ++i) {
            const double t = FrameCpuMs(world, InputFrame{});
            ms.push_back(t);
            total += t;
        }
        state.SetIterationTime(total / 1000.0);
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(win.window->sdlRenderer(), &info);
    state.SetLabel(level->scene + ", " + info.name);
    state.counters["p50_ms"] = Percentile(ms, 0.5);
    state.counters["p99_ms"] = Percentile(ms, 0.99);
    prefs::Close();
}
BENCHMARK_CAPTURE(BM_PlayFrameCpu, Chosen, nullptr)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_PlayFrameCpu, OpenGL, "opengl")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseManualTime();

/// From a click on `button` to the first drawn frame of `target`: frames drawn (the click's
/// own frame included) and the work they took. `at60Hz_ms` is what a player waits on a 60 Hz
/// display: the frames before the last at one display interval each, then the last one's work.
void BM_ClickToScene(benchmark::State& state, const char* from, const char* button, const char* target) {
    if (NoDisplay(state)) return;
    Log::SetQuiet(true);
    prefs::OpenInMemory();
    InProcessWindow win(nullptr);
    if (!win.ok) {
        state.SkipWithError("no window");
        return;
    }
    ScratchDataDir cache("art");
    double coldWork = -1, lastFrameMs = 0;
    int frames = 0;
    for (auto _ : state) {
        // A fresh world and renderer each time (a new run of the game); the art cache on disk
        // is empty for the first and filled for the rest.
        World world;
        win.renderer = Renderer::ForSdlRenderer(win.window->sdlRenderer());
        win.renderer->UseArtCache(cache.path);
        win.Attach(world);
        world.LoadSceneNow(from);
        world.Step(2);
        const auto point =
            world.hooks.uiScreenPointOf ? world.hooks.uiScreenPointOf(world, button) : std::nullopt;
        if (!point) {
            state.SkipWithError("the button is not shown");
            break;
        }
        InputFrame down;
        down.pointer = *point;
        down.pointerHeld = true;
        world.Frame(down);
        InputFrame up;
        up.pointer = *point;
        std::string drawnScene;
        world.hooks.draw = [&](World& w) {
            win.renderer->DrawFrame(w);
            win.renderer->Present();
            drawnScene = w.activeSceneName();
        };
        // The release is the click.
        double work = 0;
        frames = 0;
        for (; frames < 120 && drawnScene != target; ++frames) {
            const auto t0 = PlayProcess::Clock::now();
            world.Frame(frames == 0 ? up : InputFrame{});
            lastFrameMs = Ms(PlayProcess::Clock::now() - t0);
            work += lastFrameMs;
        }
        if (drawnScene != target) {
            state.SkipWithError("the target scene never came");
            break;
        }
        if (coldWork < 0) coldWork = work;
        state.SetIterationTime(work / 1000.0);
    }
    win.renderer.reset();
    state.counters["frames"] = frames;
    state.counters["cold_work_ms"] = coldWork;
    state.counters["at60Hz_ms"] = (frames - 1) * 1000.0 / 60.0 + lastFrameMs;
    prefs::Close();
}
BENCHMARK_CAPTURE(BM_ClickToScene, MapButtonToMap, "MainMenu", "LevelMapButton", "LevelMap")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6)
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_ClickToScene, LevelButtonToLevel, "LevelMap", "LevelButton244", "Level244")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6)
    ->UseManualTime();

/// The main menu for a while in front, then in the background behind a window of this
/// process: frames a second (from the game's closing log line) and the share of one core.
void BM_PlayMenuCpu(benchmark::State& state) {
    if (NoDisplay(state)) return;
    ScratchDataDir data("idle");
    for (auto _ : state) {
        PlayProcess game(
            {"play", "--scene", "MainMenu", "--data-dir", data.path.string(), "--quit-after", "6"});
        if (!game.WaitFor("play: first frame drawn")) {
            state.SkipWithError("no first frame");
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const double c0 = game.CpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const double inFront = (game.CpuSeconds() - c0) / 2.0;

        // Another window takes the focus.
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        SDL_Window* other = SDL_CreateWindow("other", 0, 0, 200, 200, SDL_WINDOW_SHOWN);
        for (int i = 0; i < 20; ++i) {
            SDL_RaiseWindow(other);
            SDL_SetWindowInputFocus(other);
            SDL_PumpEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const double c1 = game.CpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const double behind = (game.CpuSeconds() - c1) / 2.0;
        const auto ended = game.Wait();
        SDL_DestroyWindow(other);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        if (!ended.ok) {
            state.SkipWithError("ropeshot play failed");
            break;
        }
        // "play: 342 frames in 6.0 s, 2.4 s of it paused; ..."
        std::smatch m;
        const std::regex summary(R"(play: (\d+) frames in ([\d.]+) s, ([\d.]+) s of it paused)");
        const bool found = std::regex_search(game.seen(), m, summary);
        const double frames = found ? std::stod(m[1]) : 0;
        const double played = found ? std::stod(m[2]) - std::stod(m[3]) : 0;
        state.counters["front_core_pct"] = inFront * 100.0;
        state.counters["behind_core_pct"] = behind * 100.0;
        state.counters["fps_in_front"] = played > 0 ? frames / played : 0;
        state.SetLabel(game.seen().find("vsync kept the pace") != std::string::npos ? "vsync paced"
                                                                                    : "paced by sleeping");
    }
}
BENCHMARK(BM_PlayMenuCpu)->Unit(benchmark::kMillisecond)->Iterations(1);

/// A level paused with Escape in a focused window, as a player leaves it for a moment: the
/// share of one core while it plays, and while the pause dialog is shown, from outside the
/// program (every thread counted).
void BM_PausedLevelCpu(benchmark::State& state) {
    if (NoDisplay(state)) return;
    const bench::LevelInfo* level = bench::BusiestLevel();
    if (!level || std::system("command -v xdotool > /dev/null") != 0) {
        state.SkipWithError("needs the levels and xdotool");
        return;
    }
    ScratchDataDir data("paused");
    for (auto _ : state) {
        PlayProcess game(
            {"play", "--scene", level->scene, "--data-dir", data.path.string(), "--quit-after", "9"});
        if (!game.WaitFor("play: first frame drawn")) {
            state.SkipWithError("no first frame");
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const double c0 = game.CpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const double playing = (game.CpuSeconds() - c0) / 2.0;

        // The window in front takes Escape: the level pauses and its dialog comes in.
        const std::string key = "W=$(xdotool search --sync --onlyvisible --pid " +
                                std::to_string(game.pid()) +
                                " | head -n 1) && xdotool windowfocus --sync $W key --window $W Escape";
        if (std::system(key.c_str()) != 0) {
            state.SkipWithError("xdotool could not reach the window");
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        const double c1 = game.CpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(4));
        const double paused = (game.CpuSeconds() - c1) / 4.0;
        game.Quit();
        if (!game.Wait().ok) {
            state.SkipWithError("ropeshot play failed");
            break;
        }
        state.counters["playing_core_pct"] = playing * 100.0;
        state.counters["paused_core_pct"] = paused * 100.0;
    }
    state.SetLabel(level->scene);
}
BENCHMARK(BM_PausedLevelCpu)->Unit(benchmark::kMillisecond)->Iterations(1);

/// CPU of each frame of a paused level, drawn as the play loop draws a paused game (only when
/// the picture changes): the frame that takes Escape, the dialog coming in, then five seconds of
/// a player moving the mouse over the dialog now and then. Every thread of the process counted.
void BM_PausedFrameCpu(benchmark::State& state) {
    if (NoDisplay(state)) return;
    Log::SetQuiet(true);
    prefs::OpenInMemory();
    const bench::LevelInfo* level = bench::BusiestLevel();
    InProcessWindow win(nullptr);
    if (!level || !win.ok) {
        state.SkipWithError("no level or no window");
        return;
    }
    std::vector<double> ms;
    int drawn = 0, frames = 0, drawnInRun = 0;
    for (auto _ : state) {
        const WorldOptions wo = PlayOptionsFor(win);
        World world(wo);
        world.hooks.draw = [&](World& w) {
            bool drew = true;
            if (w.paused())
                drew = win.renderer->DrawFrameIfChanged(w);
            else
                win.renderer->DrawFrame(w);
            if (drew) {
                win.renderer->Present();
                ++drawn;
            }
        };
        world.LoadSceneNow(level->scene);
        for (int i = 0; i < 30; ++i) // the pictures made, a little play
            world.Frame(InputFrame{}, 1.0f / 60.0f);
        double total = 0;
        drawn = 0;
        const Vec2 size(static_cast<float>(wo.screenWidth), static_cast<float>(wo.screenHeight));
        for (int i = 0; i < 300; ++i) {
            InputFrame in;
            if (i == 0) in.keysPressed.push_back(Key::Escape);
            // The mouse wanders over the dialog every half second, resting in between.
            const int step = i / 30;
            in.pointer = {size.x * (0.3f + 0.1f * static_cast<float>(step % 5)), size.y * 0.5f};
            const double t = FrameCpuMs(world, in);
            ms.push_back(t);
            total += t;
            ++frames;
        }
        drawnInRun += drawn;
        if (!world.paused()) {
            state.SkipWithError("Escape did not pause the level");
            break;
        }
        state.SetIterationTime(total / 1000.0);
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(win.window->sdlRenderer(), &info);
    state.SetLabel(level->scene + ", " + info.name);
    state.counters["p50_ms"] = Percentile(ms, 0.5);
    state.counters["p99_ms"] = Percentile(ms, 0.99);
    state.counters["max_ms"] = ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end());
    state.counters["drawn_pct"] = frames > 0 ? 100.0 * drawnInRun / frames : 0.0;
    prefs::Close();
}
BENCHMARK(BM_PausedFrameCpu)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();

/// Peak resident size of `ropeshot play` on the busiest level after three seconds of play.
void BM_PlayMemory(benchmark::State& state) {
    if (NoDisplay(state)) return;
    const bench::LevelInfo* level = bench::BusiestLevel();
    if (!level) {
        state.SkipWithError("no levels");
        return;
    }
    ScratchDataDir data("memory");
    double peak = 0;
    for (auto _ : state) {
        PlayProcess game(
            {"play", "--scene", level->scene, "--data-dir", data.path.string(), "--quit-after", "10"});
        if (!game.WaitFor("play: first frame drawn")) {
            state.SkipWithError("no first frame");
            break;
        }
        std::this_thread::sleep_for(std::chrono::seconds(3));
        peak = std::max(peak, game.PeakMB());
        game.Quit();
        if (!game.Wait().ok) {
            state.SkipWithError("ropeshot play failed");
            break;
        }
    }
    state.SetLabel(level->scene);
    state.counters["peak_MB"] = peak;
}
BENCHMARK(BM_PlayMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace rs
