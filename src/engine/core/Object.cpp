/*
 * Keeps a tree of objects with local position, rotation and scale, and derives world poses by
 * walking up the parent links at each query. Setters write the local values, then raise change
 * counters on the object, its subtree and the world. A turn about z can wait in turn_ until
 * ResolveTurn folds it into the local rotation. SetActive and SetParent tell the World when a live
 * object's effective activity changes.
 */
#include "engine/core/Object.h"

#include "engine/core/Component.h"
#include "engine/core/World.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>

namespace rs {

Object::Object(World& world, std::string n) : name(std::move(n)), world_(&world) {}

Object::~Object() {
    life_->alive = false;
}

bool Object::activeInHierarchy() const {
    for (const Object* o = this; o; o = o->parent_)
        if (!o->activeSelf_) return false;
    return true;
}

// Under an inactive parent only the object's own flag changes: its effective state stays off, so
// the world is not told.
void Object::SetActive(bool active) {
    if (active == activeSelf_) return;
    const bool parentActive = !parent_ || parent_->activeInHierarchy();
    activeSelf_ = active;
    if (!parentActive || !alive()) return;
    if (active)
        world_->OnObjectActivated(*this);
    else
        world_->OnObjectDeactivated(*this);
}

void Object::SetLayer(int layer) {
    if (layer == layer_) return;
    layer_ = layer;
    ++world_->layerChanges_;
}

// ownTransformVersion_ counts changes made to this object itself; transformVersion_ also rises
// when an ancestor moves.
void Object::MarkTransformChanged() {
    ++ownTransformVersion_;
    ++world_->transformChanges_;
    MarkMoved();
}

void Object::MarkMoved() {
    ++transformVersion_;
    for (auto* c : children_)
        c->MarkMoved();
}

void Object::SetLocalPosition(Vec3 p) {
    localPosition_ = p;
    MarkTransformChanged();
}
void Object::SetLocalRotation(Quat q) {
    localRotation_ = glm::normalize(q);
    // A turn still pending would overwrite this rotation once resolved.
    turnPending_ = false;
    MarkTransformChanged();
}

void Object::ResolveTurn() const {
    // Exactly the sums an immediate SetLocalRotation of the same turn would have done.
    Quat q = glm::angleAxis(turn_.radians, Vec3(0, 0, 1));
    // The half turn about y acts first, then the z turn: with 90 degrees, local (1,0,0) goes to
    // (-1,0,0), then (0,-1,0).
    if (turn_.mirrored) q = q * glm::angleAxis(3.14159265358979f, Vec3(0, 1, 0));
    if (turn_.underParent) q = turn_.parentInverse * q;
    localRotation_ = glm::normalize(q);
    turnPending_ = false;
}
void Object::SetLocalScale(Vec3 s) {
    localScale_ = s;
    MarkTransformChanged();
}

glm::mat4 Object::localToWorld() const {
    // Scale acts first, then rotation, then translation: (1,0,0) scaled by 2, turned 90 degrees
    // about z and moved by (5,0,0) lands on (5,2,0).
    glm::mat4 m = glm::translate(glm::mat4(1.0f), localPosition_) * glm::mat4_cast(rotationNow()) *
                  glm::scale(glm::mat4(1.0f), localScale_);
    return parent_ ? parent_->localToWorld() * m : m;
}

Vec3 Object::position() const {
    if (!parent_) return localPosition_;
    return Vec3(parent_->localToWorld() * glm::vec4(localPosition_, 1.0f));
}

Quat Object::rotation() const {
    return parent_ ? parent_->rotation() * rotationNow() : rotationNow();
}

// Multiplies axis by axis and ignores rotation, so it is only approximate for a turned child of an
// unevenly scaled parent.
Vec3 Object::lossyScale() const {
    return parent_ ? parent_->lossyScale() * localScale_ : localScale_;
}

void Object::SetPosition(Vec3 p) {
    if (!parent_) {
        SetLocalPosition(p);
        return;
    }
    // Undoes the parent's scale too: under a parent at (10,0,0) scaled by 2, world (14,0,0)
    // becomes local (2,0,0).
    SetLocalPosition(Vec3(glm::inverse(parent_->localToWorld()) * glm::vec4(p, 1.0f)));
}

void Object::SetRotation(Quat q) {
    SetLocalRotation(parent_ ? glm::inverse(parent_->rotation()) * q : q);
}

Vec3 Object::right() const {
    return rotation() * Vec3(1, 0, 0);
}
Vec3 Object::up() const {
    return rotation() * Vec3(0, 1, 0);
}
Vec3 Object::forward() const {
    return rotation() * Vec3(0, 0, 1);
}

void Object::TranslateSelf(Vec3 offset) {
    // The offset follows the object's own axes but is in world units, as no scale is applied to
    // it.
    SetPosition(position() + rotation() * offset);
}

Vec3 Object::InverseTransformPoint(Vec3 w) const {
    return Vec3(glm::inverse(localToWorld()) * glm::vec4(w, 1.0f));
}
Vec3 Object::TransformPoint(Vec3 l) const {
    return Vec3(localToWorld() * glm::vec4(l, 1.0f));
}

Object* Object::GetChild(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    return children_[static_cast<std::size_t>(index)];
}

Object* Object::Find(std::string_view childName) const {
    for (auto* c : children_)
        if (c->name == childName) return c;
    return nullptr;
}

bool Object::IsDescendantOf(const Object* other) const {
    // Starts at the parent, so an object is not its own descendant.
    for (const Object* o = parent_; o; o = o->parent_)
        if (o == other) return true;
    return false;
}

Object* Object::root() {
    Object* o = this;
    while (o->parent_)
        o = o->parent_;
    return o;
}

void Object::SetParent(Object* newParent, bool keepWorldPose) {
    // Hanging an object under itself or its own descendant would close a loop, and the walks up
    // the parents would not end.
    if (newParent == parent_ || newParent == this || (newParent && newParent->IsDescendantOf(this))) return;
    const bool wasActive = activeInHierarchy();
    // The world pose must be read before relinking; afterwards it would be computed through the
    // new parent.
    const glm::mat4 world = localToWorld();
    const Quat worldRot = rotation();
    const Vec3 worldScale = lossyScale();
    if (parent_) {
        auto& sib = parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    }
    parent_ = newParent;
    if (parent_) parent_->children_.push_back(this);
    if (keepWorldPose) {
        const Vec3 worldPos = Vec3(world[3]);
        if (parent_) {
            localPosition_ = Vec3(glm::inverse(parent_->localToWorld()) * glm::vec4(worldPos, 1.0f));
            localRotation_ = glm::normalize(glm::inverse(parent_->rotation()) * worldRot);
            turnPending_ = false;
            const Vec3 ps = parent_->lossyScale();
            // World scale 6 under a parent scale of 3 becomes 2; under 0 it stays 6, avoiding a
            // division by zero.
            localScale_ = Vec3(ps.x != 0 ? worldScale.x / ps.x : worldScale.x,
                               ps.y != 0 ? worldScale.y / ps.y : worldScale.y,
                               ps.z != 0 ? worldScale.z / ps.z : worldScale.z);
        } else {
            localPosition_ = worldPos;
            localRotation_ = worldRot;
            turnPending_ = false;
            localScale_ = worldScale;
        }
    }
    if (parent_) survivesLoad_ = false;
    MarkTransformChanged();
    // The world is told last, once links, pose and counters are up to date.
    const bool nowActive = activeInHierarchy();
    if (wasActive != nowActive && alive()) {
        if (nowActive)
            world_->OnObjectActivated(*this);
        else
            world_->OnObjectDeactivated(*this);
    }
}

Component* Object::AttachComponent(std::unique_ptr<Component> c, bool runCreate) {
    // The owner is set and the component stored before the world hears of it; raw stays valid
    // because moving the unique_ptr does not move the component.
    c->object_ = this;
    Component* raw = c.get();
    components_.push_back(std::move(c));
    world_->OnComponentAttached(*raw, runCreate);
    return raw;
}

void Object::DontDestroyOnLoad() {
    // Detached first, so the flag goes to a root; SetParent clears it again under a new parent.
    if (parent_) SetParent(nullptr, true);
    survivesLoad_ = true;
}

std::string Object::path() const {
    return parent_ ? parent_->path() + "/" + name : name;
}

} // namespace rs
