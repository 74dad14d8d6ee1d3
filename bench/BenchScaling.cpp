// How the engine scales with the size of a scene: 270, 2,700, 6,900 and 13,800 bodies made of
// copies of one small room of 30 bodies (a floor and four ledges on static bodies of their own,
// a rope of 12 links hung from a kinematic hook and let go from the side, and a pile of 12
// boxes that fall onto the floor and settle), laid out in a grid so that rooms never meet.
//
//   - BM_ScalingFrameVsBareBox2D: one frame through the engine against a bare Box2D world with
//     the same bodies, fixtures and joints, stepped the same way (one 1/60 s step, 8 velocity
//     and 3 position iterations), over the first 300 frames after set-up (ropes swinging, piles
//     falling and coming to rest), taken again from set-up each round; thread CPU time.
//   - BM_ScalingSetUp: a fresh World, the scene loaded and its first frame run (every body,
//     collider and joint made), then the scene unloaded by loading an empty one.
//
//   build/ropeshot_bench --benchmark_filter=Scaling
#include "BareWorld.h"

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

constexpr int kRoomBodies = 30;
constexpr int kRopeLinks = 12;
constexpr int kPile = 12;
constexpr float kRoomWidth = 14.0f;
constexpr float kRoomHeight = 12.0f;

/// One room at (ox, oy): five static pieces, a hook with its rope, and a pile of boxes.
void AddRoom(Json& objects, int room, float ox, float oy) {
    const std::string r = std::to_string(room);
    auto still = [&](const std::string& name, Vec2 at, Vec2 size) {
        objects.push_back({{"name", name + r},
                           {"position", {ox + at.x, oy + at.y}},
                           {"components", {{{"type", "BoxCollider2D"}, {"size", {size.x, size.y}}}}}});
    };
    still("Floor", {0, 0}, {12, 0.5f});
    still("LedgeA", {-4, 3}, {2.5f, 0.3f});
    still("LedgeB", {4, 3}, {2.5f, 0.3f});
    still("LedgeC", {-4, 6}, {2.5f, 0.3f});
    still("LedgeD", {4, 6}, {2.5f, 0.3f});

    const std::string hook = "Hook" + r;
    objects.push_back({{"name", hook},
                       {"id", hook},
                       {"position", {ox, oy + 10}},
                       {"components", {{{"type", "Rigidbody2D"}, {"bodyType", "Kinematic"}}}}});
    std::string previous = hook;
    for (int i = 0; i < kRopeLinks; ++i) {
        const std::string n = "Link" + r + "_" + std::to_string(i);
        // Laid out along a slope, so the rope swings down when the scene starts.
        objects.push_back(
            {{"name", n},
             {"id", n},
             {"layer", 8},
             {"position", {ox + 0.2f * float(i + 1), oy + 10 - 0.22f * float(i + 1)}},
             {"components",
              {{{"type", "Rigidbody2D"}, {"mass", 0.004}, {"linearDamping", 0.3}, {"angularDamping", 2.0}},
               {{"type", "BoxCollider2D"}, {"size", {0.18, 0.31}}, {"isTrigger", true}},
               {{"type", "HingeJoint2D"},
                {"connectedBody", "@" + previous},
                {"autoConfigureConnectedAnchor", true}}}}});
        previous = n;
    }
    for (int i = 0; i < kPile; ++i) {
        const int column = i % 4, row = i / 4;
        // A little off square, so the pile tumbles a bit before it rests.
        objects.push_back(
            {{"name", "Box" + r + "_" + std::to_string(i)},
             {"position", {ox - 5 + 0.62f * float(column) + 0.05f * float(row), oy + 1 + 0.7f * float(row)}},
             {"rotation", {0, 0, 3.0f * float(row)}},
             {"components",
              {{{"type", "Rigidbody2D"}, {"mass", 0.5}},
               {{"type", "BoxCollider2D"}, {"size", {0.5, 0.5}}}}}});
    }
}

/// A scene of `bodies` bodies (a multiple of a room's 30), rooms in a square-ish grid.
Json ScalingScene(int bodies) {
    const int rooms = bodies / kRoomBodies;
    const int columns = static_cast<int>(std::ceil(std::sqrt(double(rooms))));
    Json objects = Json::array();
    for (int i = 0; i < rooms; ++i)
        AddRoom(objects, i, kRoomWidth * float(i % columns), kRoomHeight * float(i / columns));
    return {{"objects", objects}};
}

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

std::unique_ptr<World> MakeWorld(int bodies) {
    auto w = std::make_unique<World>(PastTheBudget());
    w->scenes().AddScene("Scaling", ScalingScene(bodies));
    w->scenes().AddScene("Empty", Json{{"objects", Json::array()}});
    return w;
}

constexpr int kStretch = 300;
constexpr int kTurn = 10;

void BM_ScalingFrameVsBareBox2D(benchmark::State& state) {
    Log::SetQuiet(true);
    const int n = static_cast<int>(state.range(0));
    double engineTotal = 0, bareTotal = 0;
    std::int64_t frames = 0;
    int bodies = 0, joints = 0;
    for (auto _ : state) {
        auto world = MakeWorld(n);
        world->LoadSceneNow("Scaling");
        world->Step(1);
        b2World bare(PhysicsWorld::Of(*world).box2d().GetGravity());
        bench::CopyWorld(PhysicsWorld::Of(*world), bare);
        if (!bench::SameOrder(PhysicsWorld::Of(*world).box2d(), bare)) {
            state.SkipWithError("the bare copy does not list its bodies and joints as the engine does");
            return;
        }
        bodies = bare.GetBodyCount();
        joints = bare.GetJointCount();
        const InputFrame idle;
        // The two take turns every few frames, so that a machine busy with other work slows
        // both alike.
        double engine = 0, plain = 0;
        for (int done = 0; done < kStretch; done += kTurn) {
            const double t0 = ThreadSeconds();
            for (int i = 0; i < kTurn; ++i)
                world->Frame(idle);
            const double t1 = ThreadSeconds();
            for (int i = 0; i < kTurn; ++i)
                bare.Step(1.0f / 60.0f, 8, 3);
            const double t2 = ThreadSeconds();
            engine += t1 - t0;
            plain += t2 - t1;
        }
        engineTotal += engine;
        bareTotal += plain;
        frames += kStretch;
        state.SetIterationTime(engine);
    }
    state.counters["engine_us"] = 1e6 * engineTotal / double(frames);
    state.counters["bare_us"] = 1e6 * bareTotal / double(frames);
    state.counters["ratio"] = engineTotal / bareTotal;
    state.counters["bodies"] = bodies;
    state.counters["joints"] = joints;
}
BENCHMARK(BM_ScalingFrameVsBareBox2D)
    ->ArgName("bodies")
    ->Arg(270)
    ->Arg(2700)
    ->Arg(6900)
    ->Arg(13800)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

void BM_ScalingSetUp(benchmark::State& state) {
    Log::SetQuiet(true);
    const int n = static_cast<int>(state.range(0));
    double setUp = 0, unload = 0;
    std::int64_t rounds = 0;
    int bodies = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto world = MakeWorld(n);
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
