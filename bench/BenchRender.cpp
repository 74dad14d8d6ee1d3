// Drawing cost with SDL's software renderer at 1280x720 (what headless shots use, and the worst
// case for a player without a GPU): a crowded sample scene, against an empty frame drawn by
// the same renderer in the same process. Counters: frame time p50 / p99 in milliseconds and
// their ratio to the empty frame.
#include "engine/core/Content.h"
#include "engine/core/World.h"
#include "engine/draw/ArtCache.h"
#include "engine/sdl/Renderer.h"
#include "engine/services/PreferenceStore.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Percentiles {
    double p50 = 0, p99 = 0;
};

Percentiles Of(std::vector<double> ms) {
    if (ms.empty()) return {};
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) {
        return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * (ms.size() - 1) + 0.5))];
    };
    return {at(0.50), at(0.99)};
}

/// Frame times (ms) of drawing `scene` (empty: a scene with nothing in it) for `frames` frames,
/// the world advancing one simulation frame between draws (untimed), so animations move.
std::vector<double> DrawTimes(const std::string& scene, int frames) {
    rs::World world;
    if (scene.empty()) world.scenes().AddScene("Empty", rs::Json{{"objects", rs::Json::array()}});
    world.LoadSceneNow(scene.empty() ? "Empty" : scene);
    world.Step(1);
    auto r = rs::Renderer::CreateOffscreen(1280, 720);
    r->DrawFrame(world); // the first frame rasterises every picture; measured apart
    std::vector<double> ms;
    ms.reserve(frames);
    for (int i = 0; i < frames; ++i) {
        world.Step(1);
        const auto t0 = std::chrono::steady_clock::now();
        r->DrawFrame(world);
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    return ms;
}

void BM_SoftwareFrameBusyScene(benchmark::State& state) {
    rs::prefs::OpenInMemory();
    const Percentiles empty = Of(DrawTimes("", 120));
    std::vector<double> all;
    for (auto _ : state) {
        auto ms = DrawTimes("render_busy", 60);
        all.insert(all.end(), ms.begin(), ms.end());
        double sum = 0;
        for (double v : ms)
            sum += v;
        state.SetIterationTime(sum / 1000.0);
    }
    const Percentiles busy = Of(all);
    state.counters["p50_ms"] = busy.p50;
    state.counters["p99_ms"] = busy.p99;
    state.counters["empty_p50_ms"] = empty.p50;
    state.counters["p50_vs_empty"] = empty.p50 > 0 ? busy.p50 / empty.p50 : 0;
    state.counters["frames"] = static_cast<double>(all.size());
}
BENCHMARK(BM_SoftwareFrameBusyScene)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

/// The level with the most objects once loaded and settled for a frame (ropes built, the HUD
/// up); the first such level in level order when several tie.
std::string BusiestLevel(int* objectCount) {
    static std::string best;
    static int bestCount = -1;
    if (bestCount < 0) {
        rs::World world;
        for (int n = 1;; ++n) {
            const std::string name = "Level" + std::to_string(n);
            if (!world.scenes().Resolve(name)) break;
            world.LoadSceneNow(name);
            world.Step(1);
            const int count = static_cast<int>(world.AllObjects().size());
            if (count > bestCount) {
                bestCount = count;
                best = name;
            }
        }
    }
    *objectCount = bestCount;
    return best;
}

/// The busiest real level at 1280x720, as a player without a GPU would see it drawn.
void BM_SoftwareFrameBusiestLevel(benchmark::State& state) {
    rs::prefs::OpenInMemory();
    int objects = 0;
    const std::string level = BusiestLevel(&objects);
    if (level.empty()) {
        state.SkipWithError("no levels under content/levels");
        return;
    }
    std::vector<double> all;
    for (auto _ : state) {
        auto ms = DrawTimes(level, 120);
        all.insert(all.end(), ms.begin(), ms.end());
        double sum = 0;
        for (double v : ms)
            sum += v;
        state.SetIterationTime(sum / 1000.0);
    }
    const Percentiles p = Of(all);
    state.SetLabel(level);
    state.counters["p50_ms"] = p.p50;
    state.counters["p99_ms"] = p.p99;
    state.counters["objects"] = objects;
    state.counters["frames"] = static_cast<double>(all.size());
}
BENCHMARK(BM_SoftwareFrameBusiestLevel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

/// The first frame of a scene: every picture rasterised from its SVG.
void BM_SoftwareFirstFrameBusyScene(benchmark::State& state) {
    rs::prefs::OpenInMemory();
    for (auto _ : state) {
        rs::World world;
        world.LoadSceneNow("render_busy");
        world.Step(1);
        auto r = rs::Renderer::CreateOffscreen(1280, 720);
        const auto t0 = std::chrono::steady_clock::now();
        r->DrawFrame(world);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        state.counters["rasterised"] = static_cast<double>(r->stats().rasterisations);
    }
}
BENCHMARK(BM_SoftwareFirstFrameBusyScene)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

/// The first frame of a screen as a later start of the game draws it: a fresh renderer whose
/// pictures are all on disk already (the art cache was filled by a first renderer, untimed).
/// `cold_ms` is that first renderer's frame, every picture rasterised from its SVG.
void BM_FirstFrameFromArtCache(benchmark::State& state, const char* scene) {
    rs::prefs::OpenInMemory();
    const rs::testing::TempDir cacheDir("ropeshot-bench-firstframe");
    const std::filesystem::path& cache = cacheDir.path();
    auto firstFrame = [&](std::int64_t* rasterised) {
        rs::World world;
        world.LoadSceneNow(scene);
        world.Step(1);
        auto r = rs::Renderer::CreateOffscreen(1280, 720);
        r->UseArtCache(cache);
        const auto t0 = std::chrono::steady_clock::now();
        r->DrawFrame(world);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (rasterised) *rasterised = r->stats().rasterisations;
        return s;
    };
    const double coldMs = firstFrame(nullptr) * 1000.0;
    std::int64_t rasterised = 0;
    for (auto _ : state)
        state.SetIterationTime(firstFrame(&rasterised));
    state.counters["cold_ms"] = coldMs;
    state.counters["rasterised"] = static_cast<double>(rasterised);
    rs::prefs::Close();
}
/// Reading one full-screen picture (1920x1080) back from the art cache: opening, reading and
/// checking it (size, header, the checksum of its 8 MB of pixels); `checksum_ms` is the checksum
/// alone.
void BM_ArtCacheReadFullScreen(benchmark::State& state) {
    const rs::testing::TempDir cacheDir("ropeshot-bench-artread");
    rs::ArtCache cache(cacheDir.path());
    constexpr int kW = 1920, kH = 1080;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kW) * kH * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
    cache.Store(1, kW, kH, kW, kH, pixels.data(), kW * 4);
    for (auto _ : state) {
        auto back = cache.Load(1, kW, kH);
        if (!back) state.SkipWithError("the picture did not read back");
        benchmark::DoNotOptimize(back);
    }
    const auto t0 = std::chrono::steady_clock::now();
    constexpr int kRounds = 20;
    std::uint64_t sum = 0;
    for (int i = 0; i < kRounds; ++i)
        sum += rs::ArtCache::Checksum(pixels.data(), pixels.size());
    benchmark::DoNotOptimize(sum);
    state.counters["checksum_ms"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / kRounds;
}
BENCHMARK(BM_ArtCacheReadFullScreen)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_FirstFrameFromArtCache, Startup, "Startup")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_FirstFrameFromArtCache, MainMenu, "MainMenu")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_FirstFrameFromArtCache, LevelMap, "LevelMap")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_FirstFrameFromArtCache, Level244, "Level244")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

} // namespace
