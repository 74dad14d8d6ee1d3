// The editor's proof of a level, as an author meets it:
//   - Prove on Level 1's layout on the desktop's worker thread: the time from Start to the
//     first solution shown by Poll (the editor polls once a frame; here every half millisecond);
//   - the same in the page's slices (Poll(4) once a frame, nothing else on the thread): the
//     time to the first solution, the frames it took, and the longest and the 99th-percentile
//     slice, which is what the page's frame pays;
//   - Prove on a copy of Level 90 (two gunmen to kill with saws as they walk by, then the boy):
//     the far search's waits for what moves, on the worker thread;
//   - LayoutProblems on a level of 200 pieces, which the editor runs after every edit.
//
//   build/ropeshot_bench --benchmark_filter='Prove|LayoutProblems'
#include "editor/Proof.h"

#include "engine/core/Content.h"
#include "engine/core/ContentDir.h"
#include "engine/core/Log.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

namespace rs {
namespace {

using Clock = std::chrono::steady_clock;
using editor::ProofResult;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

/// A shipped level as the editor starts from a copy of it: the layout without its solution.
Json LayoutOf(int n) {
    const auto file = ContentDir() / "levels" / ("Level" + std::to_string(n) + ".json");
    Json level = ReadContentJson(ContentDir(), file, file.string());
    level.erase("solution");
    level["meta"].erase("arrows");
    return level;
}

Json LevelOneLayout() {
    return LayoutOf(1);
}

/// Proves `level` on the desktop's worker, polling every `pollEvery`: the milliseconds to the
/// end of the search and what it found, or nullopt (and the benchmark skipped) when it found
/// nothing.
std::optional<double> ProveOnWorker(benchmark::State& state, const Json& level, editor::Prover& prover,
                                    Clock::duration pollEvery, const char* failure) {
    const auto start = Clock::now();
    prover.Start(level);
    while (prover.Result().state == ProofResult::State::Searching) {
        std::this_thread::sleep_for(pollEvery);
        prover.Poll();
    }
    const double ms = Ms(Clock::now() - start);
    if (prover.Result().state != ProofResult::State::Found) {
        state.SkipWithError(failure);
        return std::nullopt;
    }
    state.SetIterationTime(ms / 1000.0);
    return ms;
}

void BM_ProveLevelOneLayout(benchmark::State& state) {
    Log::SetQuiet(true);
    const Json level = LevelOneLayout();
    double total = 0;
    for (auto _ : state) {
        editor::Prover prover;
        const auto ms = ProveOnWorker(state, level, prover, std::chrono::microseconds(500),
                                      "Level 1's layout did not prove");
        if (!ms) return;
        total += *ms;
    }
    state.counters["ms_to_solution"] = total / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ProveLevelOneLayout)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ProveLevelNinetyLayout(benchmark::State& state) {
    Log::SetQuiet(true);
    const Json level = LayoutOf(90);
    for (auto _ : state) {
        editor::Prover prover;
        const auto ms = ProveOnWorker(state, level, prover, std::chrono::milliseconds(5),
                                      "Level 90's layout did not prove");
        if (!ms) return;
        state.counters["ms_to_solution"] = *ms;
        state.counters["arrows"] = prover.Result().arrows;
    }
}
BENCHMARK(BM_ProveLevelNinetyLayout)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ProveLevelOneLayoutSliced(benchmark::State& state) {
    Log::SetQuiet(true);
    const Json level = LevelOneLayout();
    constexpr double kSliceMs = 4.0;
    std::vector<double> slices;
    double total = 0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        editor::Prover::Options o;
        o.sliced = true;
        editor::Prover prover(o);
        const auto start = Clock::now();
        prover.Start(level);
        while (prover.Result().state == ProofResult::State::Searching) {
            const auto before = Clock::now();
            prover.Poll(kSliceMs);
            slices.push_back(Ms(Clock::now() - before));
            ++frames;
        }
        const double ms = Ms(Clock::now() - start);
        if (prover.Result().state != ProofResult::State::Found) {
            state.SkipWithError("Level 1's layout did not prove");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        total += ms;
    }
    std::sort(slices.begin(), slices.end());
    const double n = static_cast<double>(state.iterations());
    state.counters["ms_to_solution"] = total / n;
    state.counters["frames_to_solution"] = static_cast<double>(frames) / n;
    state.counters["longest_slice_ms"] = slices.empty() ? 0.0 : slices.back();
    state.counters["p99_slice_ms"] = slices.empty() ? 0.0 : slices[slices.size() * 99 / 100];
}
BENCHMARK(BM_ProveLevelOneLayoutSliced)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

/// The same slices on to the end of the rating (its 200 draws and the sweep of the solution's
/// release), which the page's frames pay for as well.
void BM_ProveAndRateLevelOneLayoutSliced(benchmark::State& state) {
    Log::SetQuiet(true);
    const Json level = LevelOneLayout();
    double longest = 0, total = 0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        editor::Prover::Options o;
        o.sliced = true;
        editor::Prover prover(o);
        const auto start = Clock::now();
        prover.Start(level);
        auto busy = [&] {
            const ProofResult& r = prover.Result();
            return r.state == ProofResult::State::Searching ||
                   (r.state == ProofResult::State::Found && !r.difficulty);
        };
        while (busy()) {
            const auto before = Clock::now();
            prover.Poll(4.0);
            longest = std::max(longest, Ms(Clock::now() - before));
            ++frames;
        }
        const double ms = Ms(Clock::now() - start);
        state.SetIterationTime(ms / 1000.0);
        total += ms;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ms_to_rating"] = total / n;
    state.counters["frames_to_rating"] = static_cast<double>(frames) / n;
    state.counters["longest_slice_ms"] = longest;
}
BENCHMARK(BM_ProveAndRateLevelOneLayoutSliced)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

/// Level 1's layout and 194 more pieces spread over the view: spikes along the ground, saws on
/// ropes up high, decoration between (200 pieces in all).
Json TwoHundredPieces() {
    Json level = LevelOneLayout();
    Json& objects = level["objects"];
    int n = 0;
    auto name = [&](const char* kind) { return std::string(kind) + std::to_string(n++); };
    for (int i = 0; i < 20; ++i) {
        const std::string saw = name("Saw");
        const double x = -6.0 + 0.6 * i;
        objects.push_back(
            {{"template", "templates/saw"}, {"id", saw}, {"name", saw}, {"position", {x, 2.3}}});
        objects.push_back(
            {{"template", "templates/rope"},
             {"name", name("SawRope")},
             {"position", {x, 4.0}},
             {"components",
              {{{"type", "Rope"}, {"boy", "@" + saw}, {"links", 6}, {"RopeDistance", 1.6923}}}}});
    }
    for (int i = 0; i < 40; ++i)
        objects.push_back({{"template", "templates/spikes"},
                           {"name", name("Spikes")},
                           {"position", {-8.0 + 0.4 * i, -3.75}}});
    for (int i = 0; objects.size() < 200; ++i)
        objects.push_back({{"template", "templates/circle"},
                           {"name", name("Circle")},
                           {"position", {-8.0 + 0.2 * (i % 80), -1.0 + 0.5 * (i / 80)}}});
    return level;
}

void BM_LayoutProblems200Pieces(benchmark::State& state) {
    Log::SetQuiet(true);
    const Json level = TwoHundredPieces();
    std::size_t problems = 0;
    for (auto _ : state)
        problems = editor::LayoutProblems(level).size();
    state.counters["pieces"] = static_cast<double>(level["objects"].size());
    state.counters["problems"] = static_cast<double>(problems);
}
BENCHMARK(BM_LayoutProblems200Pieces)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace
} // namespace rs
