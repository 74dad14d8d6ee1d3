// Colliders: fixtures built from world-space points, so scale and mirroring of the object and
// its parents apply; a collider without a body of its own gets a static one.
#include "engine/physics/PhysicsInternal.h"

#include "engine/core/Registry.h"

namespace rs {

using namespace physics_internal;

namespace {
template <class T> void DescribeCollider(TypeBuilder<T>& t) {
    t.field("isTrigger", static_cast<bool T::*>(&T::isTrigger))
        .field("friction", static_cast<float T::*>(&T::friction))
        .field("bounciness", static_cast<float T::*>(&T::bounciness))
        .field("offset", static_cast<Vec2 T::*>(&T::offset))
        .field("collisionGroup", static_cast<int T::*>(&T::collisionGroup));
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
        im.staticColliders.Add(this);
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
    im.staticColliders.Remove(this);
    im.Forget(this);
}

Collider2D::~Collider2D() {
    if (slot_ < 0) return;
    if (PhysicsWorld* physics = PhysicsWorld::Find(world())) physics->impl().staticColliders.Remove(this);
}

} // namespace rs
