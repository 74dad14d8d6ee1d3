// Contact buffering and delivery: Box2D reports begins and ends during its step; they are
// counted per collider pair and kept, then handed to both objects' behaviours after the step.
#include "engine/physics/PhysicsInternal.h"

namespace rs {

using namespace physics_internal;

void PhysicsWorld::Impl::Record(b2Contact* c, bool begin) {
    Collider2D* a = ColliderOf(c->GetFixtureA());
    Collider2D* b = ColliderOf(c->GetFixtureB());
    if (!a || !b || a == b) return;
    Pair k = Key(a, b);
    auto [entry, fresh] = touching.try_emplace(k, 0);
    if (fresh) {
        ++a->touchingPairs_;
        ++b->touchingPairs_;
    }
    int& n = entry->second;
    if (begin) {
        if (n++ > 0) return;
    } else {
        if (n <= 0) return;
        if (--n > 0) return;
        touching.erase(entry);
        --a->touchingPairs_;
        --b->touchingPairs_;
    }
    const bool trig = c->GetFixtureA()->IsSensor() || c->GetFixtureB()->IsSensor();
    events.push_back({begin, trig, a, b});
}

void PhysicsWorld::Impl::KeepLayers() {
    for (b2Body* b = b2w.GetBodyList(); b; b = b->GetNext())
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext())
            if (const Collider2D* c = ColliderOf(f)) KeepLayer(f, c->object().layer());
    layersKept = world.layerChanges();
}

bool PhysicsWorld::Impl::ShouldCollide(b2Fixture* fa, b2Fixture* fb) {
    // Most pairs the broad phase finds in a large scene are kept apart by their layers alone:
    // decide those from the layers kept in the fixtures, reading neither collider nor object.
    if (world.layerChanges() != layersKept) KeepLayers();
    const b2Filter& fla = fa->GetFilterData();
    const b2Filter& flb = fb->GetFilterData();
    if (fla.maskBits == kLayerKept && flb.maskBits == kLayerKept &&
        !(layerMask[fla.categoryBits] & (1u << flb.categoryBits)))
        return false;
    Collider2D* a = ColliderOf(fa);
    Collider2D* b = ColliderOf(fb);
    if (!a || !b) return true;
    const int la = a->object().layer(), lb = b->object().layer();
    if (!(layerMask[la] & (1u << lb))) return false;
    if (a->collisionGroup != 0 && a->collisionGroup == b->collisionGroup) return false;
    if (!ignored.empty() && ignored.count(Key(a, b))) return false;
    return true;
}

void PhysicsWorld::Impl::SayGoodbye(b2Joint* j) {
    jointsChanged = true;
    if (auto* jc = reinterpret_cast<Joint2D*>(j->GetUserData().pointer)) {
        jc->joint_ = nullptr;
        jc->dirty_ = true; // rebuilt if both ends still exist (a body switched off and on)
        jointsDirty = true;
    }
}
void PhysicsWorld::Impl::SayGoodbye(b2Fixture* f) {
    if (Collider2D* c = ColliderOf(f)) std::erase(c->fixtures_, f);
}

void PhysicsWorld::Impl::DeliverOne(Collider2D* self, Collider2D* other, bool begin, bool trigger) {
    Contact ct;
    ct.thisCollider = self;
    ct.otherCollider = other;
    ct.otherBody = other->attachedRigidbody();
    ct.otherObject = trigger ? &other->object() : other->bodyObject();
    Object* receivers[2] = {&self->object(), self->bodyObject()};
    if (receivers[1] == receivers[0]) receivers[1] = nullptr;
    for (Object* r : receivers) {
        if (!Usable(r)) continue;
        std::vector<Ref<Behaviour>> targets;
        for (auto& c : r->components())
            if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && b->created()) targets.push_back(b);
        for (auto& t : targets) {
            Behaviour* b = t.get();
            if (!b || !Usable(r)) continue;
            if (trigger)
                begin ? b->OnTriggerEnter(ct) : b->OnTriggerExit(ct);
            else
                begin ? b->OnTouchBegin(ct) : b->OnTouchEnd(ct);
        }
    }
}
void PhysicsWorld::Impl::Deliver() {
    // Handlers may cause more events (a collider switched off): deliver until quiet.
    for (int round = 0; round < 8 && !events.empty(); ++round) {
        std::vector<Event> batch;
        batch.swap(events);
        for (auto& e : batch) {
            Collider2D* a = e.a.get();
            Collider2D* b = e.b.get();
            if (!a || !b) continue;
            DeliverOne(a, b, e.begin, e.trigger);
            a = e.a.get();
            b = e.b.get();
            if (!a || !b) continue;
            DeliverOne(b, a, e.begin, e.trigger);
        }
    }
}

void PhysicsWorld::Impl::Forget(Collider2D* c) {
    auto drop = [c](auto& set) {
        for (auto it = set.begin(); it != set.end();)
            it = (it->first == c || it->second == c) ? set.erase(it) : std::next(it);
    };
    // End the overlaps Box2D never knew about, so the other side hears of them.
    for (const Pair& k : kinematicOverlaps)
        if (k.first == c || k.second == c) events.push_back({false, true, k.first, k.second});
    for (const Pair& k : swept)
        if ((k.first == c || k.second == c) && !touching.count(k))
            events.push_back({false, true, k.first, k.second});
    drop(kinematicOverlaps);
    drop(swept);
    drop(ignored);
    // Most colliders touch nothing when they go (a large static scene unloading): the scan of
    // every touching pair is for those that do.
    if (c->touchingPairs_ > 0)
        for (auto it = touching.begin(); it != touching.end();) {
            if (it->first.first != c && it->first.second != c) {
                ++it;
                continue;
            }
            Collider2D* other = it->first.first == c ? it->first.second : it->first.first;
            --other->touchingPairs_;
            it = touching.erase(it);
        }
    c->touchingPairs_ = 0;
    staticPose.erase(c);
}

} // namespace rs
