// What behaviours and tools ask of the physics: ray casts, the collider at a point, how deep two
// colliders overlap, gravity and the rules that switch collisions off.
#include "engine/physics/PhysicsInternal.h"

#include "engine/draw/Camera.h"

#include <algorithm>

namespace rs {

using namespace physics_internal;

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
            if (c && (c->object().layer() == la || c->object().layer() == lb)) f->Refilter();
        }
}

bool PhysicsWorld::GetIgnoreLayerCollision(int la, int lb) const {
    if (la < 0 || la > 31 || lb < 0 || lb > 31) return false;
    return !(impl_->layerMask[la] & (1u << lb));
}

namespace {
bool InMask(const Collider2D* c, unsigned mask) {
    return c && (mask & (1u << c->object().layer()));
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
    if (!Sane(q.p)) return nullptr; // Box2D asserts on a query box that is not finite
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
    // Box2D asserts on a ray that is not finite; nothing lies out there anyway.
    if (!Sane(B2(origin)) || !std::isfinite(len)) return hit;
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

namespace {

/// The manifold of two fixtures' shapes at their bodies' poses; false for pairs Box2D does not
/// collide (edge against edge, chains).
bool Manifold(const b2Fixture& fa, const b2Fixture& fb, b2WorldManifold& out, int& points) {
    const b2Shape* a = fa.GetShape();
    const b2Shape* b = fb.GetShape();
    b2Transform ta = fa.GetBody()->GetTransform();
    b2Transform tb = fb.GetBody()->GetTransform();
    // Box2D's functions take the shape of the higher type first: order the pair so.
    if (a->GetType() < b->GetType()) {
        std::swap(a, b);
        std::swap(ta, tb);
    }
    b2Manifold m;
    using T = b2Shape::Type;
    const T ka = a->GetType(), kb = b->GetType();
    if (ka == T::e_circle && kb == T::e_circle)
        b2CollideCircles(&m, static_cast<const b2CircleShape*>(a), ta, static_cast<const b2CircleShape*>(b),
                         tb);
    else if (ka == T::e_polygon && kb == T::e_circle)
        b2CollidePolygonAndCircle(&m, static_cast<const b2PolygonShape*>(a), ta,
                                  static_cast<const b2CircleShape*>(b), tb);
    else if (ka == T::e_polygon && kb == T::e_polygon)
        b2CollidePolygons(&m, static_cast<const b2PolygonShape*>(a), ta,
                          static_cast<const b2PolygonShape*>(b), tb);
    else if (ka == T::e_polygon && kb == T::e_edge) {
        // The one function that takes the smaller type first: the manifold's A is the edge.
        std::swap(a, b);
        std::swap(ta, tb);
        b2CollideEdgeAndPolygon(&m, static_cast<const b2EdgeShape*>(a), ta,
                                static_cast<const b2PolygonShape*>(b), tb);
    } else if (ka == T::e_edge && kb == T::e_circle)
        b2CollideEdgeAndCircle(&m, static_cast<const b2EdgeShape*>(a), ta,
                               static_cast<const b2CircleShape*>(b), tb);
    else
        return false;
    points = m.pointCount;
    out.Initialize(&m, ta, a->m_radius, tb, b->m_radius);
    return points > 0;
}

} // namespace

float PhysicsWorld::Penetration(const Collider2D& a, const Collider2D& b) const {
    // Box2D's separations count the skin it keeps around polygons and edges; a circle's radius
    // is its shape.
    auto skin = [](const b2Fixture& f) {
        return f.GetShape()->GetType() == b2Shape::e_circle ? 0.0f : f.GetShape()->m_radius;
    };
    float deepest = 0.0f;
    for (const b2Fixture* fa : a.fixtures())
        for (const b2Fixture* fb : b.fixtures()) {
            b2WorldManifold wm;
            int points = 0;
            if (!Manifold(*fa, *fb, wm, points)) continue;
            for (int i = 0; i < points; ++i)
                deepest = std::max(deepest, -wm.separations[i] - skin(*fa) - skin(*fb));
        }
    return deepest;
}

} // namespace rs
