// The fixed step: moved transforms into bodies, joints rebuilt, Box2D steps, fast bodies swept
// through thin trigger areas, kinematic overlaps found, events delivered, poses written back.
#include "engine/physics/PhysicsInternal.h"

#include <algorithm>

namespace rs {

using namespace physics_internal;

namespace {
// Largest move (world units) and turn (radians) in one step that a carried body rides instead
// of being put in place: 0.5 a step is 30 units a second, far beyond any carrier or board.
constexpr float kMaxCarry = 0.5f;
constexpr float kMaxCarryTurn = 0.25f;
// How many bodies ahead the write-back asks for the memory it will read: Box2D's body first
// (is it awake?), then, for an awake one, its component and object, which it will write.
constexpr std::size_t kBodyAhead = 32;
constexpr std::size_t kPoseAhead = 12;

/// Has a parent of the object a body of its own? Such a parent (a board) is put in place when
/// code moves it, and what rides on it (the boy) is put in place with it, as one piece.
bool InsideABody(const Object& o) {
    for (const Object* p = o.parent(); p; p = p->parent())
        if (p->GetComponent<Rigidbody2D>()) return true;
    return false;
}
} // namespace

void PhysicsWorld::Impl::SyncIn(float dt) {
    // Code (or a moving parent) changed where a body's object is: put the body there, or, when
    // a parent carried it a little way, let it ride there during the step.
    carried.clear();
    if (world.transformChanges() != syncedChanges) {
        PutMovedInPlace(dt);
        syncedChanges = world.transformChanges();
    }
    if (rebuildJoints) {
        rebuildJoints = false;
        jointsDirty = true;
        for (Joint2D* j : joints.items)
            if (j) j->dirty_ = true;
    }
    if (jointsDirty) {
        jointsDirty = false;
        for (Joint2D* j : joints.items)
            if (j && j->dirty_) BuildJoint(*j);
    }
}

void PhysicsWorld::Impl::PutMovedInPlace(float dt) {
    for (Rigidbody2D* rb : live) {
        // A move of the object or of any parent bumps the object's version; only its own
        // changes bump its own version.
        const std::uint64_t version = rb->object().transformVersion();
        if (version == rb->syncedVersion_) continue;
        rb->syncedVersion_ = version;
        const std::uint64_t ownVersion = rb->object().ownTransformVersion();
        const bool byParent = ownVersion == rb->syncedOwnVersion_;
        rb->syncedOwnVersion_ = ownVersion;
        const Pose2 now = PoseOf(rb->object());
        Pose2& last = rb->synced_;
        // A move out of what Box2D can hold is not followed (its body stays where it was).
        if (Same(now, last) || !Sane(B2(now.p)) || !std::isfinite(now.angle)) continue;
        const bool reshape = now.mirrored != last.mirrored ||
                             !glm::all(glm::lessThanEqual(glm::abs(now.scale - last.scale), Vec3(kPoseEps)));
        if (byParent && !reshape && !InsideABody(rb->object()) && Carry(*rb, now, dt)) {
            last = now;
            continue;
        }
        rb->body_->SetTransform(B2(now.p), now.angle);
        rb->body_->SetAwake(true);
        last = now;
        if (reshape) {
            std::vector<Collider2D*> cols;
            rb->object().GetComponentsInChildren(cols);
            for (Collider2D* c : cols)
                if (c->enabledInWorldFlag() && c->attachedRigidbody() == rb) c->Rebuild();
        }
    }
    for (std::size_t i = 0; i < staticColliders.items.size(); ++i) {
        Collider2D* c = staticColliders.items[i];
        if (!c || !c->ownStatic_) continue;
        const std::uint64_t version = c->object().transformVersion();
        if (version == c->syncedVersion_) continue;
        c->syncedVersion_ = version;
        const Pose2 now = PoseOf(c->object());
        Pose2& last = staticPose[c];
        if (Same(now, last) || !Sane(B2(now.p)) || !std::isfinite(now.angle)) continue;
        const bool reshape = now.mirrored != last.mirrored ||
                             !glm::all(glm::lessThanEqual(glm::abs(now.scale - last.scale), Vec3(kPoseEps)));
        if (reshape) {
            c->Rebuild();
        } else {
            c->ownStatic_->SetTransform(B2(now.p), now.angle);
            last = now;
        }
    }
}

bool PhysicsWorld::Impl::Carry(Rigidbody2D& rb, const Pose2& to, float dt) {
    // A body carried by a parent without a body of its own (a rope's hook and links on a rope
    // carrier) travels there during the step: the move is added to its velocity for this one
    // step, so the joints see it and pull along what hangs from it. Put in place instead, the
    // chain jumped with no speed and only position correction dragged the boy after it, which
    // stretched a carried rope past its length.
    b2Body* body = rb.body_;
    if (body->GetType() == b2_staticBody || dt <= 0.0f) return false;
    const b2Vec2 d = B2(to.p) - body->GetPosition();
    float turn = std::remainder(to.angle - body->GetAngle(), 2.0f * b2_pi);
    if (d.LengthSquared() > kMaxCarry * kMaxCarry || std::abs(turn) > kMaxCarryTurn) return false;
    if (rb.fixedRotation) {
        if (std::abs(turn) > kPoseEps) return false;
        turn = 0.0f;
    }
    const b2Vec2 v = (1.0f / dt) * d;
    const float w = turn / dt;
    body->SetLinearVelocity(body->GetLinearVelocity() + v);
    body->SetAngularVelocity(body->GetAngularVelocity() + w);
    body->SetAwake(true);
    carried.push_back({body, v, w});
    return true;
}

void PhysicsWorld::Impl::EndCarry() {
    // The body keeps only its own motion; the ride is lent again next step if the parent moves.
    for (const CarriedBody& c : carried) {
        c.body->SetLinearVelocity(c.body->GetLinearVelocity() - c.velocity);
        c.body->SetAngularVelocity(c.body->GetAngularVelocity() - c.angularVelocity);
    }
    carried.clear();
}

void PhysicsWorld::Impl::SyncOut() {
    // What is written back matches its body at once; only a written object's children (whose
    // world pose moved with it) may need putting in place before the next step.
    bool movedChildren = false;
    const std::uint64_t before = world.transformChanges();
    const std::size_t n = moving.size();
    for (std::size_t i = 0; i < n; ++i) {
        // The bodies, their components and their objects lie all over memory and a large scene
        // outgrows the caches: ask for them some places on before they are needed, and for a
        // component and its object only when the body is awake (a resting scene reads neither).
        if (i + kBodyAhead < n) __builtin_prefetch(moving[i + kBodyAhead].body);
        if (i + kPoseAhead < n) {
            const MovingBody& ahead = moving[i + kPoseAhead];
            if (ahead.body->IsAwake()) {
                __builtin_prefetch(&ahead.rb->synced_, 1);
                ahead.object->PrefetchPose();
            }
        }
        const MovingBody& m = moving[i];
        Rigidbody2D* rb = m.rb;
        b2Body* body = m.body;
        // Resting bodies are passed over on Box2D's word alone.
        if (!body->IsAwake()) continue;
        Object& o = *m.object;
        Pose2& last = rb->synced_;
        const b2Vec2 p = body->GetPosition();
        const float a = body->GetAngle();
        if (std::abs(p.x - last.p.x) <= kPoseEps && std::abs(p.y - last.p.y) <= kPoseEps &&
            std::abs(a - last.angle) <= kPoseEps)
            continue;
        if (const Object* parent = o.parent()) {
            // The same sums as SetPosition, SetRotation and PoseOf, with the parent's world frame
            // worked out once per parent and step instead of several times per body (the links
            // of a rope share one parent). Each component is summed in the order of GLM's
            // matrix times vector, so the result is the same to the last bit.
            const ParentFrame& pf = ParentFrameOf(*parent);
            const glm::mat4& w = pf.toWorld;
            const glm::mat4& l = pf.toLocal;
            const Vec3 lp = o.localPosition();
            const float z = (w[0][2] * lp.x + w[1][2] * lp.y) + (w[2][2] * lp.z + w[3][2]);
            const Vec3 local((l[0][0] * p.x + l[1][0] * p.y) + (l[2][0] * z + l[3][0]),
                             (l[0][1] * p.x + l[1][1] * p.y) + (l[2][1] * z + l[3][1]),
                             (l[0][2] * p.x + l[1][2] * p.y) + (l[2][2] * z + l[3][2]));
            o.SetLocalPose(local, a, last.mirrored, &pf.inverseRotation);
        } else {
            // Top-level (most bodies): the local pose is the world pose, no conversions needed.
            o.SetLocalPose(Vec3(p.x, p.y, o.localPosition().z), a, last.mirrored);
        }
        // What Box2D holds is what the object now shows: keep that as the synced pose (mirror
        // and scale are unchanged by a pose written back).
        last.p = {p.x, p.y};
        last.angle = a;
        rb->syncedVersion_ = o.transformVersion();
        rb->syncedOwnVersion_ = o.ownTransformVersion();
        movedChildren = movedChildren || o.childCount() > 0;
    }
    if (movedChildren)
        syncedChanges = ~0ull;
    else if (syncedChanges == before)
        syncedChanges = world.transformChanges();
}

const PhysicsWorld::Impl::ParentFrame& PhysicsWorld::Impl::ParentFrameOf(const Object& parent) {
    const std::uint64_t id = parent.id();
    auto same = [&](const ParentEntry& e) { return e.object == &parent && e.id == id; };
    // Bodies of one parent come one after another (a rope's links): look at the last one first.
    auto it = !parentFrames.empty() && same(parentFrames.back())
                  ? std::prev(parentFrames.end())
                  : std::find_if(parentFrames.begin(), parentFrames.end(), same);
    if (it == parentFrames.end()) {
        // Parents of bodies are few; forget the lot now and then rather than track destructions.
        if (parentFrames.size() >= 32) parentFrames.clear();
        it = parentFrames.insert(parentFrames.end(), {&parent, id, ParentFrame{}});
    }
    ParentFrame& f = it->frame;
    // A parent moved since (earlier in the same pass, like a board carrying a body) is worked
    // out again: a move bumps the versions of the object and of everything below it.
    const std::uint64_t version = parent.transformVersion();
    if (f.version != version) {
        f.version = version;
        f.toWorld = parent.localToWorld();
        f.toLocal = glm::inverse(f.toWorld);
        f.inverseRotation = glm::inverse(parent.rotation());
    }
    return f;
}

void PhysicsWorld::Impl::KinematicSensors() {
    std::set<Pair>& now = overlapsNow;
    now.clear();
    for (Rigidbody2D* rb : kinematic) {
        for (b2Fixture* f = rb->body_->GetFixtureList(); f; f = f->GetNext()) {
            Collider2D* cf = ColliderOf(f);
            if (!cf) continue;
            struct Q : b2QueryCallback {
                b2Fixture* self;
                std::vector<b2Fixture*>* hits;
                bool ReportFixture(b2Fixture* g) override {
                    if (g->GetBody() != self->GetBody() && g->GetBody()->GetType() != b2_dynamicBody)
                        hits->push_back(g);
                    return true;
                }
            } q;
            q.self = f;
            q.hits = &hits;
            hits.clear();
            b2w.QueryAABB(&q, f->GetAABB(0));
            for (b2Fixture* g : hits) {
                if (!f->IsSensor() && !g->IsSensor()) continue;
                Collider2D* cg = ColliderOf(g);
                if (!cg || !ShouldCollide(f, g)) continue;
                if (b2TestOverlap(f->GetShape(), 0, g->GetShape(), 0, f->GetBody()->GetTransform(),
                                  g->GetBody()->GetTransform()))
                    now.insert(Key(cf, cg));
            }
        }
    }
    for (const Pair& k : now)
        if (!kinematicOverlaps.count(k)) events.push_back({true, true, k.first, k.second});
    for (const Pair& k : kinematicOverlaps)
        if (!now.count(k)) events.push_back({false, true, k.first, k.second});
    kinematicOverlaps.swap(now);
}

void PhysicsWorld::Impl::SweepFast(const std::vector<std::pair<b2Body*, b2Transform>>& before,
                                   std::size_t firstEvent) {
    // Box2D gives trigger areas no continuous collision: cast the path of each fast body's
    // fixtures over the step and report the trigger areas it crossed without Box2D seeing it.
    std::set<Pair> crossed;
    for (auto& [body, xf0] : before) {
        const b2Transform xf1 = body->GetTransform();
        for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
            Collider2D* cf = ColliderOf(f);
            if (!cf) continue;
            std::vector<b2Vec2> samples;
            const b2Shape* s = f->GetShape();
            if (s->GetType() == b2Shape::e_polygon) {
                auto* ps = static_cast<const b2PolygonShape*>(s);
                samples.push_back(ps->m_centroid);
                for (int32 i = 0; i < ps->m_count; ++i)
                    samples.push_back(ps->m_vertices[i]);
            } else if (s->GetType() == b2Shape::e_circle) {
                samples.push_back(static_cast<const b2CircleShape*>(s)->m_p);
            }
            for (const b2Vec2& lp : samples) {
                const b2Vec2 p0 = b2Mul(xf0, lp), p1 = b2Mul(xf1, lp);
                if (b2DistanceSquared(p0, p1) < 1e-8f) continue;
                struct R : b2RayCastCallback {
                    Impl* im;
                    b2Fixture* self;
                    std::vector<b2Fixture*> hits;
                    float ReportFixture(b2Fixture* g, const b2Vec2&, const b2Vec2&, float) override {
                        if (g->GetBody() == self->GetBody() || !g->IsSensor() || !im->ShouldCollide(self, g))
                            return -1.0f;
                        hits.push_back(g);
                        return 1.0f;
                    }
                } rc;
                rc.im = this;
                rc.self = f;
                b2w.RayCast(&rc, p0, p1);
                for (b2Fixture* g : rc.hits)
                    if (Collider2D* cg = ColliderOf(g)) crossed.insert(Key(cf, cg));
            }
        }
    }
    // Pairs Box2D reported in this step (began or ended) need no help.
    std::set<Pair> seen;
    for (std::size_t i = firstEvent; i < events.size(); ++i)
        if (Collider2D* a = events[i].a.get(), *b = events[i].b.get(); a && b) seen.insert(Key(a, b));
    // Close the crossings of the previous step that Box2D never turned into a contact.
    for (const Pair& k : swept)
        if (!touching.count(k)) events.push_back({false, true, k.first, k.second});
    swept.clear();
    for (const Pair& k : crossed) {
        if (touching.count(k) || seen.count(k)) continue; // Box2D saw the overlap itself
        events.push_back({true, true, k.first, k.second});
        swept.insert(k);
    }
}

void PhysicsWorld::Impl::GatherLive() {
    liveStale = false;
    live.clear();
    moving.clear();
    kinematic.clear();
    continuous.clear();
    for (Rigidbody2D* rb : bodies.items) {
        if (!rb || !rb->body_) continue;
        live.push_back(rb);
        const b2BodyType type = rb->body_->GetType();
        if (type != b2_staticBody) moving.push_back({rb, rb->body_, &rb->object()});
        if (type == b2_kinematicBody) kinematic.push_back(rb);
        if (type == b2_dynamicBody && rb->continuous) continuous.push_back(rb);
    }
}

void PhysicsWorld::Impl::Step(float dt) {
    if (liveStale) GatherLive();
    SyncIn(dt);
    fast.clear();
    for (Rigidbody2D* rb : continuous)
        fast.emplace_back(rb->body_, rb->body_->GetTransform());
    const std::size_t firstEvent = events.size();
    const int substeps = Substeps();
    if (substeps == 1) {
        b2w.Step(dt, 8, 3);
    } else {
        // A force given for this step acts over all of its sub-steps.
        b2w.SetAutoClearForces(false);
        for (int i = 0; i < substeps; ++i)
            b2w.Step(dt / static_cast<float>(substeps), 8, 3);
        b2w.ClearForces();
        b2w.SetAutoClearForces(true);
    }
    EndCarry();
    if (!fast.empty() || !swept.empty()) SweepFast(fast, firstEvent);
    KinematicSensors();
    // Poses first, so handlers see where things are after this step.
    SyncOut();
    Deliver();
    if (++stepsSinceFarCheck >= kFarCheckSteps) {
        stepsSinceFarCheck = 0;
        // A handler may have switched a body off or loaded a scene.
        if (liveStale) GatherLive();
        RemoveFarBodies();
    }
}

void PhysicsWorld::FixedStep(float dt) {
    impl_->Step(dt);
}

} // namespace rs
