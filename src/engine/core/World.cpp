#include "engine/core/World.h"

#include "engine/core/Content.h"
#include "engine/core/ContentDir.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/WorldStaging.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace rs {

namespace {
// The world game code runs in. A world made while another is current (a check's or the solver's
// run) hands the old one back when it goes; the parallel checks run in processes of their own.
thread_local World* gCurrent = nullptr;
constexpr double kTimeEpsilon = 1e-9;
// Membership numbers are taken from one count for all worlds, so that a number cached for one
// world never matches another world made later at the same address.
std::atomic<std::uint64_t> gMembership{0};
} // namespace

World*& CurrentWorldOfThread() {
    return gCurrent;
}

void World::MembershipChanged() {
    membership_ = gMembership.fetch_add(1, std::memory_order_relaxed) + 1;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] construction

World::World(WorldOptions options) : options_(options) {
    MembershipChanged();
    previousCurrent_ = gCurrent;
    gCurrent = this;
    scenes_ = std::make_unique<SceneRegistry>(ContentDir());
    for (const auto& kind : ModuleKinds()) {
        modules_.push_back(kind.make(*this));
        if (moduleBySlot_.size() <= kind.slot) moduleBySlot_.resize(kind.slot + 1, nullptr);
        moduleBySlot_[kind.slot] = modules_.back().get();
    }
}

World::~World() {
    World* saved = gCurrent;
    gCurrent = this;
    for (auto& t : timed_)
        if (t.routine) t.routine.destroy();
    timed_.clear();
    std::vector<Object*> all;
    for (auto& o : objects_)
        if (!o->parent()) CollectSubtree(o.get(), all);
    DestroyObjects(all);
    objects_.clear();
    // Modules go last, newest first; from here on components that outlive the objects (none
    // should) find no module.
    moduleBySlot_.clear();
    while (!modules_.empty())
        modules_.pop_back();
    gCurrent = (saved == this) ? previousCurrent_ : saved;
}

World* World::Current() {
    return gCurrent;
}

World::KeepCurrent::KeepCurrent() : saved_(gCurrent) {}

World::KeepCurrent::KeepCurrent(World& world) : saved_(gCurrent) {
    gCurrent = &world;
}

World::KeepCurrent::~KeepCurrent() {
    gCurrent = saved_;
}
World& World::Get() {
    if (!gCurrent) {
        Log::Error("engine: no world is running");
        std::abort();
    }
    return *gCurrent;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] the frame

void World::Frame(const InputFrame& in, float frameTime) {
    World* saved = gCurrent;
    gCurrent = this;
    inFrame_ = true;

    const float frameSeconds = options_.simulation
                                   ? options_.fixedFrameTime
                                   : std::min(std::max(frameTime, 0.0f), options_.maxFrameTime);
    uiTime_ += frameSeconds;
    deltaTime_ = paused_ ? 0.0f : frameSeconds;
    time_ += deltaTime_;
    ++frame_;

    // 1. input
    previousInput_ = std::move(input_);
    input_ = in;
    // Another window took the keyboard and the pointer: nothing the player held goes on.
    if (input_.focusLost) CancelPresses();

    // 2. first-frame steps
    RunStartQueue();

    if (paused_) {
        PausedFrame();
        gCurrent = saved ? saved : this;
        return;
    }

    // 3. physics
    physicsAccumulator_ += deltaTime_;
    int steps = 0;
    const double step = options_.physicsStep;
    while (physicsAccumulator_ + kTimeEpsilon >= step && steps < options_.maxPhysicsStepsPerFrame) {
        for (auto& m : modules_)
            m->FixedStep(options_.physicsStep);
        physicsAccumulator_ -= step;
        ++steps;
    }
    if (steps == options_.maxPhysicsStepsPerFrame) physicsAccumulator_ = std::min(physicsAccumulator_, step);

    // 4. pointer events on colliders, unless the UI took the press
    PointerEvents();

    // 5. per-frame steps
    RunUpdates();

    // 6. routines and timed calls
    RunTimed();

    // 6b. what moves on by the frame time after the routines: animation (simulation too, so
    // traces and tests see the same states a player does)
    for (auto& m : modules_)
        m->AfterRoutines(deltaTime_);

    // 7. end of frame
    AdvanceAsyncLoads();
    EndOfFrame();
    inFrame_ = false;

    // 8. draw
    if (hooks.draw) hooks.draw(*this);
    gCurrent = saved ? saved : this;
}

void World::PausedFrame() {
    // 4. the UI alone hears the pointer
    if (hooks.uiPointer) hooks.uiPointer(*this);
    // 5. only what runs while paused
    const std::size_t n = behaviours_.size();
    for (std::size_t i = 0; i < n; ++i) {
        Behaviour* b = behaviours_[i].get();
        if (!b || b->noUpdate_ || !b->started_ || !b->object().activeInHierarchy() ||
            !b->UpdatesWhilePaused())
            continue;
        b->Update();
    }
    // 7. end of frame
    AdvanceAsyncLoads();
    EndOfFrame();
    inFrame_ = false;
    // 8. draw
    if (hooks.draw) hooks.draw(*this);
}

void World::SetPaused(bool paused) {
    // The player's pull on the bow ends with the pause; a release after it shoots nothing.
    if (paused && !paused_) CancelPresses();
    paused_ = paused;
}

void World::CancelPresses() {
    if (Object* o = pointerPressed_.get()) {
        pointerPressed_.reset();
        for (auto& c : o->components())
            if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && b->started_) b->OnPointerCancel();
    }
    // By index: a behaviour may create others while it lets go.
    for (std::size_t i = 0; i < behaviours_.size(); ++i)
        if (Behaviour* b = behaviours_[i].get(); b && b->started_) b->OnPressesCanceled();
}

void World::Step(int n, const InputFrame& input) {
    for (int i = 0; i < n; ++i)
        Frame(input);
}

void World::Run(float seconds, const InputFrame& input) {
    const double end = time_ + seconds - kTimeEpsilon * 10;
    while (time_ < end)
        Frame(input);
}

void World::RunStartQueue() {
    // Behaviours that become startable while this runs (created in a Start) start in this pass
    // too, so a level is fully set up before its first physics step.
    bool progress = true;
    while (progress) {
        progress = false;
        std::vector<Ref<Behaviour>> queue;
        queue.swap(startQueue_);
        for (auto& ref : queue) {
            Behaviour* b = ref.get();
            if (!b || b->started_) continue;
            if (!b->object().activeInHierarchy()) {
                // Switched off before its first frame: it is queued again when it is switched
                // on (RunCreate), so hidden dialogs cost nothing frame after frame.
                b->startQueued_ = false;
                continue;
            }
            b->started_ = true;
            b->startQueued_ = false;
            b->Start();
            progress = true;
        }
    }
}

void World::RunUpdates() {
    const std::size_t n = behaviours_.size();
    for (std::size_t i = 0; i < n; ++i) {
        Behaviour* b = behaviours_[i].get();
        if (!b || b->noUpdate_ || !b->started_ || !b->object().activeInHierarchy()) continue;
        b->Update();
    }
}

void World::PointerEvents() {
    const bool pressed = input_.pointerHeld && !previousInput_.pointerHeld;
    const bool released = !input_.pointerHeld && previousInput_.pointerHeld;
    const bool uiTook = hooks.uiPointer ? hooks.uiPointer(*this) : false;

    auto send = [](Object* o, void (Behaviour::*fn)()) {
        std::vector<Behaviour*> targets;
        for (auto& c : o->components())
            if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && b->started_) targets.push_back(b);
        for (auto* b : targets)
            (b->*fn)();
    };

    if (pressed && !uiTook) {
        Object* target = nullptr;
        for (auto& m : modules_)
            if (!target) target = m->PointerTarget(input_.pointer);
        if (target) {
            pointerPressed_ = target;
            send(target, &Behaviour::OnPointerDown);
        }
    } else if (input_.pointerHeld && !pressed) {
        if (Object* o = pointerPressed_.get()) send(o, &Behaviour::OnPointerDrag);
    }
    if (released) {
        if (Object* o = pointerPressed_.get())
            send(o, input_.pointerCanceled ? &Behaviour::OnPointerCancel : &Behaviour::OnPointerUp);
        pointerPressed_.reset();
    }
}

// ---------------------------------------------------------------------------------------------
// [SECTION] routines and timed calls

void World::StartRoutine(Behaviour& owner, Routine routine) {
    if (!routine.valid()) return;
    ResumeRoutine(routine.release(), owner.lifetime());
}

void World::ResumeRoutine(Routine::Handle h, std::weak_ptr<Lifetime> owner) {
    h.promise().wait = Routine::promise_type::Wait::None;
    h.resume();
    if (h.done()) {
        h.destroy();
        return;
    }
    auto l = owner.lock();
    if (!l || !l->alive) {
        h.destroy();
        return;
    }
    Timed t;
    t.owner = owner;
    t.routine = h;
    t.notBeforeFrame = frame_ + 1;
    if (h.promise().wait == Routine::promise_type::Wait::Seconds) {
        t.due = time_ + h.promise().seconds;
    } else {
        t.frameWait = true;
        t.due = -1.0;
    }
    t.seq = ++timedSeq_;
    timed_.push_back(std::move(t));
}

void World::ScheduleCall(Behaviour& owner, std::function<void()> fn, float delaySeconds) {
    Timed t;
    t.owner = owner.lifetime();
    t.call = std::move(fn);
    t.due = time_ + delaySeconds;
    t.notBeforeFrame = frame_ + 1;
    t.seq = ++timedSeq_;
    timed_.push_back(std::move(t));
}

void World::RunTimed() {
    std::vector<Timed> ready;
    std::vector<Timed> waiting;
    waiting.reserve(timed_.size());
    for (auto& t : timed_) {
        auto l = t.owner.lock();
        if (!l || !l->alive) {
            if (t.routine) t.routine.destroy();
            continue;
        }
        if (frame_ >= t.notBeforeFrame && (t.frameWait || time_ + kTimeEpsilon >= t.due))
            ready.push_back(std::move(t));
        else
            waiting.push_back(std::move(t));
    }
    timed_.swap(waiting);
    for (auto& t : ready) {
        auto l = t.owner.lock();
        if (!l || !l->alive) {
            if (t.routine) t.routine.destroy();
            continue;
        }
        if (t.routine)
            ResumeRoutine(t.routine, t.owner);
        else
            t.call();
    }
}

void Behaviour::StartRoutine(Routine routine) {
    world().StartRoutine(*this, std::move(routine));
}
void Behaviour::ScheduleCall(std::function<void()> fn, float delaySeconds) {
    world().ScheduleCall(*this, std::move(fn), delaySeconds);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] objects: staging, creation, activation

void World::Stage(const ObjectDesc& desc, Object* parent, Staging& st) {
    auto obj = std::make_unique<Object>(*this, desc.name);
    Object* o = obj.get();
    o->tag = desc.tag;
    o->SetLayer(desc.layer);
    o->activeSelf_ = desc.active;
    o->localPosition_ = desc.position;
    o->localRotation_ = QuatFromEuler(desc.rotation);
    o->localScale_ = desc.scale;
    if (parent) {
        o->parent_ = parent;
        parent->children_.push_back(o);
    } else {
        st.roots.push_back(o);
    }
    if (!desc.id.empty()) {
        if (st.ids.count(desc.id))
            throw ContentError(desc.source + ": field \"id\": duplicate id \"" + desc.id + "\"");
        st.ids[desc.id] = o;
    }
    st.objects.push_back(std::move(obj));
    for (auto& cd : desc.components) {
        auto c = ComponentRegistry::Get().Create(*cd.type);
        c->object_ = o;
        st.comps.emplace_back(c.get(), &cd);
        st.compOwners.push_back(&desc);
        o->components_.push_back(std::move(c));
    }
    for (auto& child : desc.children)
        Stage(child, o, st);
}

void World::DecodeStaged(Staging& st) {
    // Every field of every staged component, in staging order; the first bad one throws.
    Staging::Ctx ctx(*this, st);
    for (std::size_t i = 0; i < st.comps.size(); ++i) {
        auto [c, cd] = st.comps[i];
        st.where = st.compOwners[i]->source;
        LoadFields(c, cd->type->fields, cd->fields, ctx, cd->type->name + ".", "type");
    }
    // Then each component as a whole, once every reference in the scene can be followed.
    for (std::size_t i = 0; i < st.comps.size(); ++i) {
        auto [c, cd] = st.comps[i];
        if (!cd->type->check) continue;
        st.where = st.compOwners[i]->source;
        std::string field;
        if (std::string problem = cd->type->check(*c, field); !problem.empty())
            ThrowFieldError(ctx, cd->type->name + "." + field, problem);
    }
}

void World::CommitStaged(Staging& st) {
    for (auto& up : st.objects) {
        Object* o = up.get();
        o->id_ = nextObjectId_++;
        o->registered_ = true;
        for (auto& c : o->components_)
            if (auto* b = dynamic_cast<Behaviour*>(c.get())) behaviours_.push_back(b);
        objects_.push_back(std::move(up));
    }
    MembershipChanged();
    // Created in order, parents before children, once everything exists and is wired.
    for (Object* r : st.roots) {
        if (r->activeInHierarchy()) OnObjectActivated(*r);
    }
}

Object* World::CreateObject(std::string name, Object* parent) {
    auto obj = std::make_unique<Object>(*this, std::move(name));
    Object* o = obj.get();
    o->id_ = nextObjectId_++;
    o->registered_ = true;
    objects_.push_back(std::move(obj));
    MembershipChanged();
    if (parent) o->SetParent(parent, false);
    return o;
}

Object* World::Instantiate(const Template& t, std::optional<Vec3> position, std::optional<Quat> rotation,
                           Object* parent) {
    if (!t) {
        Log::Error("engine: Instantiate of an unset template");
        return nullptr;
    }
    return Instantiate(t.desc(), position, rotation, parent, t.path());
}

Object* World::Instantiate(const ObjectDesc& desc, std::optional<Vec3> position, std::optional<Quat> rotation,
                           Object* parent, const std::string& source) {
    Staging st;
    st.where = source;
    try {
        Stage(desc, nullptr, st);
        DecodeStaged(st);
    } catch (const ContentError& e) {
        Log::Error(std::string("content: ") + e.what());
        return nullptr;
    }
    Object* root = st.roots.front();
    if (parent) {
        root->parent_ = parent;
        parent->children_.push_back(root);
        st.roots.clear();
        st.roots.push_back(root);
    }
    if (position || rotation) {
        // The pose is given in world space.
        if (parent) {
            const glm::mat4 inv = glm::inverse(parent->localToWorld());
            if (position) root->localPosition_ = Vec3(inv * glm::vec4(*position, 1.0f));
            if (rotation) root->localRotation_ = glm::normalize(glm::inverse(parent->rotation()) * *rotation);
        } else {
            if (position) root->localPosition_ = *position;
            if (rotation) root->localRotation_ = *rotation;
        }
    }
    const bool parentActive = !parent || parent->activeInHierarchy();
    CommitStaged(st);
    if (!parentActive) {
        // Created under an inactive parent: OnCreate waits for activation.
    }
    return root;
}

void World::RunCreate(Object& o) {
    // Components may add components or children while being created: iterate by index.
    for (std::size_t i = 0; i < o.components_.size(); ++i) {
        Component* c = o.components_[i].get();
        if (!c->created_) {
            c->created_ = true;
            c->OnCreate();
            if (!o.alive() || !o.activeInHierarchy()) return;
        }
        if (!c->enabledInWorld_ && o.activeInHierarchy()) {
            c->enabledInWorld_ = true;
            c->OnEnable();
        }
        if (auto* b = dynamic_cast<Behaviour*>(c);
            b && !b->started_ && !b->startQueued_ && o.activeInHierarchy()) {
            b->startQueued_ = true;
            startQueue_.push_back(b);
        }
    }
}

void World::OnObjectActivated(Object& o) {
    if (!o.registered_ || !o.activeInHierarchy()) return;
    RunCreate(o);
    // Copy: creation may reparent or add children.
    std::vector<Ref<Object>> kids(o.children_.begin(), o.children_.end());
    for (auto& k : kids)
        if (Object* c = k.get(); c && c->activeSelf_) OnObjectActivated(*c);
}

void World::OnObjectDeactivated(Object& o) {
    if (!o.registered_) return;
    for (auto& c : o.components_)
        if (c->enabledInWorld_) {
            c->enabledInWorld_ = false;
            c->OnDisable();
        }
    std::vector<Ref<Object>> kids(o.children_.begin(), o.children_.end());
    for (auto& k : kids)
        if (Object* c = k.get(); c && c->activeSelf_) OnObjectDeactivated(*c);
}

void World::OnComponentAttached(Component& c, bool runCreate) {
    MembershipChanged();
    if (!c.type_) c.type_ = ComponentRegistry::Get().Find(std::type_index(typeid(c)));
    Object& o = c.object();
    if (!o.registered_) return;
    if (auto* b = dynamic_cast<Behaviour*>(&c)) behaviours_.push_back(b);
    if (runCreate && o.activeInHierarchy()) RunCreate(o);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] destruction

void World::Destroy(Object* o, float delaySeconds) {
    if (!o || !o->alive()) return;
    if (delaySeconds > 0.0f) {
        Timed t;
        t.owner = o->lifetime();
        Ref<Object> ref(o);
        t.call = [this, ref] {
            if (Object* obj = ref.get()) Destroy(obj, 0.0f);
        };
        t.due = time_ + delaySeconds;
        t.notBeforeFrame = frame_ + 1;
        t.seq = ++timedSeq_;
        timed_.push_back(std::move(t));
        return;
    }
    if (o->destroyPending_) return;
    o->destroyPending_ = true;
    destroyQueue_.push_back(o);
}

void World::CollectSubtree(Object* o, std::vector<Object*>& out) {
    out.push_back(o);
    for (auto* c : o->children_)
        CollectSubtree(c, out);
}

void World::DestroyObjects(std::vector<Object*> objs) {
    // A: switch everything off while it is still whole (colliders end their contacts here).
    for (Object* o : objs)
        for (auto& c : o->components_)
            if (c->enabledInWorld_) {
                c->enabledInWorld_ = false;
                c->OnDisable();
            }
    // B: the survivors hear about ended contacts before anything is torn down.
    for (auto& m : modules_)
        m->Flush();
    // C: tear down, children before parents so that nothing points at a freed parent.
    for (auto it = objs.rbegin(); it != objs.rend(); ++it) {
        Object* o = *it;
        for (auto& c : o->components_)
            if (c->created_) c->OnDestroy();
        for (auto& c : o->components_)
            c->life_->alive = false;
        o->life_->alive = false;
    }
    for (auto it = objs.rbegin(); it != objs.rend(); ++it) {
        Object* o = *it;
        if (o->parent_ && o->parent_->alive()) {
            auto& sib = o->parent_->children_;
            sib.erase(std::remove(sib.begin(), sib.end(), o), sib.end());
        }
    }
    std::erase_if(objects_, [](const std::unique_ptr<Object>& p) { return !p->alive(); });
    MembershipChanged();
}

void World::DestroyQueued() {
    for (int round = 0; round < 16 && !destroyQueue_.empty(); ++round) {
        std::vector<Ref<Object>> queue;
        queue.swap(destroyQueue_);
        std::vector<Object*> objs;
        for (auto& r : queue)
            if (Object* o = r.get()) {
                bool ancestorQueued = false;
                for (Object* p = o->parent_; p; p = p->parent_)
                    if (p->destroyPending_) ancestorQueued = true;
                if (!ancestorQueued) CollectSubtree(o, objs);
            }
        DestroyObjects(std::move(objs));
    }
}

void World::EndOfFrame() {
    DestroyQueued();
    for (auto& m : modules_)
        m->Flush();
    std::erase_if(behaviours_, [](const Ref<Behaviour>& b) { return !b; });

    if (!pendingScene_.empty()) {
        std::string name = std::move(pendingScene_);
        pendingScene_.clear();
        auto desc = std::move(pendingSceneDesc_);
        // The new scene sets itself up before it is drawn: its first picture has its ropes,
        // texts and dialogs, not the bare objects of the file for one frame.
        if (ReplaceScene(name, *desc)) RunStartQueue();
    }
}

// ---------------------------------------------------------------------------------------------
// [SECTION] queries

std::vector<Object*> World::AllObjects() const {
    std::vector<Object*> out;
    for (auto& o : objects_)
        if (o->alive()) out.push_back(o.get());
    return out;
}

std::vector<Object*> World::RootObjects() const {
    std::vector<Object*> out;
    for (auto& o : objects_)
        if (o->alive() && !o->parent_) out.push_back(o.get());
    return out;
}

Object* World::FindObject(std::string_view name) const {
    for (auto& o : objects_)
        if (o->alive() && !o->destroyPending_ && o->name == name) return o.get();
    return nullptr;
}

Object* World::FindWithTag(std::string_view tag) const {
    for (auto& o : objects_)
        if (o->alive() && !o->destroyPending_ && o->tag == tag && o->activeInHierarchy()) return o.get();
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] helpers for behaviours

Object* Instantiate(const Template& t, Object* parent) {
    return World::Get().Instantiate(t, std::nullopt, std::nullopt, parent);
}
Object* Instantiate(const Template& t, Vec3 position, Quat rotation, Object* parent) {
    return World::Get().Instantiate(t, position, rotation, parent);
}
void Destroy(Object* object, float delaySeconds) {
    if (object) object->world().Destroy(object, delaySeconds);
}

Component::~Component() {
    life_->alive = false;
}
std::string Component::typeName() const {
    return type_ ? type_->name : std::string("?");
}

} // namespace rs
