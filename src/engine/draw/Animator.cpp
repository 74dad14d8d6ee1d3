#include "engine/draw/Animator.h"

#include "engine/core/Content.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "engine/draw/Sprite.h"

#include <cmath>
#include <fstream>

namespace rs {

struct AnimationState {
    std::vector<std::string> frames;
    float fps = 8.0f;
    bool loop = true;
    float spin = 0.0f; // degrees per second, counter-clockwise
};

struct AnimationController {
    struct Condition {
        std::string param;
        std::string op; // ">", "<", "==", "!="
        float value = 0.0f;
    };
    struct Transition {
        std::string from; // "*" for any state
        std::string to;
        std::vector<Condition> when;
    };
    std::map<std::string, AnimationState> states;
    std::vector<Transition> transitions;
    std::string initial;
};

namespace {

std::shared_ptr<const AnimationController> LoadController(const std::string& path) {
    static std::map<std::string, std::shared_ptr<const AnimationController>> cache;
    if (auto it = cache.find(path); it != cache.end()) return it->second;
    auto ctrl = std::make_shared<AnimationController>();
    World* w = World::Current();
    const auto file = (w ? w->scenes().contentDir() : std::filesystem::path("content")) / (path + ".json");
    std::ifstream in(file);
    Json j = in ? Json::parse(in, nullptr, false) : Json();
    if (!j.is_object()) {
        Log::Error("animation: cannot read controller content/" + path + ".json");
        cache[path] = ctrl;
        return ctrl;
    }
    ctrl->initial = j.value("initial", "");
    if (j.contains("states"))
        for (auto it = j["states"].begin(); it != j["states"].end(); ++it) {
            AnimationState s;
            const Json& v = it.value();
            if (v.contains("frames"))
                for (auto& f : v["frames"])
                    s.frames.push_back(f.get<std::string>());
            s.fps = v.value("fps", 8.0f);
            s.loop = v.value("loop", true);
            s.spin = v.value("spin", 0.0f);
            ctrl->states[it.key()] = std::move(s);
        }
    if (j.contains("transitions"))
        for (auto& t : j["transitions"]) {
            AnimationController::Transition tr;
            tr.from = t.value("from", "*");
            tr.to = t.value("to", "");
            if (t.contains("when"))
                for (auto& c : t["when"]) {
                    AnimationController::Condition cond;
                    cond.param = c.value("param", "");
                    cond.op = c.value("op", "==");
                    const Json& val = c["value"];
                    cond.value = val.is_boolean() ? (val.get<bool>() ? 1.0f : 0.0f) : val.get<float>();
                    tr.when.push_back(cond);
                }
            ctrl->transitions.push_back(std::move(tr));
        }
    if (ctrl->initial.empty() && !ctrl->states.empty()) ctrl->initial = ctrl->states.begin()->first;
    cache[path] = ctrl;
    return ctrl;
}

} // namespace

void Animator::Describe(TypeBuilder<Animator>& t) {
    t.field("controller", &Animator::controller);
}
RS_REGISTER_COMPONENT(Animator)

namespace {
// Every animator of a world, in creation order; each active one moves on by the frame time once
// a frame, after the timed routines, so a parameter set by a routine shows in the same frame.
class AnimationModule : public WorldModule {
  public:
    static const std::size_t kSlot;
    void Add(Animator& a) { animators_.push_back(&a); }
    void AfterRoutines(float dt) override {
        bool gone = false;
        for (std::size_t i = 0; i < animators_.size(); ++i) {
            Animator* a = animators_[i].get();
            if (!a) {
                gone = true;
                continue;
            }
            if (a->object().activeInHierarchy()) a->Advance(dt);
        }
        if (gone) std::erase_if(animators_, [](const Ref<Animator>& a) { return !a; });
    }

  private:
    std::vector<Ref<Animator>> animators_;
};
// After physics (order 0): the order only matters among modules that share a step.
const std::size_t AnimationModule::kSlot =
    WorldModules::Register(10, [](World&) { return std::make_unique<AnimationModule>(); });
} // namespace

void Animator::OnCreate() {
    if (auto* m = WorldModules::Get<AnimationModule>(world())) m->Add(*this);
    if (controller.empty()) return;
    ctrl_ = LoadController(controller);
    EnterState(ctrl_->initial);
    Evaluate();
}

void Animator::SetFloat(const std::string& name, float value) {
    floats_[name] = value;
    Evaluate();
}
void Animator::SetBool(const std::string& name, bool value) {
    bools_[name] = value;
    Evaluate();
}
float Animator::GetFloat(const std::string& name) const {
    auto it = floats_.find(name);
    return it == floats_.end() ? 0.0f : it->second;
}
bool Animator::GetBool(const std::string& name) const {
    auto it = bools_.find(name);
    return it != bools_.end() && it->second;
}

void Animator::Evaluate() {
    if (!ctrl_) return;
    for (int guard = 0; guard < 4; ++guard) {
        bool changed = false;
        for (auto& t : ctrl_->transitions) {
            if (t.from != "*" && t.from != state_) continue;
            if (t.to == state_) continue;
            bool ok = true;
            for (auto& c : t.when) {
                const float v =
                    bools_.count(c.param) ? (bools_.at(c.param) ? 1.0f : 0.0f) : GetFloat(c.param);
                if (c.op == ">")
                    ok = v > c.value;
                else if (c.op == "<")
                    ok = v < c.value;
                else if (c.op == "!=")
                    ok = v != c.value;
                else
                    ok = v == c.value;
                if (!ok) break;
            }
            if (ok) {
                EnterState(t.to);
                changed = true;
                break;
            }
        }
        if (!changed) break;
    }
    Advance(0.0f);
}

void Animator::EnterState(const std::string& name) {
    state_ = name;
    stateTime_ = 0.0f;
    auto it = ctrl_->states.find(state_);
    stateDesc_ = it == ctrl_->states.end() ? nullptr : &it->second;
}

void Animator::Advance(float dt) {
    if (!ctrl_) return;
    stateTime_ += dt;
    if (!stateDesc_) return;
    const AnimationState& s = *stateDesc_;
    if (s.spin != 0.0f) spinAngle_ = std::fmod(spinAngle_ + s.spin * dt, 360.0f);
    if (s.frames.empty()) return;
    auto n = static_cast<long>(s.frames.size());
    long i = static_cast<long>(std::floor(stateTime_ * s.fps));
    i = s.loop ? i % n : std::min(i, n - 1);
    sprite_ = s.frames[static_cast<std::size_t>(i)];
    // Components are only ever added, so the first picture found stays the first one.
    SpriteRenderer* sr = renderer_.get();
    if (!sr) {
        sr = object().GetComponent<SpriteRenderer>();
        renderer_ = sr;
    }
    if (sr) sr->sprite = sprite_;
}

} // namespace rs
