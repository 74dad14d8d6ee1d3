/*
 * Plays frame animation from controller files in the content folder: JSON with states (pictures,
 * speed, spin) and transitions that depend on parameters. A controller is parsed and checked once,
 * then shared read-only by the animators that name it. Setting a parameter runs the transitions at
 * once, and the new state's picture reaches the object's SpriteRenderer within the same call. Time
 * moves separately: a world module advances each active animator once a frame, after the timed
 * routines. OnCreate joins the two, since it enlists the animator with the module, loads its
 * controller and enters the initial state.
 */
#include "engine/draw/Animator.h"

#include "engine/core/Content.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "engine/draw/Sprite.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace rs {

// A state without frames is allowed: it leaves the last picture in place and can still spin.
struct AnimationState {
    std::vector<std::string> frames;
    float fps = 8.0f;
    bool loop = true;
    float spin = 0.0f; // degrees per second, counter-clockwise
};

// Animators point into the states map, so a controller must not change once it has been handed
// out.
struct AnimationController {
    struct Condition {
        std::string param;
        std::string op; // ">", "<", "==", "!="
        float value = 0.0f;
    };
    struct Transition {
        std::string from; // "*" for any state
        std::string to;
        // All of these must hold; an empty list always does.
        std::vector<Condition> when;
    };
    std::map<std::string, AnimationState> states;
    std::vector<Transition> transitions;
    std::string initial;
    /// Every picture any state shows, each once, in the order of the states.
    std::vector<std::string> allFrames;
};

namespace {

/// Reads a controller file's JSON; throws ContentError naming `file` and the field.
AnimationController ParseController(const Json& j, const std::string& file) {
    // Never returns, so the checks below go on as if the tested condition held.
    auto fail = [&](const std::string& field, const std::string& what) {
        throw ContentError(file + ": field \"" + field + "\": " + what);
    };
    // A misspelt key is an error instead of a silent default. The prefix carries its own dot, so
    // "states.run." and "fsp" are reported as "states.run.fsp".
    auto onlyKeys = [&](const Json& o, const std::string& where, std::initializer_list<const char*> keys) {
        for (auto it = o.begin(); it != o.end(); ++it)
            if (std::none_of(keys.begin(), keys.end(), [&](const char* k) { return it.key() == k; }))
                fail(where + it.key(), "unknown field");
    };
    auto number = [&](const Json& v, const std::string& field, double lo, double hi) {
        if (!v.is_number()) fail(field, "expected a number");
        const double d = v.get<double>();
        // Written as a negated "inside" test so that a NaN, which fails both comparisons, is
        // refused too.
        if (!(d >= lo && d <= hi))
            fail(field, ShortNumber(d) + " is outside " + ShortNumber(lo) + " to " + ShortNumber(hi));
        return static_cast<float>(d);
    };
    if (!j.is_object()) throw ContentError(file + ": a controller file must be a JSON object");
    onlyKeys(j, "", {"comment", "initial", "states", "transitions"});
    AnimationController ctrl;
    // States come first because "initial" and the transitions are checked against the names
    // collected here.
    if (j.contains("states")) {
        if (!j["states"].is_object()) fail("states", "expected an object of states by name");
        for (auto it = j["states"].begin(); it != j["states"].end(); ++it) {
            const std::string where = "states." + it.key();
            const Json& v = it.value();
            if (!v.is_object()) fail(where, "expected an object");
            onlyKeys(v, where + ".", {"comment", "frames", "fps", "loop", "spin"});
            AnimationState st;
            if (v.contains("frames")) {
                if (!v["frames"].is_array()) fail(where + ".frames", "expected a list of pictures");
                for (std::size_t i = 0; i < v["frames"].size(); ++i) {
                    const Json& f = v["frames"][i];
                    const std::string field = where + ".frames[" + std::to_string(i) + "]";
                    if (!f.is_string()) fail(field, "expected a picture such as \"art/boy_idle\"");
                    const std::filesystem::path fp(f.get<std::string>());
                    // On Windows a path such as "/art/boy" has a root directory without being
                    // absolute, hence both tests. Any ".." part is refused, even in "art/../boy",
                    // which would end up inside the folder again.
                    bool climbs = fp.is_absolute() || fp.has_root_directory();
                    for (const auto& part : fp)
                        climbs = climbs || part == "..";
                    if (climbs) fail(field, "\"" + f.get<std::string>() + "\" leaves the content folder");
                    st.frames.push_back(f.get<std::string>());
                }
            }
            // Frames a second must be positive: the frame index is the state's time times it.
            if (v.contains("fps")) st.fps = number(v["fps"], where + ".fps", 0.001, 1000);
            if (v.contains("loop")) {
                if (!v["loop"].is_boolean()) fail(where + ".loop", "expected true or false");
                st.loop = v["loop"].get<bool>();
            }
            if (v.contains("spin")) st.spin = number(v["spin"], where + ".spin", -1e6, 1e6);
            ctrl.states[it.key()] = std::move(st);
        }
    }
    auto known = [&](const std::string& state) { return ctrl.states.count(state) > 0; };
    if (j.contains("initial")) {
        if (!j["initial"].is_string() || !known(j["initial"].get<std::string>()))
            fail("initial", "expected the name of one of the states");
        ctrl.initial = j["initial"].get<std::string>();
    }
    if (j.contains("transitions")) {
        if (!j["transitions"].is_array()) fail("transitions", "expected a list");
        // File order is kept, and it matters: Evaluate takes the first transition that fits.
        for (std::size_t i = 0; i < j["transitions"].size(); ++i) {
            const Json& t = j["transitions"][i];
            const std::string where = "transitions[" + std::to_string(i) + "]";
            if (!t.is_object()) fail(where, "expected an object");
            onlyKeys(t, where + ".", {"comment", "from", "to", "when"});
            AnimationController::Transition tr;
            if (t.contains("from")) {
                if (!t["from"].is_string() || (t["from"] != "*" && !known(t["from"].get<std::string>())))
                    fail(where + ".from", "expected \"*\" or the name of one of the states");
                tr.from = t["from"].get<std::string>();
            }
            if (!t.contains("to") || !t["to"].is_string() || !known(t["to"].get<std::string>()))
                fail(where + ".to", "expected the name of one of the states");
            tr.to = t["to"].get<std::string>();
            if (t.contains("when")) {
                if (!t["when"].is_array()) fail(where + ".when", "expected a list of conditions");
                for (std::size_t k = 0; k < t["when"].size(); ++k) {
                    const Json& c = t["when"][k];
                    const std::string cw = where + ".when[" + std::to_string(k) + "]";
                    if (!c.is_object()) fail(cw, "expected an object");
                    onlyKeys(c, cw + ".", {"comment", "param", "op", "value"});
                    AnimationController::Condition cond;
                    if (!c.contains("param") || !c["param"].is_string())
                        fail(cw + ".param", "expected a parameter name");
                    cond.param = c["param"].get<std::string>();
                    // A missing operator means "==". One that is not a string becomes empty, so
                    // the next check reports it as a content error naming the field.
                    cond.op = c.value("op", Json("==")).is_string() ? c.value("op", "==") : "";
                    if (cond.op != ">" && cond.op != "<" && cond.op != "==" && cond.op != "!=")
                        fail(cw + ".op", "expected \">\", \"<\", \"==\" or \"!=\"");
                    // A missing value arrives as null and fails the number check, so "value" is
                    // required. True and false become 1 and 0, the same numbers Evaluate gives a
                    // bool parameter.
                    const Json val = c.value("value", Json());
                    if (val.is_boolean())
                        cond.value = val.get<bool>() ? 1.0f : 0.0f;
                    else
                        cond.value = number(val, cw + ".value", -1e30, 1e30);
                    tr.when.push_back(cond);
                }
            }
            ctrl.transitions.push_back(std::move(tr));
        }
    }
    // The map sorts by name, so without "initial" the first name wins, not the first in the file:
    // of "walk" and "idle" it is "idle". With no states it stays empty.
    if (ctrl.initial.empty() && !ctrl.states.empty()) ctrl.initial = ctrl.states.begin()->first;
    // With idle showing a, b and walk showing b, c, the list becomes a, b, c.
    for (const auto& [name, state] : ctrl.states)
        for (const std::string& f : state.frames)
            if (std::find(ctrl.allFrames.begin(), ctrl.allFrames.end(), f) == ctrl.allFrames.end())
                ctrl.allFrames.push_back(f);
    return ctrl;
}

// Falls back to a "content" folder relative to the working directory when the thread has no
// current world.
std::filesystem::path ControllerContentDir() {
    World* w = World::Current();
    return w ? w->scenes().contentDir() : std::filesystem::path("content");
}

// Never returns null: a file that fails to load gives a controller with no states, which callers
// can use without a special case.
std::shared_ptr<const AnimationController> LoadController(const std::string& path) {
    // Worlds may play on several threads at once (the editor proves a level in the background).
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const AnimationController>> cache;
    // Held through the reading as well, so a second thread asking for the same path waits and then
    // gets the finished controller.
    const std::lock_guard lock(mutex);
    if (auto it = cache.find(path); it != cache.end()) return it->second;
    auto ctrl = std::make_shared<AnimationController>();
    const std::string display = "content/" + path + ".json";
    try {
        const std::filesystem::path dir = ControllerContentDir();
        *ctrl = ParseController(ReadContentJson(dir, dir / (path + ".json"), display), display);
    } catch (const ContentError& e) {
        // The piece stays without animation; `ropeshot check` reports the file.
        Log::Error(std::string("content: ") + e.what());
    }
    // A failed load is kept too, so a broken file is logged once and not read again for every
    // animator that names it.
    cache[path] = ctrl;
    return ctrl;
}

} // namespace

// Parses each file afresh, past the cache, and also checks that the pictures exist. The first
// problem in a file ends that file's check, so there is at most one entry per file.
std::vector<std::string> CheckAnimationControllers(const std::filesystem::path& contentDir) {
    std::vector<std::string> problems;
    for (auto& f : ListContentFiles(contentDir / "animations", ".json", false)) {
        const std::string display = "content/animations/" + f.filename().string();
        try {
            const AnimationController c = ParseController(ReadContentJson(contentDir, f, display), display);
            for (auto& [name, state] : c.states)
                for (std::size_t i = 0; i < state.frames.size(); ++i) {
                    // An empty answer means the picture is fine. "no such file" reads as "no
                    // picture content/art/x.svg"; other problems read as "picture
                    // content/art/x.svg is ..." with the problem at the end.
                    const std::string problem =
                        ContentFileProblem(contentDir, contentDir / (state.frames[i] + ".svg"));
                    if (!problem.empty())
                        throw ContentError(
                            display + ": field \"states." + name + ".frames[" + std::to_string(i) +
                            "]\": " + (problem == "no such file" ? "no picture" : "picture") + " content/" +
                            state.frames[i] + ".svg" + (problem == "no such file" ? "" : " is " + problem));
                }
        } catch (const ContentError& e) {
            problems.push_back(e.what());
        }
    }
    return problems;
}

void Animator::Describe(TypeBuilder<Animator>& t) {
    // The asset kind is what makes the scene check look for the controller's file.
    t.field("controller", &Animator::controller, AssetKind::Controller);
}
RS_REGISTER_COMPONENT(Animator)

namespace {
// Every animator of a world, in creation order; each active one moves on by the frame time once
// a frame, after the timed routines, so a parameter set by a routine shows in the same frame.
class AnimationModule : public WorldModule {
  public:
    // WorldModules::Get reads this slot to find the module in a given world.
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
            // An inactive animator's time stands still, and it resumes from the same frame.
            if (a->object().activeInHierarchy()) a->Advance(dt);
        }
        // Removal waits until the loop is over, so the indices do not shift under it.
        if (gone) std::erase_if(animators_, [](const Ref<Animator>& a) { return !a; });
    }

  private:
    std::vector<Ref<Animator>> animators_;
};
// After physics (order 0): the order only matters among modules that share a step.
const std::size_t AnimationModule::kSlot =
    WorldModules::Register(10, [](World&) { return std::make_unique<AnimationModule>(); });
} // namespace

// Evaluating here gives the object its picture before its first frame. Unset parameters read as 0,
// so a condition such as "speed < 1" already holds and may leave the initial state at once.
void Animator::OnCreate() {
    if (auto* m = WorldModules::Get<AnimationModule>(world())) m->Add(*this);
    if (controller.empty()) return;
    ctrl_ = LoadController(controller);
    EnterState(ctrl_->initial);
    Evaluate();
}

const std::vector<std::string>& Animator::allFrames() const {
    static const std::vector<std::string> none;
    // The static empty list gives the returned reference something lasting to refer to when no
    // controller is loaded.
    return ctrl_ ? ctrl_->allFrames : none;
}

void Animator::SetFloat(const std::string& name, float value) {
    // Stored even before a controller is loaded; the Evaluate in OnCreate then takes it into
    // account.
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

// Follows transitions until none fits, at most four in one call. The limit ends cycles: with
// unconditional A to B and B to A, a call starting in A goes B, A, B, A and stops.
void Animator::Evaluate() {
    if (!ctrl_) return;
    for (int guard = 0; guard < 4; ++guard) {
        bool changed = false;
        for (auto& t : ctrl_->transitions) {
            if (t.from != "*" && t.from != state_) continue;
            // Without this, a "*" transition whose condition stays true would restart its own
            // target on every parameter change.
            if (t.to == state_) continue;
            bool ok = true;
            for (auto& c : t.when) {
                // A bool hides a float of the same name and counts as 1 or 0.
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
                // The state has changed, so the next pass starts again from the first transition.
                break;
            }
        }
        if (!changed) break;
    }
    // Shows the state's current picture without moving its time or spin.
    Advance(0.0f);
}

// Needs a loaded controller. The time restarts, but the spin angle carries over from the previous
// state.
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
    // Keeps the angle within one turn, with its sign: 350 plus 18 gives 8, and -350 minus 20 gives
    // -10.
    if (s.spin != 0.0f) spinAngle_ = std::fmod(spinAngle_ + s.spin * dt, 360.0f);
    if (s.frames.empty()) return;
    auto n = static_cast<long>(s.frames.size());
    long i = static_cast<long>(std::floor(stateTime_ * s.fps));
    // With 4 frames at 8 a second, 0.7 seconds gives 5.6, so index 5: a looping state shows frame
    // 1, the others stay on the last, 3.
    i = s.loop ? i % n : std::min(i, n - 1);
    sprite_ = s.frames[static_cast<std::size_t>(i)];
    // Components are only ever added, so the first picture found stays the first one.
    SpriteRenderer* sr = renderer_.get();
    // Looked up again as long as none is found, so a renderer added after the animator is still
    // picked up.
    if (!sr) {
        sr = object().GetComponent<SpriteRenderer>();
        renderer_ = sr;
    }
    if (sr) sr->sprite = sprite_;
}

} // namespace rs
