// Bodies: a Rigidbody2D is a Box2D body while its object is switched on in the world.
#include "engine/physics/PhysicsInternal.h"

#include "engine/core/Registry.h"

namespace rs {

using namespace physics_internal;

std::span<const char* const> EnumNames(BodyType) {
    // The order must match the enumerators of BodyType: 0 is Dynamic, 1 Kinematic, 2 Static.
    static const char* const names[] = {"Dynamic", "Kinematic", "Static"};
    return names;
}

void Rigidbody2D::Describe(TypeBuilder<Rigidbody2D>& t) {
    t.builds([](const Rigidbody2D&, const TemplateBuilds&) { return WorldBuilds{1u, 0u}; });
    t.field("bodyType", &Rigidbody2D::bodyType)
        .field("mass", &Rigidbody2D::mass, kMassRange)
        .field("gravityScale", &Rigidbody2D::gravityScale, kGravityScaleRange)
        .field("linearDamping", &Rigidbody2D::linearDamping, kDampingRange)
        .field("angularDamping", &Rigidbody2D::angularDamping, kDampingRange)
        .field("fixedRotation", &Rigidbody2D::fixedRotation)
        .field("continuous", &Rigidbody2D::continuous)
        .field("keepWhenFar", &Rigidbody2D::keepWhenFar);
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

} // namespace

void Rigidbody2D::OnEnable() {
    auto& im = ImplOf(*this);
    // A repeated call keeps the existing body, so one component never holds two.
    if (body_) return;
    const Pose2 pose = PoseOf(object());
    if (!SanePose(object(), pose, "body")) return;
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
    // The next sync compares the object's pose with this one, so an object that has not moved
    // since is left alone.
    synced_ = pose;
    im.bodies.Add(this);
    // Makes the next Step gather its lists of live, moving, kinematic and continuous bodies again
    // before it uses them.
    im.liveStale = true;
    // Colliders switched on before this body (listed first, or on children) attach now.
    std::vector<Collider2D*> cols;
    object().GetComponentsInChildren(cols);
    for (Collider2D* c : cols)
        if (c->enabledInWorldFlag() && c->attachedRigidbody() == this) c->Rebuild();
    // Comes after the colliders are rebuilt, because the mass is spread over the fixtures through
    // their densities.
    ApplyMass(body_, mass);
    // Impulses given while there was no body act now that the mass is set: 6 on a dynamic body of
    // mass 2 adds 3 units per second. Clearing them keeps a later OnEnable from applying them
    // twice.
    if (pendingForce_ != Vec2(0, 0)) {
        body_->ApplyLinearImpulseToCenter({pendingForce_.x, pendingForce_.y}, true);
        pendingForce_ = {0, 0};
    }
    // SyncIn marks every joint dirty and builds it again at the start of the next step.
    im.rebuildJoints = true;
}

void Rigidbody2D::OnDisable() {
    if (!body_ || !PhysicsWorld::Find(world())) return;
    auto& im = ImplOf(*this);
    // Box2D ends the body's contacts (buffered for delivery), says goodbye to its fixtures and
    // joints, which then read as unattached; they attach again when the body comes back.
    im.b2w.DestroyBody(body_);
    body_ = nullptr;
    // The gathered lists still hold the destroyed b2Body pointer, so they must be rebuilt before
    // the next step reads them.
    im.liveStale = true;
    std::vector<Collider2D*> cols;
    object().GetComponentsInChildren(cols);
    for (Collider2D* c : cols)
        if (c->attached_ == this) {
            // The fixtures went with the body: their pointers are only dropped, not destroyed
            // again.
            c->fixtures_.clear();
            c->attached_ = nullptr;
            im.Forget(c);
        }
}

void Rigidbody2D::OnDestroy() {
    if (body_) OnDisable();
    auto& im = ImplOf(*this);
    // OnDisable leaves the component listed, and GatherLive skips it for having no body; here it
    // leaves the list for good.
    im.bodies.Remove(this);
    im.liveStale = true;
}

Rigidbody2D::~Rigidbody2D() {
    if (slot_ < 0) return;
    if (PhysicsWorld* physics = PhysicsWorld::Find(world())) {
        physics->impl().bodies.Remove(this);
        physics->impl().liveStale = true;
    }
}

Vec2 Rigidbody2D::velocity() const {
    if (!body_) return {0, 0};
    const b2Vec2 v = body_->GetLinearVelocity();
    return {v.x, v.y};
}
void Rigidbody2D::SetVelocity(Vec2 v) {
    if (body_) body_->SetLinearVelocity({v.x, v.y});
}
float Rigidbody2D::angularVelocity() const {
    // Box2D turns in radians: pi/2 a second reads as 90 here.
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
    ImplOf(*this).jointsChanged = true; // a chain's moving part may have grown or shrunk
    ImplOf(*this).liveStale = true;
    // Box2D works the mass out afresh from the fixtures when the type changes, so the wanted mass
    // is set again.
    ApplyMass(body_, mass);
    body_->SetAwake(true);
}

void Rigidbody2D::AddForce(Vec2 f, ForceMode mode) {
    if (!body_) {
        // Without a body, impulses add up until OnEnable, while a plain force is dropped, since it
        // would act over one step only.
        if (mode == ForceMode::Impulse) pendingForce_ += f;
        return;
    }
    if (mode == ForceMode::Impulse)
        body_->ApplyLinearImpulseToCenter({f.x, f.y}, true);
    else
        body_->ApplyForceToCenter({f.x, f.y}, true);
}

} // namespace rs
