// One frame of a scene at the build budget (limits::kMaxSceneBodies, kMaxSceneJoints): the
// game's own ropes, built by their behaviours from the rope and link templates, every body kept
// awake. A scene at the budget must step in real time on one core, with room left for drawing:
// a frame well under 1/60 s.
//
//   taskset -c 0 build/ropeshot_bench --benchmark_filter=SceneBudget
#include "engine/core/Content.h"
#include "engine/core/Limits.h"
#include "engine/core/World.h"
#include "engine/physics/Physics.h"

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace rs {
namespace {

// A rope of the rope template makes its hook's body and hinge, one body and one hinge per link
// and the hook's distance joint to the last link.
constexpr std::size_t RopeBodies(int links) {
    return std::size_t(links) + 1;
}
constexpr std::size_t RopeJoints(int links) {
    return std::size_t(links) + 2;
}

/// As many ropes of `links` links as the budget holds, side by side, each hanging straight down.
Json BudgetScene(int links, int& ropes) {
    ropes = int(
        std::min(limits::kMaxSceneBodies / RopeBodies(links), limits::kMaxSceneJoints / RopeJoints(links)));
    Json objs = Json::array();
    const int perRow = 100;
    for (int r = 0; r < ropes; ++r) {
        const float x = -25.0f + 0.5f * float(r % perRow);
        const float y = 40.0f - 70.0f * float(r / perRow);
        objs.push_back({{"template", "templates/rope"},
                        {"name", "Rope" + std::to_string(r)},
                        {"position", {x, y}},
                        {"components", {{{"type", "Rope"}, {"links", links}}}}});
    }
    return {{"objects", objs}};
}

void BM_SceneBudgetFrame(benchmark::State& state) {
    const int links = int(state.range(0));
    int ropes = 0;
    World w;
    w.scenes().AddScene("Budget", BudgetScene(links, ropes));
    w.LoadSceneNow("Budget");
    b2World& box2d = PhysicsWorld::Of(w).box2d();
    // Swinging ropes in play never rest: every body stays awake, so each frame does full work.
    box2d.SetAllowSleeping(false);
    w.Step(2); // the ropes build their links before the first frame; the joints settle
    if (std::size_t(box2d.GetBodyCount()) > limits::kMaxSceneBodies + 1 ||
        std::size_t(box2d.GetJointCount()) > limits::kMaxSceneJoints)
        throw std::logic_error("the bench scene is past the budget");
    for (auto _ : state)
        w.Step(1);
    state.counters["ropes"] = ropes;
    state.counters["bodies"] = box2d.GetBodyCount();
    state.counters["joints"] = box2d.GetJointCount();
    state.counters["contacts"] = box2d.GetContactCount();
}
// The longest ropes a rope may have, ropes of a level's usual length, and the most ropes.
BENCHMARK(BM_SceneBudgetFrame)->Arg(limits::kMaxRopeLinks)->Arg(17)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace rs
