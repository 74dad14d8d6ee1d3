// Frame time while a gunman fires every frame at a boy his bullets miss. Each second of fire
// adds 60 bullets; the engine removes a bullet once it is far outside the level, so the count
// levels off (about 130 here) however long the fire goes on: this shows what they cost per
// frame after 2, 10, 30, 60 and 120 seconds of fire, against the same scene with the gunman
// holding fire (the boy at another height), and against as many plain bodies flying the same
// way with no behaviour on them (created up front, never far enough out to be removed).
#include "engine/core/Content.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "engine/physics/Physics.h"

#include <benchmark/benchmark.h>

namespace {

using rs::Json;

Json Scene(bool firing) {
    Json gunman = {{"template", "templates/gunman"}, {"name", "Gunman"}, {"position", {3, -3}}};
    gunman["components"] =
        Json::array({{{"type", "Enemy"}, {"EnemyCurrentPosition", firing ? "Top" : "Level3"}}});
    // The boy hangs still well above the line of fire.
    Json boy = {{"template", "templates/boy"}, {"position", {-3, 3}}};
    boy["components"] = Json::array(
        {{{"type", "Rigidbody2D"}, {"bodyType", "Kinematic"}},
         {{"type", "Boy"}, {"NewLevelDialogTemplate", nullptr}, {"FailLevelDialogTemplate", nullptr}}});
    Json ground = {{"name", "Ground"},
                   {"tag", "ground"},
                   {"position", {0, -4.5}},
                   {"components", Json::array({{{"type", "BoxCollider2D"}, {"size", {40, 1}}}})}};
    return {{"objects", Json::array({gunman, boy, ground})}};
}

int Bullets(const rs::World& w) {
    int n = 0;
    for (rs::Object* o : w.AllObjects())
        if (o->tag == "Bullet") ++n;
    return n;
}

// Arguments: seconds of fire before timing, and whether the gunman fires at all.
void BM_GunmanFrame(benchmark::State& state) {
    const float warmSeconds = static_cast<float>(state.range(0));
    const bool firing = state.range(1) != 0;
    rs::World w;
    w.scenes().AddScene("bench_gunman", Scene(firing));
    w.LoadSceneNow("bench_gunman");
    w.Run(warmSeconds);
    for (auto _ : state)
        w.Step(1);
    state.counters["bullets"] = Bullets(w);
}
// 120 timed frames (2 s of play) per measurement, so the count of bullets barely changes while
// it is timed.
BENCHMARK(BM_GunmanFrame)
    ->ArgNames({"seconds", "firing"})
    ->ArgsProduct({{2, 10, 30, 60, 120}, {0, 1}})
    ->Iterations(120)
    ->Unit(benchmark::kMicrosecond);

// As many bodies as the bullets above would be without their removal, flying the same way but
// created up front and carrying no behaviour: what the physics alone charges per moving body.
// A long static floor far below keeps them all inside the level, so none is removed.
void BM_FlyingBodiesFrame(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Json objects = Json::array();
    const float span = 0.333f * static_cast<float>(n) + 100.0f;
    objects.push_back(
        {{"name", "Floor"},
         {"position", {-span * 0.5f, -200.0f}},
         {"components", Json::array({{{"type", "BoxCollider2D"}, {"size", {span + 100.0f, 1}}}})}});
    for (int i = 0; i < n; ++i)
        objects.push_back(
            {{"name", "Body"},
             {"layer", 2},
             {"position", {-0.333f * static_cast<float>(i), -2.85f}},
             {"components",
              Json::array(
                  {{{"type", "Rigidbody2D"}, {"mass", 0.05}, {"gravityScale", 0}, {"fixedRotation", true}},
                   {{"type", "CircleCollider2D"}, {"radius", 0.08}, {"isTrigger", true}}})}});
    // The largest counts go past the build budget a content scene is held to: they measure how
    // the cost grows.
    rs::WorldOptions past;
    past.maxSceneBodies = past.maxSceneJoints = std::size_t(-1);
    rs::World w(past);
    w.scenes().AddScene("bench_bodies", Json{{"objects", objects}});
    w.LoadSceneNow("bench_bodies");
    for (rs::Object* o : w.AllObjects())
        if (auto* rb = o->GetComponent<rs::Rigidbody2D>()) rb->SetVelocity({-20.0f, 0.0f});
    w.Step(1);
    for (auto _ : state)
        w.Step(1);
    state.counters["bodies"] = n;
}
BENCHMARK(BM_FlyingBodiesFrame)
    ->ArgName("bodies")
    ->Arg(174)
    ->Arg(654)
    ->Arg(1854)
    ->Arg(3654)
    ->Iterations(120)
    ->Unit(benchmark::kMicrosecond);

} // namespace
