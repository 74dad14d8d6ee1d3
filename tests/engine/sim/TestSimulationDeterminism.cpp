// The same scene with the same input is the same run, frame for frame: a hash of every
// transform, taken as the run goes, comes out identical; a different input changes it.
#include "engine/core/Content.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "engine/draw/Camera.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/sim/Run.h"

#include <gtest/gtest.h>

namespace rs {
namespace {

/// A press pushes every body near the pointer away from it; Space turns gravity sideways.
class Pusher : public Behaviour {
  public:
    void Update() override {
        if (Input::KeyPressed(Key::Space)) PhysicsWorld::Of(world()).SetGravity({3.0f, -9.81f});
        if (!Input::PointerPressedThisFrame()) return;
        const Vec2 at(Camera::ScreenToWorld(Vec3(Input::pointerPosition(), 0)));
        for (Rigidbody2D* b : world().FindComponents<Rigidbody2D>()) {
            const Vec2 d = b->position() - at;
            const float r = glm::length(d);
            if (b->type() == BodyType::Dynamic && r < 2.5f && r > 1e-3f)
                b->AddForce(d / r * 6.0f, ForceMode::Impulse);
        }
    }
};
RS_REGISTER_COMPONENT(Pusher)

const char* kPushes = R"({"events":[
    {"t":0.4,"pointer":"down","pos":[1150,250]},
    {"t":0.5,"pointer":"up","pos":[1150,250]},
    {"t":1.2,"key":"Space"},
    {"t":1.5,"pointer":"down","pos":[400,500]},
    {"t":1.6,"pointer":"up","pos":[400,500]},
    {"t":2.2,"pointer":"down","pos":[1200,150]},
    {"t":2.25,"pointer":"up","pos":[1200,150]}
]})";

/// Runs the tumbling sample plus a pusher for 4 s and hashes the world every 10 frames.
std::vector<std::uint64_t> Hashes(const std::string& timeline) {
    World w;
    w.scenes().AddScene(
        "Tumble", {{"include", {"samples/core_tumble"}},
                   {"objects", Json::array({{{"name", "Pusher"}, {"components", {{{"type", "Pusher"}}}}}})}});
    w.LoadSceneNow("Tumble");
    TimelinePlayer player(InputTimeline::Parse(Json::parse(timeline), "pushes"));
    std::vector<std::uint64_t> out;
    for (int frame = 1; frame <= 240; ++frame) {
        w.Frame(player.Next(w, frame / 60.0));
        if (frame % 10 == 0) out.push_back(HashWorldState(w));
    }
    return out;
}

TEST(SimulationDeterminism, SameTimelineTwiceGivesTheSameRunFrameForFrame) {
    const auto a = Hashes(kPushes);
    const auto b = Hashes(kPushes);
    EXPECT_EQ(a, b);

    // Up to the nudged press (frame 90) nothing differs; after it the hash sees what a few
    // pixels of input changed. The bodies do move.
    std::string nudged = kPushes;
    nudged.replace(nudged.find("[400,500]"), 9, "[404,500]");
    const auto c = Hashes(nudged);
    EXPECT_EQ(std::vector<std::uint64_t>(a.begin(), a.begin() + 9),
              std::vector<std::uint64_t>(c.begin(), c.begin() + 9));
    EXPECT_NE(a.back(), c.back());
    EXPECT_NE(a.back(), Hashes(R"({"events":[]})").back());
    EXPECT_NE(a.front(), a.back());
}

TEST(SimulationDeterminism, RunSimulationGivesTheSameTraceAndEndTwice) {
    auto run = [] {
        World w;
        w.scenes().AddScene("Tumble", {{"include", {"samples/core_tumble"}},
                                       {"objects", Json::array({{{"name", "Pusher"},
                                                                 {"tag", "Player"},
                                                                 {"components", {{{"type", "Pusher"}}}}}})}});
        SimOptions o;
        o.scene = "Tumble";
        o.seconds = 3;
        SimResult r = RunSimulation(w, o, InputTimeline::Parse(Json::parse(kPushes), "pushes"));
        return std::make_pair(r.events, HashWorldState(w));
    };
    const auto first = run();
    const auto second = run();
    EXPECT_EQ(first.first, second.first);
    EXPECT_EQ(first.second, second.second);
}

} // namespace
} // namespace rs
