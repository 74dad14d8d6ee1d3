// The bridge between scene objects and Box2D.
//
// [SECTION] world pose helpers     how an object's transform maps to a Box2D body pose
// [SECTION] the physics world      Impl: Box2D world, listeners, contact buffer, pair counts
// [SECTION] bodies                 Rigidbody2D
// [SECTION] colliders              fixtures built from world-space points (scale, mirror)
// [SECTION] joints                 hinge and spring joints, rebuilt lazily before a step
// [SECTION] the fixed step         sync in, step, sweeps, deliver, sync out
// [SECTION] queries                ray casts, point overlap, gravity, ignore rules
//
// Box2D forbids changing the world while it steps, so every contact is buffered by the
// listener and delivered after b2World::Step returns. Contacts are counted per collider pair, so
// a collider made of several fixtures (an edge chain) gives one begin and one end.
#include "engine/physics/Physics.h"

#include "engine/core/Content.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "engine/draw/Camera.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>

namespace rs {

namespace {
constexpr float kDeg = 3.14159265358979f / 180.0f;
constexpr float kPoseEps = 1e-6f;

// ---------------------------------------------------------------------------------------------
// [SECTION] world pose helpers

/// The 2D pose of an object: position, the angle of its own y axis (so that a 180 degree turn
/// about y reads as a mirror, not as a half turn), and whether it is mirrored.
using Pose2 = PhysicsPose;

bool Same(const Pose2& a, const Pose2& o) {
    return std::abs(a.p.x - o.p.x) <= kPoseEps && std::abs(a.p.y - o.p.y) <= kPoseEps &&
           std::abs(a.angle - o.angle) <= kPoseEps && a.mirrored == o.mirrored &&
           glm::all(glm::lessThanEqual(glm::abs(a.scale - o.scale), Vec3(kPoseEps)));
}

b2Vec2 B2(Vec2 v) {
    return {v.x, v.y};
}

Pose2 PoseOf(const Object& o) {
    Pose2 r;
    const Vec3 wp = o.position();
    r.p = {wp.x, wp.y};
    const glm::mat3 m = glm::mat3_cast(o.rotation());
    r.angle = std::atan2(-m[1][0], m[1][1]);
    r.mirrored = m[2][2] < 0.0f;
    r.scale = o.lossyScale();
    return r;
}

/// A point in an object's own coordinates, in world space (scale, rotation and mirror applied).
b2Vec2 WorldPoint(const Object& o, Vec2 local) {
    const glm::vec4 w = o.localToWorld() * glm::vec4(local, 0.0f, 1.0f);
    return {w.x, w.y};
}

b2Vec2 ToBodyLocal(const b2Body* body, b2Vec2 world) {
    return body->GetLocalPoint(world);
}

Collider2D* ColliderOf(const b2Fixture* f) {
    return reinterpret_cast<Collider2D*>(const_cast<b2Fixture*>(f)->GetUserData().pointer);
}

bool Usable(const Object* o) {
    return o && o->alive() && !o->destroyPending() && o->activeInHierarchy();
}

} // namespace

std::span<const char* const> EnumNames(BodyType) {
    static const char* const names[] = {"Dynamic", "Kinematic", "Static"};
    return names;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] the physics world

struct PhysicsWorld::Impl : b2ContactListener, b2ContactFilter, b2DestructionListener {
    explicit Impl(World& w) : world(w), b2w(b2Vec2(0.0f, -9.81f)) {
        b2w.SetContactListener(this);
        b2w.SetContactFilter(this);
        b2w.SetDestructionListener(this);
        for (auto& m : layerMask)
            m = ~0u;
    }

    struct Event {
        bool begin = true;
        bool trigger = false;
        Ref<Collider2D> a, b;
    };
    using Pair = std::pair<Collider2D*, Collider2D*>;
    static Pair Key(Collider2D* a, Collider2D* b) { return a < b ? Pair{a, b} : Pair{b, a}; }

    World& world;
    b2World b2w;
    std::vector<Ref<Rigidbody2D>> bodies;         // creation order
    std::vector<Ref<Collider2D>> staticColliders; // colliders on a static body of their own
    std::vector<Ref<Joint2D>> joints;
    std::vector<Event> events;
    std::map<Pair, int> touching; // fixture contacts per collider pair
    std::set<Pair> ignored;
    std::uint32_t layerMask[32];
    // Overlaps Box2D does not report: kinematic or static sensors against non-dynamic bodies.
    std::set<Pair> kinematicOverlaps;
    // Trigger areas a fast body crossed between two steps, to be closed after the next step.
    std::set<Pair> swept;
    std::map<const Collider2D*, Pose2> staticPose;
    b2Body* ground = nullptr; // the world end of joints without a connected body

    // -- Box2D callbacks (during the step, or during a body/fixture destruction) --
    void Record(b2Contact* c, bool begin) {
        Collider2D* a = ColliderOf(c->GetFixtureA());
        Collider2D* b = ColliderOf(c->GetFixtureB());
        if (!a || !b || a == b) return;
        Pair k = Key(a, b);
        int& n = touching[k];
        if (begin) {
            if (n++ > 0) return;
        } else {
            if (n <= 0) return;
            if (--n > 0) return;
            touching.erase(k);
        }
        const bool trig = c->GetFixtureA()->IsSensor() || c->GetFixtureB()->IsSensor();
        events.push_back({begin, trig, a, b});
    }
    void BeginContact(b2Contact* c) override { Record(c, true); }
    void EndContact(b2Contact* c) override { Record(c, false); }

    bool ShouldCollide(b2Fixture* fa, b2Fixture* fb) override {
        Collider2D* a = ColliderOf(fa);
        Collider2D* b = ColliderOf(fb);
        if (!a || !b) return true;
        const int la = a->object().layer, lb = b->object().layer;
        if (!(layerMask[la] & (1u << lb))) return false;
        if (!ignored.empty() && ignored.count(Key(a, b))) return false;
        return true;
    }

    void SayGoodbye(b2Joint* j) override {
        if (auto* jc = reinterpret_cast<Joint2D*>(j->GetUserData().pointer)) {
            jc->joint_ = nullptr;
            jc->dirty_ = true; // rebuilt if both ends still exist (a body switched off and on)
        }
    }
    void SayGoodbye(b2Fixture* f) override {
        if (Collider2D* c = ColliderOf(f)) std::erase(c->fixtures_, f);
    }

    // -- delivery --
    void DeliverOne(Collider2D* self, Collider2D* other, bool begin, bool trigger) {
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
    void Deliver() {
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

    /// Forgets a collider that is going away: pair bookkeeping keyed by its address.
    void Forget(Collider2D* c) {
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
        for (auto it = touching.begin(); it != touching.end();)
            it = (it->first.first == c || it->first.second == c) ? touching.erase(it) : std::next(it);
        staticPose.erase(c);
    }

    // Per step scratch, kept to avoid allocating every step. `live` holds the bodies that exist
    // in Box2D, in creation order, gathered once per step: nothing in the step destroys one.
    std::vector<Rigidbody2D*> live;
    std::vector<std::pair<b2Body*, b2Transform>> fast;
    std::vector<b2Fixture*> hits;
    std::set<Pair> overlapsNow;

    void BuildJoint(Joint2D& j);
    void Step(float dt);
    void SyncIn();
    /// A parent's world frame, reused by its children's bodies while the parent does not move.
    struct ParentFrame {
        std::uint64_t version = ~0ull; // none yet
        glm::mat4 toWorld{1.0f}, toLocal{1.0f};
        Quat inverseRotation{1, 0, 0, 0};
    };
    // Kept from step to step (a rope hangs still while its links swing): an entry is valid for
    // the object with that address and creation number while its version is the same. An
    // object destroyed between steps may leave its address to a new one, which has a new number.
    struct ParentEntry {
        const Object* object;
        std::uint64_t id;
        ParentFrame frame;
    };
    std::vector<ParentEntry> parentFrames;
    const ParentFrame& ParentFrameOf(const Object& parent);
    void SyncOut();
    void KinematicSensors();
    void SweepFast(const std::vector<std::pair<b2Body*, b2Transform>>& before, std::size_t firstEvent);
};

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
    const auto file = world.scenes().contentDir() / "physics.json";
    std::ifstream in(file);
    if (!in) return;
    const Json j = Json::parse(in, nullptr, false, true);
    if (j.is_discarded() || !j.is_object()) {
        Log::Error("content: " + file.string() + ": not a JSON object");
        return;
    }
    for (const Json& pair : j.value("ignoreLayerCollisions", Json::array())) {
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_number_integer() ||
            !pair[1].is_number_integer()) {
            Log::Error("content: " + file.string() +
                       ": \"ignoreLayerCollisions\" expects pairs of layer numbers");
            continue;
        }
        IgnoreLayerCollision(pair[0].get<int>(), pair[1].get<int>());
    }
}

PhysicsWorld::~PhysicsWorld() {
    // Components that outlive the Box2D world must not touch it.
    for (auto& r : impl_->bodies)
        if (auto* rb = r.get()) rb->body_ = nullptr;
    for (auto& r : impl_->joints)
        if (auto* j = r.get()) j->joint_ = nullptr;
    for (b2Body* b = impl_->b2w.GetBodyList(); b; b = b->GetNext())
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext())
            if (Collider2D* c = ColliderOf(f)) {
                c->fixtures_.clear();
                c->ownStatic_ = nullptr;
            }
    impl_->b2w.SetDestructionListener(nullptr);
}

namespace {
PhysicsWorld::Impl& ImplOf(const Component& c) {
    return PhysicsWorld::Of(c.world()).impl();
}
} // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] bodies

void Rigidbody2D::Describe(TypeBuilder<Rigidbody2D>& t) {
    t.field("bodyType", &Rigidbody2D::bodyType)
        .field("mass", &Rigidbody2D::mass)
        .field("gravityScale", &Rigidbody2D::gravityScale)
        .field("linearDamping", &Rigidbody2D::linearDamping)
        .field("angularDamping", &Rigidbody2D::angularDamping)
        .field("fixedRotation", &Rigidbody2D::fixedRotation)
        .field("continuous", &Rigidbody2D::continuous);
}
RS_REGISTER_COMPONENT(Rigidbody2D)

namespace {
b2BodyType ToB2(BodyType t) {
    switch (t) {
    case BodyType::Dynamic:
        return b2_dynamicBody;
    case BodyType::Kinematic:
        return b2_kinematicBody;
    case BodyType::Static:
        return b2_staticBody;
    }
    return b2_dynamicBody;
}

/// Box2D derives mass from density; the scene gives a mass, so scale the shapes' mass data.
void ApplyMass(b2Body* body, float mass) {
    if (body->GetType() != b2_dynamicBody) return;
    body->ResetMassData();
    b2MassData md;
    body->GetMassData(&md);
    if (md.mass > 0.0f) {
        const float k = mass / md.mass;
        md.mass = mass;
        md.I *= k;
    } else {
        md.mass = mass;
        md.center.SetZero();
        md.I = 0.01f * mass;
    }
    body->SetMassData(&md);
}
} // namespace

void Rigidbody2D::OnEnable() {
    auto& im = ImplOf(*this);
    if (body_) return;
    const Pose2 pose = PoseOf(object());
    b2BodyDef def;
    def.type = ToB2(bodyType);
    def.position = B2(pose.p);
    def.angle = pose.angle;
    def.gravityScale = gravityScale;
    def.linearDamping = linearDamping;
    def.angularDamping = angularDamping;
    def.fixedRotation = fixedRotation;
    def.bullet = continuous;
    def.userData.pointer = reinterpret_cast<uintptr_t>(this);
    body_ = im.b2w.CreateBody(&def);
    synced_ = pose;
    if (std::find(im.bodies.begin(), im.bodies.end(), Ref<Rigidbody2D>(this)) == im.bodies.end())
        im.bodies.push_back(this);
    // Colliders switched on before this body (listed first, or on children) attach now.
    std::vector<Collider2D*> cols;
    object().GetComponentsInChildren(cols);
    for (Collider2D* c : cols)
        if (c->enabledInWorldFlag() && c->attachedRigidbody() == this) c->Rebuild();
    ApplyMass(body_, mass);
    if (pendingForce_ != Vec2(0, 0)) {
        body_->ApplyLinearImpulseToCenter({pendingForce_.x, pendingForce_.y}, true);
        pendingForce_ = {0, 0};
    }
    for (auto& jr : im.joints)
        if (Joint2D* j = jr.get()) j->dirty_ = true;
}

void Rigidbody2D::OnDisable() {
    if (!body_ || !PhysicsWorld::Find(world())) return;
    auto& im = ImplOf(*this);
    // Box2D ends the body's contacts (buffered for delivery), says goodbye to its fixtures and
    // joints, which then read as unattached; they attach again when the body comes back.
    im.b2w.DestroyBody(body_);
    body_ = nullptr;
    std::vector<Collider2D*> cols;
    object().GetComponentsInChildren(cols);
    for (Collider2D* c : cols)
        if (c->attached_ == this) {
            c->fixtures_.clear();
            c->attached_ = nullptr;
            im.Forget(c);
        }
}

void Rigidbody2D::OnDestroy() {
    if (body_) OnDisable();
    auto& im = ImplOf(*this);
    std::erase_if(im.bodies, [this](const Ref<Rigidbody2D>& r) { return !r || r.get() == this; });
}

Rigidbody2D::~Rigidbody2D() = default;

Vec2 Rigidbody2D::velocity() const {
    if (!body_) return {0, 0};
    const b2Vec2 v = body_->GetLinearVelocity();
    return {v.x, v.y};
}
void Rigidbody2D::SetVelocity(Vec2 v) {
    if (body_) body_->SetLinearVelocity({v.x, v.y});
}
float Rigidbody2D::angularVelocity() const {
    return body_ ? body_->GetAngularVelocity() / kDeg : 0.0f;
}
void Rigidbody2D::SetAngularVelocity(float d) {
    if (body_) body_->SetAngularVelocity(d * kDeg);
}
float Rigidbody2D::GetMass() const {
    return body_ ? body_->GetMass() : mass;
}
Vec2 Rigidbody2D::position() const {
    if (!body_) return Vec2(object().position());
    const b2Vec2 p = body_->GetPosition();
    return {p.x, p.y};
}

void Rigidbody2D::SetBodyType(BodyType t) {
    bodyType = t;
    if (!body_) return;
    body_->SetType(ToB2(t));
    ApplyMass(body_, mass);
    body_->SetAwake(true);
}

void Rigidbody2D::AddForce(Vec2 f, ForceMode mode) {
    if (!body_) {
        if (mode == ForceMode::Impulse) pendingForce_ += f;
        return;
    }
    if (mode == ForceMode::Impulse)
        body_->ApplyLinearImpulseToCenter({f.x, f.y}, true);
    else
        body_->ApplyForceToCenter({f.x, f.y}, true);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] colliders

namespace {
template <class T> void DescribeCollider(TypeBuilder<T>& t) {
    t.field("isTrigger", static_cast<bool T::*>(&T::isTrigger))
        .field("friction", static_cast<float T::*>(&T::friction))
        .field("bounciness", static_cast<float T::*>(&T::bounciness))
        .field("offset", static_cast<Vec2 T::*>(&T::offset));
}
} // namespace

void BoxCollider2D::Describe(TypeBuilder<BoxCollider2D>& t) {
    DescribeCollider(t);
    t.field("size", &BoxCollider2D::size);
}
void CircleCollider2D::Describe(TypeBuilder<CircleCollider2D>& t) {
    DescribeCollider(t);
    t.field("radius", &CircleCollider2D::radius);
}
void PolygonCollider2D::Describe(TypeBuilder<PolygonCollider2D>& t) {
    DescribeCollider(t);
    t.field("points", &PolygonCollider2D::points);
}
void EdgeCollider2D::Describe(TypeBuilder<EdgeCollider2D>& t) {
    DescribeCollider(t);
    t.field("points", &EdgeCollider2D::points);
}
RS_REGISTER_COMPONENT(BoxCollider2D)
RS_REGISTER_COMPONENT(CircleCollider2D)
RS_REGISTER_COMPONENT(PolygonCollider2D)
RS_REGISTER_COMPONENT(EdgeCollider2D)

Rigidbody2D* Collider2D::attachedRigidbody() const {
    for (const Object* o = &object(); o; o = o->parent())
        if (auto* rb = o->GetComponent<Rigidbody2D>()) return rb;
    return nullptr;
}

Object* Collider2D::bodyObject() const {
    Rigidbody2D* rb = attachedRigidbody();
    return rb ? &rb->object() : &object();
}

bool Collider2D::enabledInWorldFlag() const {
    return enabledInWorld();
}

void Collider2D::OnEnable() {
    Rebuild();
}

void Collider2D::DestroyFixtures() {
    auto& im = ImplOf(*this);
    for (b2Fixture* f : fixtures_)
        f->GetBody()->DestroyFixture(f);
    fixtures_.clear();
    if (ownStatic_) {
        im.b2w.DestroyBody(ownStatic_);
        ownStatic_ = nullptr;
    }
    attached_ = nullptr;
}

void Collider2D::Rebuild() {
    auto& im = ImplOf(*this);
    DestroyFixtures();
    Rigidbody2D* rb = attachedRigidbody();
    b2Body* body = nullptr;
    if (rb) {
        if (!rb->body_) return; // the body attaches its colliders when it is switched on
        body = rb->body_;
        attached_ = rb;
    } else {
        const Pose2 pose = PoseOf(object());
        b2BodyDef def;
        def.type = b2_staticBody;
        def.position = B2(pose.p);
        def.angle = pose.angle;
        ownStatic_ = im.b2w.CreateBody(&def);
        body = ownStatic_;
        im.staticPose[this] = pose;
        if (std::find(im.staticColliders.begin(), im.staticColliders.end(), Ref<Collider2D>(this)) ==
            im.staticColliders.end())
            im.staticColliders.push_back(this);
    }

    b2FixtureDef fd;
    fd.isSensor = isTrigger;
    fd.friction = friction;
    fd.restitution = bounciness;
    fd.density = 1.0f;
    fd.userData.pointer = reinterpret_cast<uintptr_t>(this);
    const Object& o = object();
    auto local = [&](Vec2 p) { return ToBodyLocal(body, WorldPoint(o, p + offset)); };
    auto add = [&](const b2Shape& s) {
        fd.shape = &s;
        fixtures_.push_back(body->CreateFixture(&fd));
    };
    auto polygon = [&](const std::vector<Vec2>& pts) {
        if (pts.size() < 3 || pts.size() > b2_maxPolygonVertices) return;
        std::vector<b2Vec2> v;
        for (Vec2 p : pts)
            v.push_back(local(p));
        // Box2D asserts on degenerate hulls: skip shapes without area.
        float area2 = 0.0f;
        for (std::size_t i = 0; i < v.size(); ++i)
            area2 += b2Cross(v[i], v[(i + 1) % v.size()]);
        if (std::abs(area2) < 1e-6f) return;
        b2PolygonShape s;
        s.Set(v.data(), static_cast<int32>(v.size()));
        add(s);
    };
    if (auto* box = dynamic_cast<BoxCollider2D*>(this)) {
        const Vec2 h = box->size * 0.5f;
        polygon({{-h.x, -h.y}, {h.x, -h.y}, {h.x, h.y}, {-h.x, h.y}});
    } else if (auto* circle = dynamic_cast<CircleCollider2D*>(this)) {
        b2CircleShape s;
        s.m_p = local({0, 0});
        const Vec3 sc = glm::abs(o.lossyScale());
        s.m_radius = circle->radius * std::max(sc.x, sc.y);
        if (s.m_radius > 0.0f) add(s);
    } else if (auto* poly = dynamic_cast<PolygonCollider2D*>(this)) {
        polygon(poly->points);
    } else if (auto* edge = dynamic_cast<EdgeCollider2D*>(this)) {
        for (std::size_t i = 0; i + 1 < edge->points.size(); ++i) {
            b2EdgeShape s;
            s.SetTwoSided(local(edge->points[i]), local(edge->points[i + 1]));
            add(s);
        }
    }
    if (rb) ApplyMass(body, rb->mass);
    body->SetAwake(true);
}

void Collider2D::OnDisable() {
    if (!PhysicsWorld::Find(world())) return;
    auto& im = ImplOf(*this);
    DestroyFixtures(); // Box2D reports the ended contacts; they are buffered
    im.Forget(this);
}

void Collider2D::OnDestroy() {
    if (!PhysicsWorld::Find(world())) return;
    auto& im = ImplOf(*this);
    if (!fixtures_.empty() || ownStatic_) OnDisable();
    std::erase_if(im.staticColliders, [this](const Ref<Collider2D>& r) { return !r || r.get() == this; });
    im.Forget(this);
}

Collider2D::~Collider2D() = default;

// ---------------------------------------------------------------------------------------------
// [SECTION] joints

namespace {
template <class T> void DescribeJoint(TypeBuilder<T>& t) {
    t.field("connectedBody", static_cast<Ref<Rigidbody2D> T::*>(&T::connectedBody))
        .field("anchor", static_cast<Vec2 T::*>(&T::anchor))
        .field("connectedAnchor", static_cast<Vec2 T::*>(&T::connectedAnchor))
        .field("autoConfigureConnectedAnchor", static_cast<bool T::*>(&T::autoConfigureConnectedAnchor))
        .field("enabled", static_cast<bool T::*>(&T::enabled));
}
} // namespace

void HingeJoint2D::Describe(TypeBuilder<HingeJoint2D>& t) {
    DescribeJoint(t);
    t.field("useLimits", &HingeJoint2D::useLimits)
        .field("lowerAngle", &HingeJoint2D::lowerAngle)
        .field("upperAngle", &HingeJoint2D::upperAngle);
}
void SpringJoint2D::Describe(TypeBuilder<SpringJoint2D>& t) {
    DescribeJoint(t);
    t.field("autoConfigureDistance", &SpringJoint2D::autoConfigureDistance)
        .field("distance", &SpringJoint2D::distance)
        .field("frequency", &SpringJoint2D::frequency)
        .field("dampingRatio", &SpringJoint2D::dampingRatio);
}
RS_REGISTER_COMPONENT(HingeJoint2D)
RS_REGISTER_COMPONENT(SpringJoint2D)

void Joint2D::SetConnectedBody(Rigidbody2D* b) {
    connectedBody = b;
    dirty_ = true;
}

void Joint2D::SetEnabled(bool on) {
    enabled = on;
    dirty_ = true;
    if (!on) DestroyJoint();
}

void Joint2D::DestroyJoint() {
    if (joint_ && PhysicsWorld::Find(world())) {
        ImplOf(*this).b2w.DestroyJoint(joint_);
    }
    joint_ = nullptr;
}

void Joint2D::OnEnable() {
    auto& im = ImplOf(*this);
    dirty_ = true;
    if (std::find(im.joints.begin(), im.joints.end(), Ref<Joint2D>(this)) == im.joints.end())
        im.joints.push_back(this);
}
void Joint2D::OnDisable() {
    if (!PhysicsWorld::Find(world())) return;
    DestroyJoint();
}
void Joint2D::OnDestroy() {
    if (!PhysicsWorld::Find(world())) return;
    DestroyJoint();
    std::erase_if(ImplOf(*this).joints, [this](const Ref<Joint2D>& r) { return !r || r.get() == this; });
}
Joint2D::~Joint2D() = default;

bool Joint2D::WorldAnchors(Vec2& onThis, Vec2& onConnected) const {
    if (!joint_) return false;
    const b2Vec2 a = joint_->GetAnchorA(), b = joint_->GetAnchorB();
    onThis = {a.x, a.y};
    onConnected = {b.x, b.y};
    return true;
}

void PhysicsWorld::Impl::BuildJoint(Joint2D& j) {
    j.dirty_ = false;
    if (j.joint_) {
        b2w.DestroyJoint(j.joint_);
        j.joint_ = nullptr;
    }
    if (!j.enabled || !j.object().activeInHierarchy()) return;
    Rigidbody2D* self = j.object().GetComponentInParent<Rigidbody2D>();
    if (!self || !self->body_) return;
    // A connected body that has been destroyed leaves the joint off; one never set means the world.
    if (j.connectedBody.expired()) return;
    Rigidbody2D* other = j.connectedBody.get();
    if (other && (!other->body_ || !other->object().activeInHierarchy())) return;
    b2Body* a = self->body_;
    b2Body* b = other ? other->body_ : nullptr;
    if (!b) {
        // Joined to the world: a static anchor body shared by all such joints.
        if (!ground) {
            b2BodyDef gd;
            ground = b2w.CreateBody(&gd);
        }
        b = ground;
    }
    // Box2D cannot join a body to itself (it asserts); such a joint holds nothing, so it stays off.
    if (a == b) return;
    const b2Vec2 worldA = WorldPoint(j.object(), j.anchor);
    b2Vec2 worldB;
    if (j.autoConfigureConnectedAnchor || !other) {
        worldB = other || j.autoConfigureConnectedAnchor ? worldA
                                                         : b2Vec2(j.connectedAnchor.x, j.connectedAnchor.y);
        if (!other && !j.autoConfigureConnectedAnchor) worldB = {j.connectedAnchor.x, j.connectedAnchor.y};
    } else {
        worldB = WorldPoint(other->object(), j.connectedAnchor);
    }
    if (auto* h = dynamic_cast<HingeJoint2D*>(&j)) {
        b2RevoluteJointDef d;
        d.bodyA = a;
        d.bodyB = b;
        d.localAnchorA = a->GetLocalPoint(worldA);
        d.localAnchorB = b->GetLocalPoint(worldB);
        d.referenceAngle = b->GetAngle() - a->GetAngle();
        d.enableLimit = h->useLimits;
        d.lowerAngle = h->lowerAngle * kDeg;
        d.upperAngle = h->upperAngle * kDeg;
        d.collideConnected = false;
        d.userData.pointer = reinterpret_cast<uintptr_t>(&j);
        j.joint_ = b2w.CreateJoint(&d);
    } else if (auto* s = dynamic_cast<SpringJoint2D*>(&j)) {
        b2DistanceJointDef d;
        d.bodyA = a;
        d.bodyB = b;
        d.localAnchorA = a->GetLocalPoint(worldA);
        d.localAnchorB = b->GetLocalPoint(worldB);
        float len = s->autoConfigureDistance ? (worldB - worldA).Length() : s->distance;
        len = std::max(len, b2_linearSlop);
        if (s->autoConfigureDistance) s->distance = len;
        d.length = len;
        if (s->frequency <= 0.0f) {
            d.minLength = d.maxLength = len;
            d.stiffness = 0.0f;
            d.damping = 0.0f;
        } else {
            d.minLength = 0.0f;
            d.maxLength = FLT_MAX;
            b2LinearStiffness(d.stiffness, d.damping, s->frequency, s->dampingRatio, a, b);
        }
        d.collideConnected = true;
        d.userData.pointer = reinterpret_cast<uintptr_t>(&j);
        j.joint_ = b2w.CreateJoint(&d);
    }
}

// ---------------------------------------------------------------------------------------------
// [SECTION] the fixed step

void PhysicsWorld::Impl::SyncIn() {
    // Code (or a moving parent) changed where a body's object is: teleport the body there.
    for (Rigidbody2D* rb : live) {
        // A move of the object or of any parent bumps the object's own version.
        const std::uint64_t version = rb->object().transformVersion();
        if (version == rb->syncedVersion_) continue;
        rb->syncedVersion_ = version;
        const Pose2 now = PoseOf(rb->object());
        Pose2& last = rb->synced_;
        if (Same(now, last)) continue;
        const bool reshape = now.mirrored != last.mirrored ||
                             !glm::all(glm::lessThanEqual(glm::abs(now.scale - last.scale), Vec3(kPoseEps)));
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
    for (auto& r : staticColliders) {
        Collider2D* c = r.get();
        if (!c || !c->ownStatic_) continue;
        const std::uint64_t version = c->object().transformVersion();
        if (version == c->syncedVersion_) continue;
        c->syncedVersion_ = version;
        const Pose2 now = PoseOf(c->object());
        Pose2& last = staticPose[c];
        if (Same(now, last)) continue;
        const bool reshape = now.mirrored != last.mirrored ||
                             !glm::all(glm::lessThanEqual(glm::abs(now.scale - last.scale), Vec3(kPoseEps)));
        if (reshape) {
            c->Rebuild();
        } else {
            c->ownStatic_->SetTransform(B2(now.p), now.angle);
            last = now;
        }
    }
    for (auto& r : joints)
        if (Joint2D* j = r.get(); j && j->dirty_) BuildJoint(*j);
}

void PhysicsWorld::Impl::SyncOut() {
    for (Rigidbody2D* rb : live) {
        if (rb->body_->GetType() == b2_staticBody || !rb->body_->IsAwake()) continue;
        Object& o = rb->object();
        Pose2& last = rb->synced_;
        const b2Vec2 p = rb->body_->GetPosition();
        const float a = rb->body_->GetAngle();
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
    }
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
    for (Rigidbody2D* rb : live) {
        if (rb->body_->GetType() != b2_kinematicBody) continue;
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

void PhysicsWorld::Impl::Step(float dt) {
    live.clear();
    for (auto& r : bodies)
        if (Rigidbody2D* rb = r.get(); rb && rb->body_) live.push_back(rb);
    SyncIn();
    fast.clear();
    for (Rigidbody2D* rb : live)
        if (rb->continuous && rb->body_->GetType() == b2_dynamicBody)
            fast.emplace_back(rb->body_, rb->body_->GetTransform());
    const std::size_t firstEvent = events.size();
    b2w.Step(dt, 8, 3);
    if (!fast.empty() || !swept.empty()) SweepFast(fast, firstEvent);
    KinematicSensors();
    // Poses first, so handlers see where things are after this step.
    SyncOut();
    Deliver();
}

void PhysicsWorld::FixedStep(float dt) {
    impl_->Step(dt);
}
b2World& PhysicsWorld::box2d() {
    return impl_->b2w;
}
void PhysicsWorld::FlushEvents() {
    impl_->Deliver();
}

// ---------------------------------------------------------------------------------------------
// [SECTION] queries

Vec2 PhysicsWorld::gravity() const {
    const b2Vec2 g = impl_->b2w.GetGravity();
    return {g.x, g.y};
}
void PhysicsWorld::SetGravity(Vec2 g) {
    impl_->b2w.SetGravity({g.x, g.y});
}

void PhysicsWorld::IgnoreCollision(Collider2D* a, Collider2D* b, bool ignore) {
    if (!a || !b) return;
    auto k = Impl::Key(a, b);
    if (ignore)
        impl_->ignored.insert(k);
    else
        impl_->ignored.erase(k);
    for (b2Fixture* f : a->fixtures())
        f->Refilter();
    for (b2Fixture* f : b->fixtures())
        f->Refilter();
}

void PhysicsWorld::IgnoreLayerCollision(int la, int lb, bool ignore) {
    if (la < 0 || la > 31 || lb < 0 || lb > 31) return;
    auto set = [&](int x, int y) {
        if (ignore)
            impl_->layerMask[x] &= ~(1u << y);
        else
            impl_->layerMask[x] |= (1u << y);
    };
    set(la, lb);
    set(lb, la);
    for (b2Body* b = impl_->b2w.GetBodyList(); b; b = b->GetNext())
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
            Collider2D* c = ColliderOf(f);
            if (c && (c->object().layer == la || c->object().layer == lb)) f->Refilter();
        }
}

bool PhysicsWorld::GetIgnoreLayerCollision(int la, int lb) const {
    if (la < 0 || la > 31 || lb < 0 || lb > 31) return false;
    return !(impl_->layerMask[la] & (1u << lb));
}

namespace {
bool InMask(const Collider2D* c, unsigned mask) {
    return c && (mask & (1u << c->object().layer));
}
} // namespace

Collider2D* PhysicsWorld::OverlapPoint(Vec2 point, unsigned layerMask) {
    struct Q : b2QueryCallback {
        b2Vec2 p;
        unsigned mask;
        Collider2D* best = nullptr;
        float bestArea = FLT_MAX;
        std::uint64_t bestId = 0;
        bool ReportFixture(b2Fixture* f) override {
            Collider2D* c = ColliderOf(f);
            if (!InMask(c, mask) || !f->TestPoint(p)) return true;
            // Several colliders may contain the point: the smallest is the one meant.
            const b2AABB box = f->GetAABB(0);
            const float area = (box.upperBound.x - box.lowerBound.x) * (box.upperBound.y - box.lowerBound.y);
            const std::uint64_t id = c->object().id();
            if (area < bestArea - 1e-9f || (std::abs(area - bestArea) <= 1e-9f && id > bestId)) {
                best = c;
                bestArea = area;
                bestId = id;
            }
            return true;
        }
    } q;
    q.p = {point.x, point.y};
    q.mask = layerMask;
    b2AABB box;
    box.lowerBound = q.p - b2Vec2(1e-4f, 1e-4f);
    box.upperBound = q.p + b2Vec2(1e-4f, 1e-4f);
    impl_->b2w.QueryAABB(&q, box);
    return q.best;
}

RaycastHit2D PhysicsWorld::Raycast(Vec2 origin, Vec2 direction, float distance, unsigned layerMask) {
    RaycastHit2D hit;
    const float len = glm::length(direction);
    if (len < 1e-9f || distance <= 0.0f) {
        if (Collider2D* c = OverlapPoint(origin, layerMask)) {
            hit.collider = c;
            hit.point = origin;
        }
        return hit;
    }
    const Vec2 dir = direction / len;
    const float reach = std::isfinite(distance) ? distance : 1e4f;
    struct R : b2RayCastCallback {
        unsigned mask;
        RaycastHit2D* out;
        float reach;
        float ReportFixture(b2Fixture* f, const b2Vec2& p, const b2Vec2& n, float fraction) override {
            Collider2D* c = ColliderOf(f);
            if (!InMask(c, mask)) return -1.0f;
            out->collider = c;
            out->point = {p.x, p.y};
            out->normal = {n.x, n.y};
            out->distance = fraction * reach;
            return fraction;
        }
    } rc;
    rc.mask = layerMask;
    rc.out = &hit;
    rc.reach = reach;
    const b2Vec2 p0(origin.x, origin.y);
    const b2Vec2 p1(origin.x + dir.x * reach, origin.y + dir.y * reach);
    // A ray that starts inside a collider reports that collider at its origin.
    if (Collider2D* inside = OverlapPoint(origin, layerMask)) {
        hit.collider = inside;
        hit.point = origin;
        hit.distance = 0.0f;
        return hit;
    }
    impl_->b2w.RayCast(&rc, p0, p1);
    return hit;
}

RaycastHit2D PhysicsWorld::GetRayIntersection(Vec2 screenPoint, unsigned layerMask) {
    const Vec3 w = Camera::ScreenToWorld(Vec3(screenPoint, 0.0f));
    return Raycast(Vec2(w), Vec2(0, 0), 0.0f, layerMask);
}

Object* RaycastHit2D::object() const {
    return collider ? collider->bodyObject() : nullptr;
}

namespace Physics2D {
Vec2 gravity() {
    return PhysicsWorld::Of(World::Get()).gravity();
}
void IgnoreCollision(Collider2D* a, Collider2D* b, bool ignore) {
    PhysicsWorld::Of(World::Get()).IgnoreCollision(a, b, ignore);
}
void IgnoreLayerCollision(int a, int b, bool ignore) {
    PhysicsWorld::Of(World::Get()).IgnoreLayerCollision(a, b, ignore);
}
RaycastHit2D Raycast(Vec2 origin, Vec2 direction, float distance, unsigned layerMask) {
    return PhysicsWorld::Of(World::Get()).Raycast(origin, direction, distance, layerMask);
}
RaycastHit2D GetRayIntersection(Vec2 screenPoint) {
    return PhysicsWorld::Of(World::Get()).GetRayIntersection(screenPoint);
}
} // namespace Physics2D

} // namespace rs
