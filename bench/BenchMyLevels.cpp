// What the player waits for around their own levels: reading a pasted share code (decoding, every
// content limit and the proof of a level not proven before in the run), unpacking a code's text
// alone and packing it (with the code's length in characters, packed and as the first version
// wrote it, as counters), and opening the map's page of saved levels (each file read and
// checked), for a folder of 1 and of 50 levels.
//
//   build/ropeshot_bench --benchmark_filter=MyLevels
#include "editor/MyLevels.h"

#include "editor/CodePack.h"

#include "support/TempDir.h"

#include "engine/core/ContentDir.h"
#include "engine/core/Log.h"
#include "engine/services/PreferenceStore.h"

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

namespace rs {
namespace {

Json LevelOne(int n) {
    Json j = Json::parse(testing::ReadFile(ContentDir() / "levels" / "Level1.json"));
    j["meta"]["title"] = "Level copy " + std::to_string(n);
    return j;
}

void BM_MyLevels_ImportCode(benchmark::State& state) {
    Log::SetQuiet(true);
    prefs::OpenInMemory();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A title of its own each time: the proof is not taken from what this run proved before.
        // Argument 1 reads a code of the first version (the text unpacked), 2 one of today's.
        const Json level = LevelOne(++n);
        const std::string code = state.range(0) == 1 ? editor::PlainCodeOf(level) : editor::CodeOf(level);
        state.ResumeTiming();
        std::string error;
        if (!editor::ImportCode(code, &error)) throw std::runtime_error(error);
    }
}
BENCHMARK(BM_MyLevels_ImportCode)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

Json Shipped(int n) {
    return Json::parse(testing::ReadFile(ContentDir() / "levels" / ("Level" + std::to_string(n) + ".json")));
}

void CodeLengths(benchmark::State& state, const Json& level) {
    state.counters["code_chars"] = static_cast<double>(editor::CodeOf(level).size());
    state.counters["plain_code_chars"] = static_cast<double>(editor::PlainCodeOf(level).size());
}

void BM_MyLevels_UnpackCode(benchmark::State& state) {
    const Json level = Shipped(static_cast<int>(state.range(0)));
    const std::string text = level.dump();
    const std::string packed = editor::PackCode(text);
    for (auto _ : state)
        benchmark::DoNotOptimize(editor::UnpackCode(packed, text.size()));
    CodeLengths(state, level);
}
BENCHMARK(BM_MyLevels_UnpackCode)->Arg(1)->Arg(90)->Arg(241)->Unit(benchmark::kMicrosecond);

void BM_MyLevels_PackCode(benchmark::State& state) {
    const Json level = Shipped(static_cast<int>(state.range(0)));
    const std::string text = level.dump();
    for (auto _ : state)
        benchmark::DoNotOptimize(editor::PackCode(text));
    CodeLengths(state, level);
}
BENCHMARK(BM_MyLevels_PackCode)->Arg(1)->Arg(90)->Arg(241)->Unit(benchmark::kMicrosecond);

void BM_MyLevels_ListTheFolder(benchmark::State& state) {
    Log::SetQuiet(true);
    testing::ScopedDataDir data;
    prefs::OpenInMemory();
    for (int i = 0; i < state.range(0); ++i)
        if (editor::SaveMyLevel(LevelOne(i)).empty()) throw std::runtime_error("cannot save");
    for (auto _ : state)
        benchmark::DoNotOptimize(editor::ListMyLevels());
}
BENCHMARK(BM_MyLevels_ListTheFolder)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace rs
