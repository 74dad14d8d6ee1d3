// How the engine scales with the size of a scene: 270, 2,700, 6,900 and 13,800 bodies made of
// copies of a room of 30 bodies (see ScalingPlan.h), laid out in a grid so that rooms never meet.
//
//   - BM_ScalingFrameVsBareBox2D: one frame through the engine against a bare Box2D world built
//     from the same plan with plain Box2D calls, stepped as Box2D is stepped by default (one
//     1/60 s step, 8 velocity and 3 position iterations), thread CPU time, the two taking turns
//     every ten frames in one process. Three kinds of room:
//       swinging: two ropes let go from the side, every dynamic body awake throughout; the 300
//                 frames after set-up, taken again from set-up each round;
//       resting:  a hanging rope and a square pile, measured once everything is asleep in both
//                 worlds;
//       settling: a rope let go from the side and a tumbling pile, the 300 frames after set-up.
//   - BM_ScalingSetUp: a fresh World, the scene loaded and its first frame run (every body,
//     collider and joint made), then the scene unloaded by loading an empty one.
//
//   build/ropeshot_bench --benchmark_filter=Scaling
#include "ScalingPlan.h"

#include "engine/core/Content.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/physics/Physics.h"

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <string>

namespace rs {
namespace {

using bench::RoomKind;

double ThreadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

// These scenes go far past the build budget a content scene is held to: they measure how the
// engine's cost grows, not what a level may hold.
WorldOptions PastTheBudget() {
    WorldOptions o;
    o.maxSceneBodies = o.maxSceneJoints = std::size_t(-1);
    return o;
}

std::unique_ptr<World> MakeWorld(const bench::Plan& plan) {
    auto w = std::make_unique<World>(PastTheBudget());
    for (auto [a, b] : plan.keptApart)
        PhysicsWorld::Of(*w).IgnoreLayerCollision(a, b);
    w->scenes().AddScene("Scaling", bench::SceneOf(plan));
    w->scenes().AddScene("Empty", Json{{"objects", Json::array()}});
    return w;
}

constexpr int kStretch = 300;
constexpr int kTurn = 10;
// Frames a resting scene gets to fall asleep in before it is measured.
constexpr int kMaxSettle = 1200;

/// The engine's world and the bare one, built from one plan, both after the engine's first frame.
struct Pair {
    std::unique_ptr<World> world;
    std::unique_ptr<b2World> bare;
};

Pair SetUp(const bench::Plan& plan) {
    Pair p;
    p.world = MakeWorld(plan);
    p.world->LoadSceneNow("Scaling");
    p.world->Step(1);
    p.bare = std::make_unique<b2World>(PhysicsWorld::Of(*p.world).box2d().GetGravity());
    bench::BuildBare(plan, *p.bare);
    p.bare->Step(1.0f / 60.0f, 8, 3);
    return p;
}

void BM_ScalingFrameVsBareBox2D(benchmark::State& state) {
    Log::SetQuiet(true);
    const auto kind = static_cast<RoomKind>(state.range(0));
    const bench::Plan plan = bench::ScalingPlan(kind, static_cast<int>(state.range(1)));
    const InputFrame idle;
    double engineTotal = 0, bareTotal = 0, awakeTotal = 0, dynamicTotal = 0;
    // Box2D's own measure of its step (wall time, ms): how much of a difference is inside it.
    double engineStep = 0, bareStep = 0;
    std::int64_t frames = 0, turns = 0;
    int bodies = 0, joints = 0;
    Pair kept;
    if (kind == RoomKind::Resting) {
        // Set up once: a resting scene stays as it is from round to round.
        kept = SetUp(plan);
        for (int i = 0; i < kMaxSettle; ++i) {
            kept.world->Frame(idle);
            kept.bare->Step(1.0f / 60.0f, 8, 3);
            if (bench::AwakeBodies(PhysicsWorld::Of(*kept.world).box2d()) == 0 &&
                bench::AwakeBodies(*kept.bare) == 0)
                break;
        }
    }
    for (auto _ : state) {
        Pair fresh;
        if (kind != RoomKind::Resting) fresh = SetUp(plan);
        Pair& p = kind == RoomKind::Resting ? kept : fresh;
        b2World& engineBox2D = PhysicsWorld::Of(*p.world).box2d();
        if (!bench::SameWorld(engineBox2D, *p.bare)) {
            state.SkipWithError("the bare world is not the world the engine made of the plan");
            return;
        }
        bodies = p.bare->GetBodyCount();
        joints = p.bare->GetJointCount();
        int dynamic = 0;
        for (b2Body* b = p.bare->GetBodyList(); b; b = b->GetNext())
            dynamic += b->GetType() == b2_dynamicBody;
        // The two take turns every few frames, so that a machine busy with other work slows
        // both alike.
        double engine = 0, plain = 0;
        for (int done = 0; done < kStretch; done += kTurn) {
            const double t0 = ThreadSeconds();
            for (int i = 0; i < kTurn; ++i) {
                p.world->Frame(idle);
                engineStep += engineBox2D.GetProfile().step;
            }
            const double t1 = ThreadSeconds();
            for (int i = 0; i < kTurn; ++i) {
                p.bare->Step(1.0f / 60.0f, 8, 3);
                bareStep += p.bare->GetProfile().step;
            }
            const double t2 = ThreadSeconds();
            engine += t1 - t0;
            plain += t2 - t1;
            awakeTotal += bench::AwakeBodies(engineBox2D);
            dynamicTotal += dynamic;
            ++turns;
        }
        engineTotal += engine;
        bareTotal += plain;
        frames += kStretch;
        state.SetIterationTime(engine);
    }
    state.counters["engine_us"] = 1e6 * engineTotal / double(frames);
    state.counters["bare_us"] = 1e6 * bareTotal / double(frames);
    state.counters["ratio"] = engineTotal / bareTotal;
    state.counters["box2d_ratio"] = bareStep > 0 ? engineStep / bareStep : 0.0;
    state.counters["awake"] = dynamicTotal > 0 ? awakeTotal / dynamicTotal : 0.0;
    state.counters["bodies"] = bodies;
    state.counters["joints"] = joints;
}
BENCHMARK(BM_ScalingFrameVsBareBox2D)
    ->ArgNames({"room", "bodies"})
    ->ArgsProduct({{int(RoomKind::Swinging), int(RoomKind::Resting), int(RoomKind::Settling)},
                   {270, 2700, 6900, 13800}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

void BM_ScalingSetUp(benchmark::State& state) {
    Log::SetQuiet(true);
    const bench::Plan plan = bench::ScalingPlan(RoomKind::Settling, static_cast<int>(state.range(0)));
    double setUp = 0, unload = 0;
    std::int64_t rounds = 0;
    int bodies = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto world = MakeWorld(plan);
        state.ResumeTiming();
        const double t0 = ThreadSeconds();
        world->LoadSceneNow("Scaling");
        world->Step(1);
        const double t1 = ThreadSeconds();
        bodies = PhysicsWorld::Of(*world).box2d().GetBodyCount();
        world->LoadSceneNow("Empty");
        const double t2 = ThreadSeconds();
        setUp += t1 - t0;
        unload += t2 - t1;
        ++rounds;
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
    state.counters["setup_ms"] = 1e3 * setUp / double(rounds);
    state.counters["unload_ms"] = 1e3 * unload / double(rounds);
    state.counters["bodies"] = bodies;
}
BENCHMARK(BM_ScalingSetUp)
    ->ArgName("bodies")
    ->Arg(270)
    ->Arg(2700)
    ->Arg(6900)
    ->Arg(13800)
    ->Unit(benchmark::kMillisecond);

/// A scene of nothing but static boxes (colliders on static bodies of their own), loaded with
/// its first frame and unloaded again.
void BM_StaticBoxesSetUp(benchmark::State& state) {
    Log::SetQuiet(true);
    const int n = static_cast<int>(state.range(0));
    Json objects = Json::array();
    for (int i = 0; i < n; ++i)
        objects.push_back({{"name", "Box"},
                           {"position", {float(i % 400), float(i / 400)}},
                           {"components", {{{"type", "BoxCollider2D"}, {"size", {0.5, 0.5}}}}}});
    const Json scene{{"objects", objects}};
    double setUp = 0, unload = 0;
    std::int64_t rounds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<World>(PastTheBudget());
        world->scenes().AddScene("Boxes", scene);
        world->scenes().AddScene("Empty", Json{{"objects", Json::array()}});
        state.ResumeTiming();
        const double t0 = ThreadSeconds();
        world->LoadSceneNow("Boxes");
        world->Step(1);
        const double t1 = ThreadSeconds();
        world->LoadSceneNow("Empty");
        const double t2 = ThreadSeconds();
        setUp += t1 - t0;
        unload += t2 - t1;
        ++rounds;
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
    state.counters["setup_ms"] = 1e3 * setUp / double(rounds);
    state.counters["unload_ms"] = 1e3 * unload / double(rounds);
}
BENCHMARK(BM_StaticBoxesSetUp)->ArgName("boxes")->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace rs
