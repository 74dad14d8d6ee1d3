// The levels as a player meets them, measured in simulation mode on one core:
//   - one frame of the busiest level against a bare Box2D world holding the same bodies,
//     fixtures and joints, stepped the same way (one 1/60 s step, 8 velocity and 3 position
//     iterations): the ratio is what the engine and the game's behaviours cost on top of Box2D;
//   - every level's recorded solution replayed as `ropeshot check` plays it: time per level and
//     how many times faster than real time;
//   - loading a level (parse, create, build its ropes in the first frame) with a cold cache;
//   - starting the game: a fresh World from the startup scene until the main menu is active.
//
//   build/ropeshot_bench --benchmark_filter='Level|Startup|Replay'
#include "BareWorld.h"
#include "LevelBenchSupport.h"

#include "app/App.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <unistd.h>

namespace rs {
namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

/// CPU seconds of this thread: the engine and the bare world are compared on the work they do,
/// which a busy machine disturbs much less than wall time.
double ThreadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

/// Frames per measured stretch: both worlds start again from the level's first frame after
/// this many, so that the figure is of a level in play, not of a level long settled.
constexpr int kStretch = 300;

void BM_BusiestLevelFrameVsBareBox2D(benchmark::State& state) {
    Log::SetQuiet(true);
    const bench::LevelInfo* level = bench::BusiestLevel();
    if (!level) {
        state.SkipWithError("no levels");
        return;
    }
    double engineTotal = 0, bareTotal = 0;
    std::int64_t frames = 0;
    int bodies = 0, joints = 0, skipped = 0;
    for (auto _ : state) {
        auto world = std::make_unique<World>();
        world->LoadSceneNow(level->scene);
        world->Step(1);
        b2World bare(PhysicsWorld::Of(*world).box2d().GetGravity());
        skipped = bench::CopyWorld(PhysicsWorld::Of(*world), bare).skippedJoints;
        if (!bench::SameOrder(PhysicsWorld::Of(*world).box2d(), bare)) {
            state.SkipWithError("the bare copy does not list its bodies and joints as the engine does");
            return;
        }
        bodies = bare.GetBodyCount();
        joints = bare.GetJointCount();

        const InputFrame idle;
        const double t0 = ThreadSeconds();
        for (int i = 0; i < kStretch; ++i)
            world->Frame(idle);
        const double t1 = ThreadSeconds();
        for (int i = 0; i < kStretch; ++i)
            bare.Step(1.0f / 60.0f, 8, 3);
        const double t2 = ThreadSeconds();
        engineTotal += t1 - t0;
        bareTotal += t2 - t1;
        frames += kStretch;
        // One iteration is one stretch of the engine's frames; per frame figures are counters.
        state.SetIterationTime(t1 - t0);
    }
    state.SetLabel(level->scene);
    state.counters["engine_us"] = 1e6 * engineTotal / double(frames);
    state.counters["bare_us"] = 1e6 * bareTotal / double(frames);
    state.counters["ratio"] = engineTotal / bareTotal;
    state.counters["bodies"] = bodies;
    state.counters["joints"] = joints;
    state.counters["skipped_joints"] = skipped;
}
BENCHMARK(BM_BusiestLevelFrameVsBareBox2D)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_ReplayAllSolutions(benchmark::State& state) {
    Log::SetQuiet(true);
    std::vector<double> factors, millis;
    int passed = 0, levels = 0;
    double gameSeconds = 0, wallSeconds = 0;
    std::string slowest;
    double slowestFactor = 1e30;
    for (auto _ : state) {
        factors.clear();
        millis.clear();
        passed = levels = 0;
        for (const bench::LevelInfo& l : bench::Levels()) {
            if (!l.solution) continue;
            state.PauseTiming();
            auto world = MakeContentWorld();
            state.ResumeTiming();
            const auto t0 = Clock::now();
            const SimResult r = RunSimulation(*world, bench::SolutionRun(l), *l.solution);
            const double wall = Seconds(Clock::now() - t0);
            state.PauseTiming();
            world.reset();
            state.ResumeTiming();
            ++levels;
            passed += r.result == "pass";
            factors.push_back(r.time / wall);
            millis.push_back(1e3 * wall);
            gameSeconds += r.time;
            wallSeconds += wall;
            if (r.time / wall < slowestFactor) {
                slowestFactor = r.time / wall;
                slowest = l.scene;
            }
        }
    }
    state.SetLabel("slowest " + slowest);
    state.counters["levels"] = levels;
    state.counters["passed"] = passed;
    state.counters["median_x_realtime"] = bench::Median(factors);
    state.counters["worst_x_realtime"] = slowestFactor;
    state.counters["median_ms_per_level"] = bench::Median(millis);
    state.counters["total_x_realtime"] = gameSeconds / wallSeconds;
}
BENCHMARK(BM_ReplayAllSolutions)->Iterations(1)->Unit(benchmark::kMillisecond);

enum class Which { Largest, Busiest };

void BM_LoadLevel(benchmark::State& state, Which which) {
    Log::SetQuiet(true);
    const bench::LevelInfo* level = which == Which::Largest ? bench::LargestLevel() : bench::BusiestLevel();
    if (!level) {
        state.SkipWithError("no levels");
        return;
    }
    std::unique_ptr<World> world;
    for (auto _ : state) {
        state.PauseTiming();
        world.reset();
        // A fresh World is a fresh scene and template cache: every file is read and parsed.
        world = std::make_unique<World>();
        state.ResumeTiming();
        world->LoadSceneNow(level->scene);
        // The first frame's first-frame steps build the ropes and the bow's preview dots.
        world->Frame(InputFrame{});
    }
    world.reset();
    state.SetLabel(level->scene + ", " + std::to_string(level->fileBytes) + " bytes");
}
BENCHMARK_CAPTURE(BM_LoadLevel, Largest, Which::Largest)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadLevel, Busiest, Which::Busiest)->Unit(benchmark::kMillisecond);

void BM_StartupToMainMenu(benchmark::State& state) {
    Log::SetQuiet(true);
    double gameSeconds = 0;
    std::unique_ptr<World> world;
    for (auto _ : state) {
        state.PauseTiming(); // the previous World goes away outside the measurement
        world.reset();
        state.ResumeTiming();
        world = std::make_unique<World>();
        world->LoadSceneNow(kStartupScene);
        int frames = 0;
        while (world->activeSceneName() != SceneNames::MainMenu && frames < 60 * 60) {
            world->Frame(InputFrame{});
            ++frames;
        }
        gameSeconds = world->timeExact();
        if (world->activeSceneName() != SceneNames::MainMenu) state.SkipWithError("the main menu never came");
    }
    world.reset();
    state.counters["game_seconds"] = gameSeconds;
}
BENCHMARK(BM_StartupToMainMenu)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace rs
