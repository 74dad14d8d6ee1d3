// A soak: every level's solution played one after another in one World, the way one long
// session of play loads level after level. Memory is read after each level; the peak must stay
// low and the resident size must not creep up from level to level (a leak per level would).
//
//   build/ropeshot_bench --benchmark_filter=Soak
// With ROPESHOT_SOAK_CSV=file the resident size after each level is written there;
// ROPESHOT_SOAK_PASSES=2 plays all the solutions twice.
#include "LevelBenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>

namespace rs {
namespace {

/// Least-squares slope of y over x.
double Slope(const std::vector<double>& x, const std::vector<double>& y) {
    const double n = double(x.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        sx += x[i];
        sy += y[i];
        sxx += x[i] * x[i];
        sxy += x[i] * y[i];
    }
    const double d = n * sxx - sx * sx;
    return d == 0 ? 0 : (n * sxy - sx * sy) / d;
}

/// Rounds over all the solutions (ROPESHOT_SOAK_PASSES, default 1): a second round visits no
/// new level, so any growth in it is a leak, not a cache filling up.
int Passes() {
    const char* v = std::getenv("ROPESHOT_SOAK_PASSES");
    return v && std::atoi(v) > 0 ? std::atoi(v) : 1;
}

void BM_SoakAllSolutions(benchmark::State& state) {
    Log::SetQuiet(true);
    std::vector<double> index, rssMb;
    int passed = 0;
    for (auto _ : state) {
        index.clear();
        rssMb.clear();
        passed = 0;
        auto world = MakeContentWorld();
        for (int pass = 0; pass < Passes(); ++pass)
            for (const bench::LevelInfo& l : bench::Levels()) {
                if (!l.solution) continue;
                const SimResult r = RunSimulation(*world, bench::SolutionRun(l), *l.solution);
                passed += r.result == "pass";
                index.push_back(double(index.size()));
                rssMb.push_back(double(bench::ResidentBytes()) / (1024.0 * 1024.0));
            }
    }
    if (rssMb.empty()) {
        state.SkipWithError("no level has a solution");
        return;
    }
    if (const char* csv = std::getenv("ROPESHOT_SOAK_CSV")) {
        std::ofstream out(csv);
        out << "level_index,rss_mb\n";
        for (std::size_t i = 0; i < rssMb.size(); ++i)
            out << i << ',' << rssMb[i] << '\n';
    }
    // The first levels warm caches (templates, art sizes, allocator pools): growth is judged on
    // the second half of the run.
    const std::size_t half = rssMb.size() / 2;
    const std::vector<double> x(index.begin() + std::ptrdiff_t(half), index.end());
    const std::vector<double> y(rssMb.begin() + std::ptrdiff_t(half), rssMb.end());
    state.counters["levels"] = double(rssMb.size());
    state.counters["passed"] = passed;
    state.counters["peak_MB"] = double(bench::PeakResidentBytes()) / (1024.0 * 1024.0);
    state.counters["rss_first_MB"] = rssMb.front();
    state.counters["rss_mid_MB"] = rssMb[half];
    state.counters["rss_last_MB"] = rssMb.back();
    state.counters["growth_kB_per_level"] = 1024.0 * Slope(x, y);
}
BENCHMARK(BM_SoakAllSolutions)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace rs
