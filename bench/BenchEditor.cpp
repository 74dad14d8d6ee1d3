// The editor's frame on a level of 200 pieces, the CPU's work without a GPU: counters p50 / p99 in
// milliseconds of one World::Frame of the editor's scene while
//   - nothing happens (the player looks);
//   - a piece is dragged across the level, the pointer moving every frame (the pictures follow
//     and the marks are laid out again each frame);
//   - a ledge's width is dragged (every step of the handle makes the level's picture anew: the
//     dearest edit a frame can hold);
// and, for comparison, the same idle frame drawn by SDL's software renderer at 1280x720.
//
//   build/ropeshot_bench --benchmark_filter=Editor
#include "editor/EditorSession.h"
#include "editor/LevelDocument.h"
#include "engine/core/World.h"
#include "engine/draw/Camera.h"
#include "engine/sdl/Renderer.h"
#include "engine/services/PreferenceStore.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace rs {
namespace {

using editor::EditorSession;
using editor::LevelDocument;

/// 200 pieces: a bow, the ground, ledges, saws on their ropes, spikes, springs, rings, sticks.
Json TwoHundredPieces() {
    LevelDocument doc;
    doc.Add("bow", {-7.0f, -3.0f});
    doc.Add("ground", {0, 0});
    doc.Add("goal", {7.8f, -3.2f});
    const int boy = *doc.Add("boy", {1.5f, -1.8f});
    doc.AddRope({1.5f, 3.1f}, boy);
    for (int i = 0; doc.Count() < 200; ++i) {
        const float x = -8.0f + static_cast<float>(i % 16);
        const float y = -3.5f + static_cast<float>((i / 16) % 8);
        static const char* kinds[] = {"ring", "spikes", "spring", "saw", "stick", "ledge1"};
        doc.Add(kinds[i % 6], {x, y});
    }
    return doc.json();
}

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

/// Frames of the editor with the input `input(frame)` gives, timed one by one.
void EditorFrames(benchmark::State& state, const std::function<InputFrame(int)>& input, bool draw) {
    prefs::OpenInMemory();
    EditorSession::Get().Begin(TwoHundredPieces(), "a bench level");
    World world;
    world.LoadSceneNow(editor::kEditorScene);
    world.Step(2);
    std::unique_ptr<Renderer> r;
    if (draw) {
        r = Renderer::CreateOffscreen(1280, 720);
        r->DrawFrame(world); // the first frame rasterises every picture; not measured
    }
    std::vector<double> ms;
    int frame = 0;
    for (auto _ : state) {
        const InputFrame in = input(frame++);
        const auto t0 = std::chrono::steady_clock::now();
        world.Frame(in);
        if (r) r->DrawFrame(world);
        const double t =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        ms.push_back(t);
        state.SetIterationTime(t / 1000.0);
    }
    const Percentiles p = Of(ms);
    state.counters["p50_ms"] = p.p50;
    state.counters["p99_ms"] = p.p99;
    state.counters["pieces"] = EditorSession::Get().doc.Count();
}

Vec2 ScreenOf(Vec2 at) {
    return Vec2(Camera::WorldToScreen(Vec3(at, 0.0f)));
}

void BM_EditorFrameIdle(benchmark::State& state) {
    EditorFrames(
        state, [](int) { return InputFrame{}; }, false);
}
BENCHMARK(BM_EditorFrameIdle)->UseManualTime()->Iterations(600)->Unit(benchmark::kMillisecond);

void BM_EditorFrameDragging(benchmark::State& state) {
    // The boy, taken by his body and carried to and fro a little further every frame.
    EditorFrames(
        state,
        [](int f) {
            InputFrame in;
            const float x = 1.5f + 2.0f * std::sin(static_cast<float>(f) * 0.05f);
            in.pointer = ScreenOf({f == 0 ? 1.5f : x, -2.4f});
            in.pointerHeld = true;
            return in;
        },
        false);
}
BENCHMARK(BM_EditorFrameDragging)->UseManualTime()->Iterations(600)->Unit(benchmark::kMillisecond);

void BM_EditorFrameResizing(benchmark::State& state) {
    // The first ledge's square handle, dragged out and in.
    const LevelDocument doc(TwoHundredPieces());
    int ledge = 0;
    for (int i = 0; i < doc.Count(); ++i)
        if (doc.Kind(i) == editor::PieceKind::Ledge) {
            ledge = i;
            break;
        }
    const Vec2 centre = doc.Position(ledge);
    EditorFrames(
        state,
        [centre, ledge](int f) {
            InputFrame in;
            if (f == 0) {
                EditorSession::Get().selection = {ledge};
                return in;
            }
            const float reach = 2.25f + 1.0f * std::abs(std::sin(static_cast<float>(f) * 0.05f));
            in.pointer = ScreenOf(centre + Vec2(f == 1 ? 2.25f : reach, 0.0f));
            in.pointerHeld = true;
            return in;
        },
        false);
}
BENCHMARK(BM_EditorFrameResizing)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);

void BM_EditorFrameIdleDrawnInSoftware(benchmark::State& state) {
    EditorFrames(
        state, [](int) { return InputFrame{}; }, true);
}
BENCHMARK(BM_EditorFrameIdleDrawnInSoftware)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace rs
