// The physics of one World: a world module that owns the Box2D world, reads the project's
// physics settings and answers the pointer's question of what lies under it.
#include "engine/physics/PhysicsInternal.h"

#include "engine/core/Content.h"
#include "engine/core/Log.h"
#include "engine/draw/Camera.h"

#include <fstream>

namespace rs {

using namespace physics_internal;

PhysicsWorld::PhysicsWorld(World& world) : impl_(std::make_unique<Impl>(world)) {
    ApplySettings(world);
}

const std::size_t PhysicsWorld::kSlot =
    WorldModules::Register(0, [](World& w) { return std::make_unique<PhysicsWorld>(w); });

PhysicsWorld& PhysicsWorld::Of(World& world) {
    return *Find(world);
}
PhysicsWorld* PhysicsWorld::Find(World& world) {
    return WorldModules::Get<PhysicsWorld>(world);
}

Object* PhysicsWorld::PointerTarget(Vec2 screen) {
    const Vec3 w = Camera::ScreenToWorld(Vec3(screen, 0.0f));
    Collider2D* c = OverlapPoint(Vec2(w));
    return c ? &c->object() : nullptr;
}

// The project's physics settings (content/physics.json): layer pairs that never collide, as a
// collision matrix; a missing file keeps everything colliding.
void PhysicsWorld::ApplySettings(World& world) {
    try {
        for (auto [a, b] : ReadIgnoredLayerPairs(world.scenes().contentDir()))
            IgnoreLayerCollision(a, b);
    } catch (const ContentError& e) {
        // The matrix stays as it is (everything collides); `ropeshot check` reports the file.
        Log::Error(std::string("content: ") + e.what());
    }
}

PhysicsWorld::~PhysicsWorld() {
    // Components that outlive the Box2D world must not touch it.
    for (Rigidbody2D* rb : impl_->bodies.items)
        if (rb) {
            rb->body_ = nullptr;
            rb->slot_ = -1;
        }
    for (Joint2D* j : impl_->joints.items)
        if (j) {
            j->joint_ = nullptr;
            j->slot_ = -1;
        }
    for (Collider2D* c : impl_->staticColliders.items)
        if (c) c->slot_ = -1;
    for (b2Body* b = impl_->b2w.GetBodyList(); b; b = b->GetNext())
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext())
            if (Collider2D* c = ColliderOf(f)) {
                c->fixtures_.clear();
                c->ownStatic_ = nullptr;
            }
    impl_->b2w.SetDestructionListener(nullptr);
}

b2World& PhysicsWorld::box2d() {
    return impl_->b2w;
}
void PhysicsWorld::FlushEvents() {
    impl_->Deliver();
}

} // namespace rs
