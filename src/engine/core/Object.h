#pragma once
// Scene objects: name, tag, layer, active flag, a transform in a parent/child hierarchy and an
// ordered list of components. Objects are owned by the World; everything else holds Ref<Object>.
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rs {

class Component;
class World;

class Object {
  public:
    Object(World& world, std::string name);
    ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    std::string name;
    /// One tag, compared exactly.
    std::string tag = "Untagged";
    /// Physics layer, 0 to 31.
    int layer() const { return layer_; }
    /// A new layer counts as a change the physics world notices (World::layerChanges): it keeps
    /// each collider's layer beside its shapes, where the broad phase reads it.
    void SetLayer(int layer);

    World& world() const { return *world_; }
    const std::shared_ptr<Lifetime>& lifetime() const { return life_; }
    /// False once the object has been destroyed (end of frame); handles then read empty.
    bool alive() const { return life_->alive; }
    /// Destroy has been requested and takes effect at the end of the frame.
    bool destroyPending() const { return destroyPending_; }
    /// Creation number: unique per world, increasing.
    std::uint64_t id() const { return id_; }

    // ---- active state ----
    bool activeSelf() const { return activeSelf_; }
    /// Itself and all its parents active.
    bool activeInHierarchy() const;
    void SetActive(bool active);

    // ---- transform (local) ----
    Vec3 localPosition() const { return localPosition_; }
    Quat localRotation() const { return rotationNow(); }
    Vec3 localScale() const { return localScale_; }
    void SetLocalPosition(Vec3 p);
    void SetLocalRotation(Quat q);
    void SetLocalScale(Vec3 s);
    void SetLocalEulerAngles(Vec3 degrees) { SetLocalRotation(QuatFromEuler(degrees)); }
    /// Local position and a local rotation given as a turn of `radians` about z, followed by a
    /// half turn about y when `mirrored`, and seen from a parent whose world rotation is the
    /// inverse of `parentInverse` (null for none): how a physics body's pose lands on its
    /// object. The quaternion is worked out when something first reads the rotation; physics
    /// writes every moving body back after each step, and most are not looked at in between.
    /// Defined inline in World.h.
    inline void SetLocalPose(Vec3 position, float radians, bool mirrored,
                             const Quat* parentInverse = nullptr);
    /// Asks the processor ahead of time for the memory SetLocalPose will touch (physics writes
    /// back thousands of bodies a step, their objects all over memory).
    void PrefetchPose() const {
        __builtin_prefetch(&world_, 1);
        __builtin_prefetch(&children_, 1);
    }
    Vec3 localEulerAngles() const { return EulerFromQuat(rotationNow()); }

    // ---- transform (world) ----
    glm::mat4 localToWorld() const;
    Vec3 position() const;
    Quat rotation() const;
    /// Product of the scales down the hierarchy (ignores rotation shear).
    Vec3 lossyScale() const;
    Vec3 eulerAngles() const { return EulerFromQuat(rotation()); }
    void SetPosition(Vec3 p);
    void SetRotation(Quat q);
    void SetEulerAngles(Vec3 degrees) { SetRotation(QuatFromEuler(degrees)); }
    /// Own axes in world space (rotation applied, scale not).
    Vec3 right() const;
    Vec3 up() const;
    Vec3 forward() const;
    /// Move along own axes: the offset is turned by the world rotation, not scaled.
    void TranslateSelf(Vec3 offset);
    /// Move in world axes.
    void TranslateWorld(Vec3 offset) { SetPosition(position() + offset); }
    /// Rotate about own axes by Euler degrees (z, then x, then y).
    void RotateSelf(Vec3 degrees) { SetLocalRotation(rotationNow() * QuatFromEuler(degrees)); }
    Vec3 InverseTransformPoint(Vec3 world) const;
    Vec3 TransformPoint(Vec3 local) const;

    /// Bumped on every change of this object's local transform or parent, and of those of any
    /// of its parents (so it changes whenever its world pose may have); physics uses it to
    /// notice code that moved an object.
    std::uint64_t transformVersion() const { return transformVersion_; }
    /// Bumped only by changes of this object's own local transform or parent, not by moves of
    /// its parents: when it stays while transformVersion moves on, a parent carried the object.
    std::uint64_t ownTransformVersion() const { return ownTransformVersion_; }

    // ---- hierarchy ----
    Object* parent() const { return parent_; }
    const std::vector<Object*>& children() const { return children_; }
    int childCount() const { return static_cast<int>(children_.size()); }
    Object* GetChild(int index) const;
    /// Direct child by exact name, or nullptr.
    Object* Find(std::string_view childName) const;
    /// New parent (nullptr: the top of the scene). With keepWorldPose the world position,
    /// rotation and scale stay; otherwise the local values stay.
    void SetParent(Object* newParent, bool keepWorldPose = true);
    bool IsDescendantOf(const Object* other) const;
    Object* root();

    // ---- components ----
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    template <class T> T* GetComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T> T* GetComponentInParent() const {
        for (const Object* o = this; o; o = o->parent_)
            if (auto* t = o->GetComponent<T>()) return t;
        return nullptr;
    }
    template <class T> void GetComponentsInChildren(std::vector<T*>& out) const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        for (auto* ch : children_)
            ch->GetComponentsInChildren(out);
    }
    /// Adds a component at run time; it is created (OnCreate) at once when the object is active.
    template <class T, class... A> T* AddComponent(A&&... args) {
        auto c = std::make_unique<T>(std::forward<A>(args)...);
        T* raw = c.get();
        AttachComponent(std::move(c));
        return raw;
    }
    Component* AttachComponent(std::unique_ptr<Component> c, bool runCreate = true);

    /// Survive scene loads (with its whole subtree). Only top-level objects can survive.
    void DontDestroyOnLoad();
    bool survivesSceneLoad() const { return survivesLoad_; }

    /// Slash-separated names from the top of the scene; used in error messages and traces.
    std::string path() const;

  private:
    friend class World;
    /// This object's own transform changed (and so the world pose of everything below it).
    void MarkTransformChanged();
    /// A parent or this object moved: its world pose, and its children's, may have changed.
    void MarkMoved();
    /// The local rotation, worked out first if a turn is still waiting (SetLocalPose).
    const Quat& rotationNow() const {
        if (turnPending_) ResolveTurn();
        return localRotation_;
    }
    void ResolveTurn() const;

    // What a pose written back by physics reads and writes (SetLocalPose, MarkTransformChanged)
    // comes first and together: two cache lines, not the four of the whole object.
    World* world_;
    Object* parent_ = nullptr;
    std::uint64_t transformVersion_ = 0;
    std::uint64_t ownTransformVersion_ = 0;
    Vec3 localPosition_{0, 0, 0};
    // A turn given to SetLocalPose that localRotation_ does not show yet.
    struct Turn {
        float radians = 0.0f;
        bool mirrored = false;
        bool underParent = false;
        Quat parentInverse{1, 0, 0, 0};
    };
    mutable bool turnPending_ = false;
    Turn turn_;
    std::vector<Object*> children_;

    std::shared_ptr<Lifetime> life_ = std::make_shared<Lifetime>();
    int layer_ = 0;
    std::uint64_t id_ = 0;
    bool activeSelf_ = true;
    bool destroyPending_ = false;
    bool survivesLoad_ = false;
    bool registered_ = false; // false while a scene or template is being staged
    mutable Quat localRotation_{1, 0, 0, 0};
    Vec3 localScale_{1, 1, 1};
    std::vector<std::unique_ptr<Component>> components_;
};

using ObjectRef = Ref<Object>;

} // namespace rs
