// One frame of ten ropes of 25 links, through the engine, against a bare Box2D world holding
// the same bodies, fixtures and joints stepped the same way (one 1/60 s step, 8 velocity and 3
// position iterations). The ratio is what the engine's bookkeeping costs on top of Box2D:
// transform sync in and out, contact buffering, sweeps and per-frame behaviour calls.
//
//   build/ropeshot_bench --benchmark_filter=Ropes
#include "BareWorld.h"
#include "engine/core/Content.h"
#include "engine/core/World.h"
#include "engine/physics/Physics.h"

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <map>

namespace rs {
namespace {

constexpr int kRopes = 10;
constexpr int kLinks = 25;

Json RopeScene() {
    Json objs = Json::array();
    for (int r = 0; r < kRopes; ++r) {
        const float x = -7.0f + 1.5f * r;
        // Appended, not joined to a literal: GCC 12 at -O3 sees a false overlap (-Wrestrict).
        std::string hook = "H";
        hook += std::to_string(r);
        objs.push_back({{"name", hook},
                        {"id", hook},
                        {"position", {x, 4.5}},
                        {"components", {{{"type", "Rigidbody2D"}, {"bodyType", "Kinematic"}}}}});
        for (int i = 0; i < kLinks; ++i) {
            std::string n = "R";
            n += std::to_string(r);
            n += "L";
            n += std::to_string(i);
            // Start each chain swinging: links laid out along a slope.
            objs.push_back({{"name", n},
                            {"id", n},
                            {"position", {x + 0.15 * (i + 1), 4.5 - 0.25 * (i + 1)}},
                            {"components",
                             {{{"type", "Rigidbody2D"},
                               {"mass", 0.004},
                               {"linearDamping", 0.3},
                               {"angularDamping", 2.0}},
                              {{"type", "BoxCollider2D"}, {"size", {0.18, 0.31}}, {"isTrigger", true}}}}});
            objs[objs.size() - 2]["components"].push_back({{"type", "HingeJoint2D"},
                                                           {"connectedBody", "@" + n},
                                                           {"autoConfigureConnectedAnchor", true}});
        }
    }
    return {{"objects", objs}};
}

/// What the world stepped looks like at the end: bodies, contacts and how many are awake.
void ReportWorld(benchmark::State& state, b2World& world) {
    state.counters["bodies"] = world.GetBodyCount();
    state.counters["contacts"] = world.GetContactCount();
    int awake = 0;
    for (b2Body* b = world.GetBodyList(); b; b = b->GetNext())
        awake += b->IsAwake();
    state.counters["awake"] = awake;
}

void BM_RopesEngineFrame(benchmark::State& state) {
    World w;
    w.scenes().AddScene("BenchRopes", RopeScene());
    w.LoadSceneNow("BenchRopes");
    // Swinging ropes in play never rest: keep every body awake so both sides do full work.
    PhysicsWorld::Of(w).box2d().SetAllowSleeping(false);
    w.Step(30);
    for (auto _ : state)
        w.Step(1);
    ReportWorld(state, PhysicsWorld::Of(w).box2d());
}
BENCHMARK(BM_RopesEngineFrame)->Unit(benchmark::kMicrosecond);

void BM_RopesBareBox2DStep(benchmark::State& state) {
    World w;
    w.scenes().AddScene("BenchRopes", RopeScene());
    w.LoadSceneNow("BenchRopes");
    w.Step(30);
    b2World bare(b2Vec2(0.0f, -9.81f));
    bare.SetAllowSleeping(false);
    bench::CopyWorld(PhysicsWorld::Of(w), bare);
    for (auto _ : state)
        bare.Step(1.0f / 60.0f, 8, 3);
    ReportWorld(state, bare);
}
BENCHMARK(BM_RopesBareBox2DStep)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace rs
