#pragma once
// Helpers for the rope and boy tests: scene pieces as JSON, a trace recorder, and lookups of
// what the player sees (links under a rope, the boy, his dialogs).
#include "boy/Boy.h"
#include "engine/core/Trace.h"
#include "engine/core/World.h"
#include "engine/draw/Animator.h"
#include "engine/physics/Physics.h"
#include "engine/services/PreferenceStore.h"
#include "rules/Names.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>

#include <string>
#include <vector>

namespace rs::testing {

using Json = nlohmann::json;

/// Records every trace event while alive.
class TraceLog {
  public:
    TraceLog() {
        id_ = trace::AddSink([this](const Json& e) { events_.push_back(e); });
    }
    ~TraceLog() { trace::RemoveSink(id_); }
    TraceLog(const TraceLog&) = delete;
    TraceLog& operator=(const TraceLog&) = delete;
    std::vector<Json> Of(const std::string& type) const {
        std::vector<Json> out;
        for (auto& e : events_)
            if (e.value("type", "") == type) out.push_back(e);
        return out;
    }
    int Count(const std::string& type) const { return static_cast<int>(Of(type).size()); }

  private:
    int id_ = 0;
    std::vector<Json> events_;
};

/// A static block (its own static body) with a tag; solid unless `trigger`.
inline Json Block(const std::string& name, const std::string& tag, Vec2 pos, Vec2 size,
                  bool trigger = false) {
    return {{"name", name},
            {"tag", tag},
            {"position", {pos.x, pos.y}},
            {"components",
             Json::array({{{"type", "BoxCollider2D"}, {"size", {size.x, size.y}}, {"isTrigger", trigger}}})}};
}

/// A kinematic body with a tag that a test moves onto the boy, a link or a saw (an arrow, a
/// bullet, a barrier...). Starts far away from everything.
inline Json Mover(const std::string& name, const std::string& tag, Vec2 size, bool trigger) {
    return {{"name", name},
            {"tag", tag},
            {"position", {40, 40}},
            {"components",
             Json::array({{{"type", "Rigidbody2D"}, {"bodyType", "Kinematic"}},
                          {{"type", "BoxCollider2D"}, {"size", {size.x, size.y}}, {"isTrigger", trigger}}})}};
}

inline Json Ground() {
    return Block("Ground", Tags::Ground, {0, -4.5f}, {40, 1});
}

inline Json BoyAt(Vec2 pos) {
    return {{"template", "templates/boy"}, {"id", "boy"}, {"position", {pos.x, pos.y}}};
}

inline Json RopeAt(const std::string& name, Vec2 hook, const std::string& target, int links = 7) {
    return {{"template", "templates/rope"},
            {"name", name},
            {"position", {hook.x, hook.y}},
            {"components", Json::array({{{"type", "Rope"}, {"boy", "@" + target}, {"links", links}}})}};
}

/// Where the boy's origin hangs below a hook on a default rope (see docs/ropes.md).
inline constexpr float kBoyBelowHook = 1.854f;
/// Where his feet are below his origin.
inline constexpr float kBoyFeet = 1.24f;

inline void LoadScene(World& w, const std::string& name, Json objects, Json include = Json::array()) {
    Json scene = {{"objects", std::move(objects)}};
    if (!include.empty()) scene["include"] = std::move(include);
    w.scenes().AddScene(name, scene);
    w.LoadSceneNow(name);
}

inline std::vector<Object*> LinksOf(Object* rope) {
    std::vector<Object*> out;
    if (!rope) return out;
    for (int i = 0; i < rope->childCount(); ++i)
        if (Object* c = rope->GetChild(i); c->tag == Tags::Link && !c->destroyPending()) out.push_back(c);
    return out;
}

inline bool AnimBool(const Boy& boy, const char* p) {
    return boy.animator && boy.animator->GetBool(p);
}
inline float AnimFloat(const Boy& boy, const char* p) {
    return boy.animator ? boy.animator->GetFloat(p) : -1.0f;
}

/// Moves a test body so that it overlaps `where` from the next physics step on.
inline void MoveTo(Object* o, Vec2 where) {
    o->SetPosition(Vec3(where, 0.0f));
}

/// Steps frames until `pred` holds (at most `maxFrames`); true when it held.
template <class P> bool StepUntil(World& w, P pred, int maxFrames = 600) {
    for (int i = 0; i < maxFrames; ++i) {
        if (pred()) return true;
        w.Step(1);
    }
    return pred();
}

/// World position where the rope grips the body hanging from `link`'s hinge joint.
inline Vec2 HingePointOnLink(Object* link) {
    auto* h = link->GetComponent<HingeJoint2D>();
    return Vec2(link->TransformPoint(Vec3(h->anchor, 0.0f)));
}
inline Vec2 ConnectedHingePoint(Object* link) {
    auto* h = link->GetComponent<HingeJoint2D>();
    Object& other = h->connectedBody->object();
    return Vec2(other.TransformPoint(Vec3(h->connectedAnchor, 0.0f)));
}

/// A test whose game saves into a real SQLite preference file in a fresh folder.
class SavedProgressTest : public ::testing::Test {
  protected:
    void SetUp() override {
        file_ = dir_ / "progress.sqlite";
        prefs::Open(file_);
    }
    void TearDown() override { prefs::Close(); }
    std::map<std::string, int> Saved() {
        prefs::Close();
        PreferenceStore reread(file_);
        auto all = reread.All();
        prefs::Open(file_);
        return all;
    }
    TempDir dir_;
    std::filesystem::path file_;
};

} // namespace rs::testing
