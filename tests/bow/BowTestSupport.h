#pragma once
// A level with the real bow rig (bow, dots, counter) on the real ground, driven by scripted
// pointer and touch input in simulation mode, and what a player would see of it.
#include "bow/Arrow.h"
#include "bow/Bow.h"
#include "bow/ShootCountUIHandler.h"
#include "engine/core/InputFrame.h"
#include "engine/core/Trace.h"
#include "engine/core/World.h"
#include "engine/draw/Camera.h"
#include "engine/physics/Physics.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

namespace rs::bowtest {

using nlohmann::json;

inline constexpr Vec2 kBowAt{-7.0f, -3.0f};

/// A ground strip whose top is at y = -4, tagged "ground".
inline json Ground() {
    return {{"name", "Ground"},
            {"tag", "ground"},
            {"position", {0, -4.5}},
            {"components", json::array({{{"type", "BoxCollider2D"}, {"size", {40, 1}}}})}};
}

/// A "Circle" target: a trigger disc of radius 0.4.
inline json CircleAt(const std::string& name, Vec2 p) {
    return {
        {"name", name},
        {"tag", "Circle"},
        {"position", {p.x, p.y}},
        {"components", json::array({{{"type", "CircleCollider2D"}, {"radius", 0.4}, {"isTrigger", true}}})}};
}

/// The usual level: base (camera), the bow rig at [-7, -3], the ground, plus `extra` objects.
inline json LevelScene(json extra = json::array()) {
    json objects =
        json::array({{{"template", "templates/level/bow"}, {"position", {kBowAt.x, kBowAt.y}}}, Ground()});
    for (auto& e : extra)
        objects.push_back(e);
    return {{"include", {"templates/level/base"}}, {"objects", objects}};
}

/// Collects trace events of one type while alive.
class TraceLog {
  public:
    explicit TraceLog(std::string type) : type_(std::move(type)) {
        id_ = trace::AddSink([this](const json& e) {
            if (e.value("type", "") == type_) events.push_back(e);
        });
    }
    ~TraceLog() { trace::RemoveSink(id_); }
    std::vector<json> events;

  private:
    std::string type_;
    int id_ = 0;
};

/// One simulated level with helpers to press, drag and release on the bow.
class BowLevel {
  public:
    /// `configure` sets per-bow scene values (as a level file would) before the first frame.
    explicit BowLevel(json scene = LevelScene(), std::function<void(Bow&)> configure = {}) {
        world.scenes().AddScene("BowTest", scene);
        world.LoadSceneNow("BowTest");
        if (configure) configure(bow());
        world.Step(1); // first frame: the bow captures its launch point and makes its dots
    }

    World world;

    Bow& bow() const {
        Bow* b = Bow::Instance.get();
        EXPECT_NE(b, nullptr);
        return *b;
    }
    /// Screen pixels (y up) of a world point.
    static Vec2 Screen(Vec2 worldPoint) { return Vec2(Camera::WorldToScreen(Vec3(worldPoint, 0.0f))); }
    /// Screen point of the launch point moved by `pull` world units.
    static Vec2 PullScreen(Vec2 pull) { return Screen(kBowAt + pull); }

    std::vector<Arrow*> arrows() const { return world.FindComponents<Arrow>(); }
    int visibleDots() const {
        int n = 0;
        for (auto& p : bow().points())
            if (p && p->activeInHierarchy()) ++n;
        return n;
    }

    // ---- the pointer path: press on the bow, hold at `pull`, release there ----
    void PointerPress() { world.Step(1, Pointer(Screen(kBowAt), true)); }
    void PointerHold(Vec2 pull, int frames = 1) { world.Step(frames, Pointer(PullScreen(pull), true)); }
    void PointerRelease(Vec2 pull) { world.Step(1, Pointer(PullScreen(pull), false)); }
    void PointerShot(Vec2 pull) {
        PointerPress();
        PointerHold(pull, 2);
        PointerRelease(pull);
    }

    // ---- the touch path ----
    void TouchFrame(std::vector<Touch> touches) {
        InputFrame in;
        in.touches = std::move(touches);
        world.Step(1, in);
    }
    void TouchShot(Vec2 pull, int finger = 0) {
        TouchFrame({{finger, Screen(kBowAt), TouchPhase::Began}});
        TouchFrame({{finger, PullScreen(pull), TouchPhase::Moved}});
        TouchFrame({{finger, PullScreen(pull), TouchPhase::Stationary}});
        TouchFrame({{finger, PullScreen(pull), TouchPhase::Ended}});
    }

    static InputFrame Pointer(Vec2 screen, bool held) {
        InputFrame in;
        in.pointer = screen;
        in.pointerHeld = held;
        return in;
    }
};

/// The bow's angle about z in (-180, 180].
inline float BowAngle(const Bow& b) {
    float a = b.object().eulerAngles().z;
    return a > 180.0f ? a - 360.0f : a;
}
inline float Signed(float degrees) {
    return degrees > 180.0f ? degrees - 360.0f : degrees;
}

} // namespace rs::bowtest
