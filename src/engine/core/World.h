#pragma once
// The World runs one game: the objects of the current scene (and those that survive loads),
// game time, the frame loop, timed routines and calls, deferred destruction and scene loading.
//
// One frame (World::Frame), in this order:
//   1. input: the touch list and pointer state for this frame;
//   2. pending first-frame steps (Behaviour::Start) of active behaviours;
//   3. physics: zero or more fixed steps (accumulator, at most 8 a frame); each step writes
//      moved transforms into bodies, steps Box2D, delivers the buffered contact events, and
//      writes body poses back (WorldModule::FixedStep: engine/physics/);
//   4. pointer press / drag / release events on colliders (after the UI had its look; the
//      collider under the pointer comes from WorldModule::PointerTarget);
//   5. every frame step (Behaviour::Update) of every active behaviour, in creation order;
//   6. timed routines whose wait is over and due timed calls, in the order they were scheduled;
//      then every active Animator advances by the frame time (WorldModule::AfterRoutines:
//      engine/draw/Animator.cpp);
//   7. end of frame: destructions take effect, then a requested scene load replaces the scene;
//   8. draw (only when a renderer is attached).
#include "engine/core/Component.h"
#include "engine/core/InputFrame.h"
#include "engine/core/Limits.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "engine/core/WorldModule.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rs {

class SceneRegistry;
struct ObjectDesc;
class Template;

/// A scene load running in the background (Scenes::LoadAsync). Progress is the real share of
/// the work done and stops at exactly 0.9f while activation is held back: a scene that is read
/// at once reports 0.9f as soon as the load starts. The frame in which activation is first
/// allowed is still drawn with the current scene (a loading screen's "100%" is seen); the
/// scene replaces it at the end of the next frame, after which the load is done.
class AsyncLoad {
  public:
    float progress() const { return progress_; }
    bool isDone() const { return done_; }
    bool allowSceneActivation = true;
    const std::string& sceneName() const { return scene_; }

  private:
    friend class World;
    std::string scene_;
    std::shared_ptr<const struct SceneDesc> desc_;
    float progress_ = 0.0f;
    double startedAt_ = 0.0;
    /// The frame whose end first found activation allowed; -1 while it is held back.
    std::int64_t allowedInFrame_ = -1;
    bool done_ = false;
};

struct WorldOptions {
    /// Simulation mode: fixed 1/60 s frames, scripted input, no window.
    bool simulation = true;
    float fixedFrameTime = 1.0f / 60.0f;
    float physicsStep = 1.0f / 60.0f;
    int maxPhysicsStepsPerFrame = 8;
    /// Real frame times are capped here (play mode).
    float maxFrameTime = 1.0f / 3.0f;
    /// When set, stands in for the real progress of background loads: the progress (clamped to
    /// 0.9f) a load reports this many seconds after it started, read when it starts and at the
    /// end of every frame. Tests of loading screens use it to play a slow load.
    std::function<float(double seconds)> backgroundLoadProgress;
    /// The screen in pixels (simulation uses a virtual 1920x1080 screen).
    int screenWidth = 1920;
    int screenHeight = 1080;
    /// Most physics bodies and joints a scene may make, counted before it is built (content is
    /// held to the limits; the engine's scaling benchmarks step scenes far past them).
    std::size_t maxSceneBodies = limits::kMaxSceneBodies;
    std::size_t maxSceneJoints = limits::kMaxSceneJoints;
    /// The smallest button a finger can hit, in screen pixels: a touch this close to a smaller
    /// button presses it. 0: a touch presses only what it lands on.
    float touchTargetPixels = 0.0f;
};

/// What the engine lets other engine modules (UI, renderer, audio, simulation) plug in.
struct WorldHooks {
    /// Runs after input is read, before world pointer events: return true when the UI took the
    /// pointer press this frame (a shown dialog or a button under the pointer).
    std::function<bool(World&)> uiPointer;
    /// Draws the frame (step 8).
    std::function<void(World&)> draw;
    /// Called after a scene replaced the previous one (loading and activation done).
    std::function<void(World&, const std::string& scene)> sceneLoaded;
    /// Where on screen (pixels, y up) a click on the named UI object lands; nullopt when no
    /// such clickable object is shown. The simulation's "click" shorthand uses it.
    std::function<std::optional<Vec2>(World&, const std::string& name)> uiScreenPointOf;
};

class World {
  public:
    explicit World(WorldOptions options = {});
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    /// The world that game code is running in.
    static World* Current();
    static World& Get();
    /// Keeps the current world as it was when made: work that makes and plays worlds of its own
    /// between another world's frames on the same thread (the editor's proof in the page) leaves
    /// that world current.
    class KeepCurrent {
      public:
        KeepCurrent();
        /// Makes `world` current until the scope ends, then the one before comes back: for work on
        /// a world outside its frame while another world is the thread's current one.
        explicit KeepCurrent(World& world);
        ~KeepCurrent();
        KeepCurrent(const KeepCurrent&) = delete;
        KeepCurrent& operator=(const KeepCurrent&) = delete;

      private:
        World* saved_;
    };

    const WorldOptions& options() const { return options_; }
    WorldOptions& mutableOptions() { return options_; }
    WorldHooks hooks;

    // ---- time ----
    /// Game time in seconds since the world started; constant within one frame.
    float time() const { return static_cast<float>(time_); }
    double timeExact() const { return time_; }
    /// Seconds since the previous frame.
    float deltaTime() const { return deltaTime_; }
    std::int64_t frameCount() const { return frame_; }
    /// Counts changes of any object's own transform or parent: while it stays the same, no
    /// object of this world has moved or been moved (by code, a module or a parent).
    std::uint64_t transformChanges() const { return transformChanges_; }
    /// Counts changes of any object's layer (Object::SetLayer).
    std::uint64_t layerChanges() const { return layerChanges_; }
    /// Changes whenever an object joins or leaves the world or a component is attached to one:
    /// while it stays the same, a search over the objects' components finds the same ones
    /// (lookups like the main camera keep their answer until it moves). Unique across worlds.
    std::uint64_t membership() const { return membership_; }
    /// Seconds of frames run, paused or not: what the UI's own little animations go by.
    float uiTime() const { return static_cast<float>(uiTime_); }
    /// The same in double precision: scripted runs count their time by it, so that a pause in a
    /// timeline does not stop the timeline itself.
    double uiTimeExact() const { return uiTime_; }

    // ---- frames ----
    /// Runs one frame with this input; `frameTime` is used in play mode (capped), simulation
    /// mode always uses the fixed frame time.
    void Frame(const InputFrame& input, float frameTime = 0.0f);
    /// Convenience for tests: `n` frames with the given input repeated (pointer/touches held).
    void Step(int n = 1, const InputFrame& input = {});
    /// Frames until `seconds` of game time have passed.
    void Run(float seconds, const InputFrame& input = {});

    const InputFrame& input() const { return input_; }
    const InputFrame& previousInput() const { return previousInput_; }
    bool quitRequested() const { return quit_; }
    void Quit() { quit_ = true; }

    /// Paused: game time stands still. Frames still read input, run first-frame steps, let the
    /// UI take presses, keys and the wheel, run the per-frame steps of behaviours that say they
    /// run while paused (dialogs, the pause itself), and end (destructions, scene loads). No
    /// physics, no pointer events for the world, no routines, timed calls or animation. A
    /// press on the world that is held when the pause begins is canceled. A scene load ends
    /// the pause.
    void SetPaused(bool paused);
    bool paused() const { return paused_; }
    /// Every press in progress ends without its release: a press on a collider hears
    /// OnPointerCancel, and every started behaviour hears OnPressesCanceled (a finger's drag, a
    /// key aim). Pausing, the window losing the focus and a dialog opening call it.
    void CancelPresses();

    // ---- objects ----
    Object* CreateObject(std::string name, Object* parent = nullptr);
    Object* Instantiate(const Template& t, std::optional<Vec3> position, std::optional<Quat> rotation,
                        Object* parent);
    Object* Instantiate(const ObjectDesc& desc, std::optional<Vec3> position, std::optional<Quat> rotation,
                        Object* parent, const std::string& source);
    void Destroy(Object* o, float delaySeconds = 0.0f);
    /// Every live object, top-level and nested, in creation order.
    std::vector<Object*> AllObjects() const;
    std::vector<Object*> RootObjects() const;
    /// First live object with this name anywhere (active or not), or nullptr.
    Object* FindObject(std::string_view name) const;
    Object* FindWithTag(std::string_view tag) const;
    template <class T> T* FindComponent() const {
        for (auto& o : objects_)
            if (o->alive() && !o->destroyPending())
                if (auto* c = o->GetComponent<T>()) return c;
        return nullptr;
    }
    template <class T> std::vector<T*> FindComponents() const {
        std::vector<T*> out;
        for (auto& o : objects_)
            if (o->alive() && !o->destroyPending())
                for (auto& c : o->components())
                    if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }

    // ---- scenes ----
    const std::string& activeSceneName() const { return sceneName_; }
    /// Counts the scenes that came in (a reload of the same scene counts too): state kept across
    /// frames by something that outlives scenes can tell that the scene it was about has gone.
    std::uint64_t scenesLoaded() const { return scenesLoaded_; }
    /// A scene load is asked for and comes in at the end of this frame.
    bool sceneLoadPending() const { return !pendingScene_.empty(); }
    SceneRegistry& scenes() { return *scenes_; }
    /// Replaces the scene at the end of this frame. Names are resolved exactly, then ignoring
    /// case. Returns false (and logs) when no such scene exists.
    bool LoadScene(const std::string& name);
    /// Loads now, outside a frame (tests, the app's first scene). Throws ContentError.
    void LoadSceneNow(const std::string& name);
    std::shared_ptr<AsyncLoad> LoadSceneAsync(const std::string& name);

    // ---- routines and timed calls ----
    void StartRoutine(Behaviour& owner, Routine routine);
    void ScheduleCall(Behaviour& owner, std::function<void()> fn, float delaySeconds);
    std::size_t pendingTimedCount() const { return timed_.size(); }

    // ---- engine internals used by Object ----
    void OnObjectActivated(Object& o);
    void OnObjectDeactivated(Object& o);
    void OnComponentAttached(Component& c, bool runCreate);
    /// Stages (creates detached) every object of a scene and decodes every field, then throws
    /// the first ContentError away or discards the staged objects: `ropeshot check` uses it.
    void CheckScene(const SceneDesc& desc);
    void CheckTemplate(const Template& t);

  private:
    friend class Object; // counts transform changes
    struct Timed {
        std::weak_ptr<Lifetime> owner;
        Routine::Handle routine;    // either a routine...
        std::function<void()> call; // ...or a timed call
        double due = 0.0;
        std::int64_t notBeforeFrame = 0;
        bool frameWait = false;
        std::uint64_t seq = 0;
    };

    void RunCreate(Object& o);
    void RunStartQueue();
    void RunUpdates();
    void RunTimed();
    void ResumeRoutine(Routine::Handle h, std::weak_ptr<Lifetime> owner);
    void EndOfFrame();
    /// Destructions asked for so far take effect (children with their parent).
    void DestroyQueued();
    /// Background loads are dropped: they never activate (their progress stays where it was).
    void CancelAsyncLoads();
    /// Steps 4 to 8 of a frame while paused.
    void PausedFrame();
    void DestroyNow(Object& o);
    /// Bad content is logged, the current scene stays and the result is false; with
    /// `throwOnError` it is thrown.
    bool ReplaceScene(const std::string& name, const struct SceneDesc& desc, bool throwOnError = false);
    struct Staging;
    void Stage(const ObjectDesc& desc, Object* parent, Staging& st);
    void DecodeStaged(Staging& st);
    void CommitStaged(Staging& st);
    /// Refuses (ContentError) a scene that would make more bodies or joints than the options allow
    /// (limits::kMaxSceneBodies, kMaxSceneJoints), counting what its behaviours build once started;
    /// counted from the description, before anything is staged.
    void CheckBuildBudget(const struct SceneDesc& desc);
    void DestroyObjects(std::vector<Object*> objs);
    void CollectSubtree(Object* o, std::vector<Object*>& out);
    void PointerEvents();
    void AdvanceAsyncLoads();
    /// What a background load reports now: its real progress, or what the test hook says.
    float ReportedProgress(const AsyncLoad& l) const;

    WorldOptions options_;
    World* previousCurrent_ = nullptr;
    double time_ = 0.0;
    float deltaTime_ = 0.0f;
    double physicsAccumulator_ = 0.0;
    std::int64_t frame_ = 0;
    std::uint64_t transformChanges_ = 0;
    std::uint64_t layerChanges_ = 0;
    std::uint64_t membership_ = 0;
    void MembershipChanged();
    bool quit_ = false;
    bool paused_ = false;
    double uiTime_ = 0.0;
    bool inFrame_ = false;

    InputFrame input_;
    InputFrame previousInput_;
    Ref<Object> pointerPressed_;

    std::uint64_t nextObjectId_ = 1;
    std::vector<std::unique_ptr<Object>> objects_;
    std::vector<Ref<Behaviour>> behaviours_; // creation order
    std::vector<Ref<Behaviour>> startQueue_;
    std::vector<Ref<Object>> destroyQueue_;

    std::uint64_t timedSeq_ = 0;
    std::vector<Timed> timed_;

    std::string sceneName_;
    std::uint64_t scenesLoaded_ = 0;
    std::string pendingScene_;
    std::shared_ptr<const struct SceneDesc> pendingSceneDesc_;
    std::vector<std::shared_ptr<AsyncLoad>> asyncLoads_;
    std::unique_ptr<SceneRegistry> scenes_;
    /// One per registered module kind, by slot; emptied (after every object is gone) when the
    /// world is torn down.
    std::vector<std::unique_ptr<WorldModule>> modules_; // in call order
    std::vector<WorldModule*> moduleBySlot_;
    friend WorldModule* WorldModules::Find(World& world, std::size_t slot);
};

// Physics writes back thousands of poses a step: SetLocalPose is inline, and for an object with
// no children (most bodies) it bumps the same three counters MarkTransformChanged would, without
// going over the hierarchy.
inline void Object::SetLocalPose(Vec3 position, float radians, bool mirrored, const Quat* parentInverse) {
    localPosition_ = position;
    turn_.radians = radians;
    turn_.mirrored = mirrored;
    turn_.underParent = parentInverse != nullptr;
    if (parentInverse) turn_.parentInverse = *parentInverse;
    turnPending_ = true;
    if (!children_.empty()) {
        MarkTransformChanged();
        return;
    }
    ++ownTransformVersion_;
    ++transformVersion_;
    ++world_->transformChanges_;
}

/// Game time and frame time of the current world.
namespace Time {
inline float time() {
    return World::Get().time();
}
inline float deltaTime() {
    return World::Get().deltaTime();
}
} // namespace Time

/// Scene management for behaviours.
namespace Scenes {
inline const std::string& ActiveName() {
    return World::Get().activeSceneName();
}
inline void Load(const std::string& name) {
    World::Get().LoadScene(name);
}
inline std::shared_ptr<AsyncLoad> LoadAsync(const std::string& name) {
    return World::Get().LoadSceneAsync(name);
}
inline void Quit() {
    World::Get().Quit();
}
} // namespace Scenes

} // namespace rs
