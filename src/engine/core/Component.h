#pragma once
// Components and behaviours. A behaviour overrides the lifecycle hooks it needs; the World calls
// them in the frame order written down in World.h.
#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace rs {

struct ComponentType;
struct Contact;
class Guides;
class Template;

class Component {
  public:
    virtual ~Component();
    Object& object() const { return *object_; }
    World& world() const { return object_->world(); }
    const std::shared_ptr<Lifetime>& lifetime() const { return life_; }
    bool alive() const { return life_->alive; }
    /// The registered type (name and field table); null for unregistered engine-internal types.
    const ComponentType* type() const { return type_; }
    std::string typeName() const;

    /// Runs when the object is created, or when it first becomes active if created inactive.
    virtual void OnCreate() {}
    /// The object became active in the hierarchy (after OnCreate) / stopped being active.
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    /// Runs once, as the object is destroyed (end of frame or scene load).
    virtual void OnDestroy() {}

    bool created() const { return created_; }
    /// Switched on in the world: created and its object active in the hierarchy.
    bool enabledInWorld() const { return enabledInWorld_; }

  private:
    friend class Object;
    friend class World;
    friend class ComponentRegistry;
    Object* object_ = nullptr;
    const ComponentType* type_ = nullptr;
    std::shared_ptr<Lifetime> life_ = std::make_shared<Lifetime>();
    bool created_ = false;
    bool enabledInWorld_ = false;
};

/// A component with game logic: per-frame steps, contacts, pointer events, routines.
class Behaviour : public Component {
  public:
    /// Runs once, just before the first per-frame step, only while the object is active.
    virtual void Start() {}
    /// The per-frame step. This one does nothing and tells the frame loop that the behaviour
    /// has no step of its own, so that it is passed over from then on (overrides never call it).
    virtual void Update() { noUpdate_ = true; }
    /// Solid contacts of this object's colliders (or of the colliders its body owns).
    virtual void OnTouchBegin(const Contact&) {}
    virtual void OnTouchEnd(const Contact&) {}
    /// Contacts in which either collider is a trigger area.
    virtual void OnTriggerEnter(const Contact&) {}
    virtual void OnTriggerExit(const Contact&) {}
    /// Pointer pressed on this object's collider; every frame while held; released anywhere.
    virtual void OnPointerDown() {}
    virtual void OnPointerDrag() {}
    virtual void OnPointerUp() {}
    /// The press on this object's collider was taken away (the window lost the focus): no
    /// release follows.
    virtual void OnPointerCancel() {}
    /// Every press in progress was taken away (World::CancelPresses): what a drag or a held
    /// aim had started ends without its release.
    virtual void OnPressesCanceled() {}
    /// The object's body, one kept when far (`Rigidbody2D::keepWhenFar`), flew out of the level
    /// for good: past everything the level is made of, and moving further away.
    virtual void OnLeftTheLevel() {}
    /// Editor guides, drawn in the debug view only.
    virtual void OnDrawGuides(Guides&) {}
    /// Its per-frame step also runs while the world is paused (World::SetPaused).
    virtual bool UpdatesWhilePaused() const { return false; }

    bool started() const { return started_; }

    /// Starts a timed routine owned by this behaviour; it runs up to its first wait at once and
    /// ends with the object.
    void StartRoutine(Routine routine);
    /// Calls a member operation of this behaviour after `delaySeconds` of game time, unless the
    /// behaviour is gone by then.
    template <class T> void Invoke(void (T::*fn)(), float delaySeconds) {
        T* self = static_cast<T*>(this);
        ScheduleCall([self, fn] { (self->*fn)(); }, delaySeconds);
    }
    void ScheduleCall(std::function<void()> fn, float delaySeconds);

  private:
    friend class World;
    bool started_ = false;
    bool startQueued_ = false;
    bool noUpdate_ = false;
};

/// Helpers every behaviour uses; they act on the current World.
Object* Instantiate(const Template& t, Object* parent = nullptr);
Object* Instantiate(const Template& t, Vec3 position, Quat rotation, Object* parent = nullptr);
/// Destruction takes effect at the end of the frame, or after `delaySeconds` of game time.
void Destroy(Object* object, float delaySeconds = 0.0f);

} // namespace rs
