// Colliders: fixtures built from world-space points, so scale and mirroring of the object and
// its parents apply; a collider without a body of its own gets a static one.
#include "engine/physics/PhysicsInternal.h"

#include "engine/core/Registry.h"

#include <algorithm>
#include <vector>

namespace rs {

using namespace physics_internal;

namespace {
/// The convex hull of `v` (counter-clockwise) after welding corners as Box2D does; empty when
/// fewer than three corners or no area would remain, which Box2D would assert on.
std::vector<b2Vec2> BuildableHull(const std::vector<b2Vec2>& v) {
    // Three steps: weld near corners, build the hull as a monotone chain over the sorted points,
    // then measure its area. One corner that fails Sane rejects the whole shape.
    std::vector<b2Vec2> pts;
    const float weld = 0.5f * b2_linearSlop;
    for (b2Vec2 p : v) {
        if (!Sane(p)) return {};
        bool unique = true;
        for (b2Vec2 q : pts)
            unique = unique && b2DistanceSquared(p, q) >= weld * weld;
        if (unique) pts.push_back(p);
    }
    if (pts.size() < 3) return {};
    std::sort(pts.begin(), pts.end(),
              [](b2Vec2 a, b2Vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    std::vector<b2Vec2> hull(2 * pts.size());
    std::size_t k = 0;
    auto turn = [](b2Vec2 o, b2Vec2 a, b2Vec2 b) { return b2Cross(a - o, b - o); };
    for (std::size_t i = 0; i < pts.size(); ++i) {
        // A zero turn also pops, so corners in the middle of a straight side vanish: of (0,0),
        // (1,0), (2,0) the chain keeps the first and last.
        while (k >= 2 && turn(hull[k - 2], hull[k - 1], pts[i]) <= 0.0f)
            --k;
        hull[k++] = pts[i];
    }
    // The walk back starts at the last point but one, and `lower` keeps it from popping the
    // finished lower chain.
    for (std::size_t i = pts.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && turn(hull[k - 2], hull[k - 1], pts[i]) <= 0.0f)
            --k;
        hull[k++] = pts[i];
    }
    // The upper chain ends on the starting point again, so the last entry is cut.
    hull.resize(k - 1);
    float area2 = 0.0f;
    for (std::size_t i = 0; i < hull.size(); ++i)
        area2 += b2Cross(hull[i], hull[(i + 1) % hull.size()]);
    // `area2` is twice the area. Points on one line leave two hull entries and fail the size test;
    // slivers fail the area test.
    if (hull.size() < 3 || area2 < 1e-6f) return {};
    return hull;
}

/// Box2D makes a polygon of 3 to 8 corners with an area; anything else it would drop (or assert
/// on), leaving a piece that looks solid and is not. Judged in the object's own units.
std::string PolygonProblem(const PolygonCollider2D& c, std::string& field) {
    field = "points";
    const std::size_t n = c.points.size();
    if (n < 3 || n > b2_maxPolygonVertices)
        return std::to_string(n) + (n == 1 ? " point" : " points") + "; a polygon has 3 to " +
               std::to_string(b2_maxPolygonVertices);
    std::vector<b2Vec2> v;
    for (Vec2 p : c.points)
        v.push_back({p.x, p.y});
    // A dented outline passes, because the hull closes over the dent; Rebuild makes its fixture
    // from such a hull too.
    if (BuildableHull(v).empty()) return "the points enclose no area";
    return {};
}

/// An edge is a chain of segments: at least two points, and no segment too short to collide.
std::string EdgeProblem(const EdgeCollider2D& c, std::string& field) {
    field = "points";
    if (c.points.size() < 2)
        return std::to_string(c.points.size()) + (c.points.size() == 1 ? " point" : " points") +
               "; an edge has at least 2";
    for (std::size_t i = 0; i + 1 < c.points.size(); ++i)
        if (glm::distance(c.points[i], c.points[i + 1]) < limits::kMinShapeSize) {
            // The later point of the short segment is named: too small a gap between points 0 and
            // 1 reports points[1].
            field = "points[" + std::to_string(i + 1) + "]";
            return "closer than " + ShortNumber(limits::kMinShapeSize) + " to the point before";
        }
    return {};
}

template <class T> void DescribeCollider(TypeBuilder<T>& t) {
    t.field("isTrigger", static_cast<bool T::*>(&T::isTrigger))
        .field("friction", static_cast<float T::*>(&T::friction), kSurfaceRange)
        .field("bounciness", static_cast<float T::*>(&T::bounciness), kSurfaceRange)
        .field("offset", static_cast<Vec2 T::*>(&T::offset), kWorldRange)
        .field("collisionGroup", static_cast<int T::*>(&T::collisionGroup));
}
} // namespace

void BoxCollider2D::Describe(TypeBuilder<BoxCollider2D>& t) {
    DescribeCollider(t);
    t.field("size", &BoxCollider2D::size, kShapeRange);
}
void CircleCollider2D::Describe(TypeBuilder<CircleCollider2D>& t) {
    DescribeCollider(t);
    // The shape range is for full sizes such as a box side, so a radius gets half of it at both
    // ends.
    t.field("radius", &CircleCollider2D::radius, FieldRange{kShapeRange.min / 2, kShapeRange.max / 2});
}
void PolygonCollider2D::Describe(TypeBuilder<PolygonCollider2D>& t) {
    DescribeCollider(t);
    t.field("points", &PolygonCollider2D::points, kPointRange);
    t.check(&PolygonProblem);
}
void EdgeCollider2D::Describe(TypeBuilder<EdgeCollider2D>& t) {
    DescribeCollider(t);
    t.field("points", &EdgeCollider2D::points, kPointRange);
    t.check(&EdgeProblem);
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
    // DestroyFixture does not call Box2D's destruction listener, so SayGoodbye leaves `fixtures_`
    // alone while this loop runs. Each fixture is asked for its body, since that may be a rigid
    // body or the static one.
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
        if (!SanePose(object(), pose, "collider")) return;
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
    // The offset is added in the object's own units, before its transform: corner (0.5, 0.5) with
    // offset (1, 0) enters WorldPoint as (1.5, 0.5).
    auto local = [&](Vec2 p) { return ToBodyLocal(body, WorldPoint(o, p + offset)); };
    // CreateFixture clones the shape, so a shape on the stack is enough. KeepLayer stores the
    // object's layer in the fixture, from which ShouldCollide can reject a pair without reading
    // the object.
    auto add = [&](const b2Shape& s) {
        fd.shape = &s;
        fixtures_.push_back(body->CreateFixture(&fd));
        KeepLayer(fixtures_.back(), o.layer());
    };
    auto polygon = [&](const std::vector<Vec2>& pts) {
        if (pts.size() < 3 || pts.size() > b2_maxPolygonVertices) return;
        std::vector<b2Vec2> v;
        for (Vec2 p : pts)
            v.push_back(local(p));
        // Box2D asserts on degenerate hulls: skip shapes without area (a piece scaled to 0).
        const std::vector<b2Vec2> hull = BuildableHull(v);
        if (hull.empty()) return;
        b2PolygonShape s;
        s.Set(hull.data(), static_cast<int32>(hull.size()));
        add(s);
    };
    if (auto* box = dynamic_cast<BoxCollider2D*>(this)) {
        // Size (2, 1) gives corners at x = -1 and 1, y = -0.5 and 0.5. Mirroring reverses their
        // order, and BuildableHull puts them counter-clockwise again.
        const Vec2 h = box->size * 0.5f;
        polygon({{-h.x, -h.y}, {h.x, -h.y}, {h.x, h.y}, {-h.x, h.y}});
    } else if (auto* circle = dynamic_cast<CircleCollider2D*>(this)) {
        b2CircleShape s;
        s.m_p = local({0, 0});
        const Vec3 sc = glm::abs(o.lossyScale());
        // A circle cannot turn into an ellipse, so the larger scale counts: radius 0.5 under scale
        // (2, -3) becomes 1.5.
        s.m_radius = circle->radius * std::max(sc.x, sc.y);
        if (Sane(s.m_p) && s.m_radius >= 0.5f * limits::kMinShapeSize && s.m_radius <= kMaxPhysicsNumber)
            add(s);
    } else if (auto* poly = dynamic_cast<PolygonCollider2D*>(this)) {
        polygon(poly->points);
    } else if (auto* edge = dynamic_cast<EdgeCollider2D*>(this)) {
        for (std::size_t i = 0; i + 1 < edge->points.size(); ++i) {
            const b2Vec2 a = local(edge->points[i]), b = local(edge->points[i + 1]);
            // Scaling can shrink a segment below the slop; that one is left out and the others are
            // still built.
            if (!Sane(a) || !Sane(b) || b2DistanceSquared(a, b) < b2_linearSlop * b2_linearSlop) continue;
            b2EdgeShape s;
            s.SetTwoSided(a, b);
            add(s);
        }
    }
    // CreateFixture recomputes the body's mass from the density, so the configured mass has to be
    // put back after the last fixture.
    if (rb) ApplyMass(body, rb->mass);
    body->SetAwake(true);
}

void Collider2D::OnDisable() {
    if (!PhysicsWorld::Find(world())) return;
    auto& im = ImplOf(*this);
    DestroyFixtures(); // Box2D reports the ended contacts; they are buffered
    // Forget must follow DestroyFixtures: the ends that Box2D reports there are matched in Record
    // against the pair counts that Forget erases, and without those counts no exit event would be
    // buffered.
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
    // A negative slot means the collider is not on the list of static colliders. One that still is
    // must be taken off here, or the list would keep a pointer to freed memory.
    if (slot_ < 0) return;
    if (PhysicsWorld* physics = PhysicsWorld::Find(world())) physics->impl().staticColliders.Remove(this);
}

} // namespace rs
