#pragma once
// A bare Box2D world with the same bodies, fixtures (and their collision filters) and joints as
// the engine's, for benchmarks that report what the engine costs on top of Box2D.
//
// The copy keeps the engine's order: Box2D lists bodies, fixtures and joints newest first and
// builds its islands and solves its joints in list order, so the copy creates them oldest first
// and its lists come out as the engine's (SameOrder checks it). The order leaves the amount of
// work as it is (the same instructions run) but not its speed: with the lists reversed, as an
// earlier copy had them, the same busiest level stepped 6% to 7% faster.
#include "engine/physics/Physics.h"

#include <box2d/box2d.h>

#include <map>
#include <vector>

namespace rs::bench {

struct CopyStats {
    int skippedJoints = 0;
};

/// A Box2D list (bodies, fixtures or joints: newest first) oldest first.
template <class T> std::vector<T*> OldestFirst(T* newest) {
    std::vector<T*> items;
    for (T* i = newest; i; i = i->GetNext())
        items.push_back(i);
    return {items.rbegin(), items.rend()};
}

/// Copies every body, fixture and joint of the engine's Box2D world into `to`, with the
/// engine's layer rules turned into Box2D collision filters so that the bare world tests the
/// same pairs the engine lets collide.
inline CopyStats CopyWorld(PhysicsWorld& physics, b2World& to) {
    CopyStats stats;
    b2World& from = physics.box2d();
    // Box2D has 16 collision categories; the levels use far fewer layers than that.
    std::map<int, int> category;
    for (b2Body* b = from.GetBodyList(); b; b = b->GetNext())
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext())
            if (auto* c = reinterpret_cast<Collider2D*>(f->GetUserData().pointer))
                category.emplace(c->object().layer(), int(category.size()) % 16);
    std::map<b2Body*, b2Body*> map;
    for (b2Body* b : OldestFirst(from.GetBodyList())) {
        b2BodyDef d;
        d.type = b->GetType();
        d.position = b->GetPosition();
        d.angle = b->GetAngle();
        d.linearVelocity = b->GetLinearVelocity();
        d.angularVelocity = b->GetAngularVelocity();
        d.linearDamping = b->GetLinearDamping();
        d.angularDamping = b->GetAngularDamping();
        d.allowSleep = b->IsSleepingAllowed();
        d.awake = b->IsAwake();
        d.fixedRotation = b->IsFixedRotation();
        d.bullet = b->IsBullet();
        d.enabled = b->IsEnabled();
        d.gravityScale = b->GetGravityScale();
        b2Body* c = to.CreateBody(&d);
        for (b2Fixture* f : OldestFirst(b->GetFixtureList())) {
            b2FixtureDef fd;
            fd.shape = f->GetShape();
            fd.isSensor = f->IsSensor();
            fd.density = f->GetDensity();
            fd.friction = f->GetFriction();
            fd.restitution = f->GetRestitution();
            fd.restitutionThreshold = f->GetRestitutionThreshold();
            if (auto* col = reinterpret_cast<Collider2D*>(f->GetUserData().pointer)) {
                const int layer = col->object().layer();
                fd.filter.categoryBits = std::uint16_t(1u << category[layer]);
                std::uint16_t mask = 0;
                for (auto& [other, bit] : category)
                    if (!physics.GetIgnoreLayerCollision(layer, other)) mask |= std::uint16_t(1u << bit);
                fd.filter.maskBits = mask;
            }
            c->CreateFixture(&fd);
        }
        b2MassData md;
        b->GetMassData(&md);
        c->SetMassData(&md);
        map[b] = c;
    }
    for (b2Joint* j : OldestFirst(from.GetJointList())) {
        if (j->GetType() == e_revoluteJoint) {
            auto* rj = static_cast<b2RevoluteJoint*>(j);
            b2RevoluteJointDef d;
            d.bodyA = map[j->GetBodyA()];
            d.bodyB = map[j->GetBodyB()];
            d.localAnchorA = rj->GetLocalAnchorA();
            d.localAnchorB = rj->GetLocalAnchorB();
            d.referenceAngle = rj->GetReferenceAngle();
            d.enableLimit = rj->IsLimitEnabled();
            d.lowerAngle = rj->GetLowerLimit();
            d.upperAngle = rj->GetUpperLimit();
            d.enableMotor = rj->IsMotorEnabled();
            d.motorSpeed = rj->GetMotorSpeed();
            d.maxMotorTorque = rj->GetMaxMotorTorque();
            d.collideConnected = j->GetCollideConnected();
            to.CreateJoint(&d);
        } else if (j->GetType() == e_distanceJoint) {
            auto* dj = static_cast<b2DistanceJoint*>(j);
            b2DistanceJointDef d;
            d.bodyA = map[j->GetBodyA()];
            d.bodyB = map[j->GetBodyB()];
            d.localAnchorA = dj->GetLocalAnchorA();
            d.localAnchorB = dj->GetLocalAnchorB();
            d.length = dj->GetLength();
            d.minLength = dj->GetMinLength();
            d.maxLength = dj->GetMaxLength();
            d.stiffness = dj->GetStiffness();
            d.damping = dj->GetDamping();
            d.collideConnected = j->GetCollideConnected();
            to.CreateJoint(&d);
        } else {
            ++stats.skippedJoints;
        }
    }
    return stats;
}

/// Whether two worlds list the same kinds of bodies at the same places, fixture for fixture, and
/// the same kinds of joints, in the same order.
inline bool SameOrder(b2World& a, b2World& b) {
    b2Body* x = a.GetBodyList();
    b2Body* y = b.GetBodyList();
    for (; x && y; x = x->GetNext(), y = y->GetNext()) {
        if (x->GetType() != y->GetType() || x->GetPosition() != y->GetPosition()) return false;
        b2Fixture* f = x->GetFixtureList();
        b2Fixture* g = y->GetFixtureList();
        for (; f && g; f = f->GetNext(), g = g->GetNext())
            if (f->GetType() != g->GetType() || f->IsSensor() != g->IsSensor()) return false;
        if (f || g) return false;
    }
    if (x || y) return false;
    b2Joint* i = a.GetJointList();
    b2Joint* j = b.GetJointList();
    for (; i && j; i = i->GetNext(), j = j->GetNext())
        if (i->GetType() != j->GetType() || i->GetAnchorA() != j->GetAnchorA()) return false;
    return !i && !j;
}

} // namespace rs::bench
