// How well a rope holds together: one rope of 10 to 200 links with a saw at its end, hanging
// still, let go from the side, or carried back and forth by a rope carrier at speed 4, for a
// minute of game time (tests/rope/RopeHoldScene.h). Reported per case:
//   gap_worst     the widest gap at any hinge of the chain (hook, links, the saw's grip), units
//   over_worst    how far the grip got beyond the chain's length from the hook, units
//   speed_end     the fastest link over the last ten seconds, units per second
//   frame_us      the mean engine frame over the minute (the time of the benchmark itself)
//
//   build/ropeshot_bench --benchmark_filter=RopeHold
#include "../tests/rope/RopeHoldScene.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace rs {
namespace {

void BM_RopeHold(benchmark::State& state) {
    const int links = static_cast<int>(state.range(0));
    const auto motion = static_cast<rope_hold::Motion>(state.range(1));
    constexpr int kFrames = 60 * 60;
    rope_hold::Figures figures;
    double frameUs = 0.0;
    for (auto _ : state) {
        World w;
        const auto t0 = std::chrono::steady_clock::now();
        const auto played = rope_hold::Play(w, links, motion, kFrames);
        const auto t1 = std::chrono::steady_clock::now();
        if (!played) {
            state.SkipWithError("the rope was not built whole");
            return;
        }
        figures = *played;
        frameUs = std::chrono::duration<double, std::micro>(t1 - t0).count() / kFrames;
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["gap_worst"] = figures.worstGap;
    state.counters["over_worst"] = figures.worstOver;
    state.counters["speed_end"] = figures.endSpeed;
    state.counters["frame_us"] = frameUs;
}
BENCHMARK(BM_RopeHold)
    ->ArgNames({"links", "motion"})
    ->ArgsProduct({{10, 30, 60, 100, 200}, {0, 1, 2}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace rs
