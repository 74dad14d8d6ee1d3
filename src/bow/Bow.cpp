#include "bow/Bow.h"

#include "bow/ShootCountUIHandler.h"
#include "engine/audio/Audio.h"
#include "engine/core/Limits.h"
#include "engine/core/Registry.h"
#include "engine/core/Trace.h"
#include "engine/core/World.h"
#include "engine/draw/Camera.h"
#include "engine/draw/UI.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "rules/Names.h"

#include <algorithm>
#include <cmath>

namespace rs {

void Bow::Describe(TypeBuilder<Bow>& t) {
    t.field("force", &Bow::force, FieldRange{0, limits::kMaxSpeed})
        .field("arrow", &Bow::arrow)
        .field("pointTemplate", &Bow::pointTemplate)
        .field("numberOfPoints", &Bow::numberOfPoints, FieldRange{0, 1000})
        .field("_initialPosition", &Bow::_initialPosition)
        .field("_dragging", &Bow::_dragging)
        .field("_remaningShootCount", &Bow::_remaningShootCount)
        .field("_points", &Bow::_points)
        .field("_hitTheBoyByArrow", &Bow::_hitTheBoyByArrow)
        .action("HideEvents", &Bow::HideEvents)
        .action("HitTheBoy", &Bow::HitTheBoy);
}
RS_REGISTER_COMPONENT(Bow)

void Bow::OnCreate() {
    Instance = this;
}

void Bow::OnDestroy() {
    ui::SetArrowsAimInWorld(world(), false);
}

void Bow::Start() {
    ui::SetArrowsAimInWorld(world(), true);
    const Vec3 p = object().position();
    _initialPosition = Vec2(p.x, p.y);

    // The dots are made once here and afterwards only moved, turned, shown and hidden, so that
    // aiming never creates or destroys objects.
    _points.clear();
    const int n = numberOfPoints > 0 ? numberOfPoints : 0;
    _points.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        Object* dot = Instantiate(pointTemplate, object().position(), Quat(1, 0, 0, 0));
        if (dot) dot->SetActive(false);
        _points.emplace_back(dot);
    }
}

void Bow::Update() {
    TouchPath();
    KeyPath();
}

// ---------------------------------------------------------------------------------------------
// Input paths

void Bow::TouchPath() {
    const std::vector<Touch>& touches = Input::touches();
    if (touches.empty()) return;
    for (const Touch& touch : touches) {
        if (touch.phase == TouchPhase::Began) {
            // A finger on a shown widget (a dialog's panel or button) belongs to the UI, as the
            // mouse does; anywhere else it may pull the bow, dialog or not.
            if (ui::TakesPress(world(), touch.position)) continue;
            // Starting a drag does not look at the shot gate; only aiming and shooting do.
            RaycastHit2D hit = Physics2D::GetRayIntersection(touch.position);
            if (hit && hit.collider->object().tag == Tags::Bow) {
                _dragging = true;
                if (Spent()) SignalEmpty();
            }
            continue;
        }
        if (_dragging && touch.phase == TouchPhase::Ended) {
            if (ShotGateOpen()) ReleaseStep(touch.position);
            _dragging = false;
            continue;
        }
        if (_dragging && touch.phase == TouchPhase::Moved) {
            if (ShotGateOpen()) AimStep(touch.position);
            continue;
        }
        if (touch.phase == TouchPhase::Canceled) {
            HideEvents();
            _dragging = false;
        }
    }
}

void Bow::KeyPath() {
    const std::vector<Key>& keys = world().input().keysPressed;
    if (keys.empty()) return;
    if (ui::TopDialog(world()) || ui::FocusedButton(world())) return;
    if (Spent()) {
        // The keys that aim or shoot, with nothing left to shoot.
        for (Key k : keys)
            if (k == Key::Space || k == Key::Up || k == Key::Down || k == Key::Left || k == Key::Right) {
                SignalEmpty();
                break;
            }
        return;
    }
    if (!ShotGateOpen()) return;
    // A mouse or a finger on the bow takes over from the keys.
    if (_dragging || Input::PointerHeld()) {
        _keyAiming = false;
        return;
    }
    constexpr float kTurnDeg = 3.0f, kPullStep = 0.15f, kMinPull = 0.3f, kMaxPull = 4.0f;
    bool aimed = false;
    for (Key k : keys) {
        switch (k) {
        case Key::Up:
        case Key::Down: {
            // Up lifts the shot, whichever way it flies: the pull turns the other way round.
            const bool shotFliesLeft = std::cos(_keyPullAngleDeg / kRad2Deg) > 0.0f;
            const float turn = (k == Key::Up) != shotFliesLeft ? kTurnDeg : -kTurnDeg;
            _keyPullAngleDeg = std::fmod(_keyPullAngleDeg + turn + 360.0f, 360.0f);
            aimed = true;
            break;
        }
        case Key::Left:
            _keyPullLength = std::max(kMinPull, _keyPullLength - kPullStep);
            aimed = true;
            break;
        case Key::Right:
            _keyPullLength = std::min(kMaxPull, _keyPullLength + kPullStep);
            aimed = true;
            break;
        case Key::Space:
            if (_keyAiming) {
                _keyAiming = false;
                const float a = _keyPullAngleDeg / kRad2Deg;
                const Vec2 to = _initialPosition + Vec2(std::cos(a), std::sin(a)) * _keyPullLength;
                ReleaseStep(Vec2(Camera::WorldToScreen(Vec3(to, 0.0f))));
                return;
            }
            break;
        default:
            break;
        }
    }
    if (!aimed) return;
    _keyAiming = true;
    const float a = _keyPullAngleDeg / kRad2Deg;
    const Vec2 to = _initialPosition + Vec2(std::cos(a), std::sin(a)) * _keyPullLength;
    AimStep(Vec2(Camera::WorldToScreen(Vec3(to, 0.0f))));
}

void Bow::OnPointerDown() {
    if (Spent()) SignalEmpty();
}

void Bow::SignalEmpty() {
    if (ShootCountUIHandler* counter = ShootCountUIHandler::Instance.get()) counter->SignalEmpty();
}

void Bow::OnPointerDrag() {
    if (ShotGateOpen()) AimStep(Input::pointerPosition());
}

void Bow::OnPointerUp() {
    if (ShotGateOpen()) ReleaseStep(Input::pointerPosition());
}

void Bow::OnPointerCancel() {
    // The player never let go: no arrow, and the preview goes as it does for a canceled touch.
    HideEvents();
}

void Bow::OnPressesCanceled() {
    // The finger may still be down: its later moves and its lifting belong to no drag.
    _dragging = false;
    _keyAiming = false;
    HideEvents();
}

// ---------------------------------------------------------------------------------------------
// Aiming and shooting

void Bow::AimStep(Vec2 screen) {
    const Vec3 w = Camera::ScreenToWorld(Vec3(screen, 0.0f));
    const Vec2 impulse = GetForceFrom(Vec3(_initialPosition, 0.0f), w);
    object().SetEulerAngles(Vec3(0.0f, 0.0f, std::atan2(impulse.y, impulse.x) * kRad2Deg));
    const float mass = ArrowMass();
    const Vec3 velocity = Vec3(impulse.x, impulse.y, 0.0f) / mass;
    SetTrajectoryPoints(object().position(), velocity);
}

void Bow::ReleaseStep(Vec2 screen) {
    const Vec3 w = Camera::ScreenToWorld(Vec3(screen, 0.0f));
    Shoot(w);
    // Every shot schedules its own hide; earlier ones are left to run.
    Invoke(&Bow::HideEvents, 2.0f);
}

void Bow::Shoot(Vec3 postion) {
    const Vec3 launch(_initialPosition, 0.0f);
    Object* a = Instantiate(arrow, launch, object().rotation());
    const Vec2 impulse = GetForceFrom(launch, postion);
    if (a) {
        Rigidbody2D* body = a->GetComponent<Rigidbody2D>();
        if (!body) {
            std::vector<Rigidbody2D*> bodies;
            a->GetComponentsInChildren(bodies);
            if (!bodies.empty()) body = bodies.front();
        }
        if (body) body->AddForce(impulse, ForceMode::Impulse);
    }
    _remaningShootCount = _remaningShootCount - 1;
    if (ShootCountUIHandler* counter = ShootCountUIHandler::Instance.get()) {
        counter->UpdateShootCountUI(_remaningShootCount);
        // The last arrow is gone: the player sees and hears it at once, not at the next reach.
        if (_remaningShootCount == 0) counter->ShowEmpty();
    }

    PlaySoundEffect("audio/shoot.ogg");
    const Vec2 v = impulse / ArrowMass();
    trace::Emit(
        "shot",
        {{"x", launch.x}, {"y", launch.y}, {"vx", v.x}, {"vy", v.y}, {"remaining", _remaningShootCount}});
}

Vec2 Bow::GetForceFrom(Vec3 toPos, Vec3 fromPos) const {
    return Vec2((toPos.x - fromPos.x) * force, (toPos.y - fromPos.y) * force);
}

void Bow::HitTheBoy() {
    _hitTheBoyByArrow = true;
}

float Bow::ArrowMass() const {
    return rs::ArrowMass(arrow);
}

float ArrowMass(const Template& arrow) {
    // A body without a mass field has the engine's default of 1 kg. A mass of zero or less would
    // make the preview infinite, and the physics treats such a body as 1 kg, so the preview does
    // the same.
    const ComponentType* bodyType = ComponentRegistry::Get().Find(std::type_index(typeid(Rigidbody2D)));
    const ObjectDesc* root = arrow.root();
    if (!root || !bodyType) return 1.0f;
    std::vector<const ObjectDesc*> stack{root};
    while (!stack.empty()) {
        const ObjectDesc* d = stack.back();
        stack.pop_back();
        for (const ComponentDesc& c : d->components) {
            if (c.type != bodyType) continue;
            float mass = 1.0f;
            if (auto it = c.fields.find("mass"); it != c.fields.end() && it->is_number())
                mass = it->get<float>();
            return mass > 0.0f ? mass : 1.0f;
        }
        for (auto it = d->children.rbegin(); it != d->children.rend(); ++it)
            stack.push_back(&*it);
    }
    return 1.0f;
}

// ---------------------------------------------------------------------------------------------
// Trajectory preview: a closed-form parabola from the launch velocity and the magnitude of the
// world's gravity, always pulling toward -y. It knows nothing of obstacles.

void Bow::SetTrajectoryPoints(Vec3 pStartPosition, Vec3 pVelocity) {
    const float vx = pVelocity.x, vy = pVelocity.y;
    const float sx = pStartPosition.x, sy = pStartPosition.y;
    const float speed = std::sqrt(vx * vx + vy * vy);
    const float angle = std::atan2(vy, vx);
    if (numberOfPoints <= 0) return;
    float t = 0.1f;
    for (int i = 0; i < numberOfPoints; ++i) {
        const Vec2 gravity = Physics2D::gravity();
        const float g = std::sqrt(gravity.x * gravity.x + gravity.y * gravity.y);
        if (static_cast<std::size_t>(i) < _points.size())
            if (Object* dot = _points[static_cast<std::size_t>(i)].get()) {
                dot->SetPosition(Vec3(sx + speed * t * std::cos(angle),
                                      sy + speed * t * std::sin(angle) - 0.5f * g * t * t, 2.0f));
                dot->SetActive(true);
                dot->SetEulerAngles(Vec3(0.0f, 0.0f, std::atan2(vy - g * t, vx) * kRad2Deg));
            }
        t = t + 0.1f;
    }
}

void Bow::HideEvents() {
    for (Ref<Object>& p : _points)
        if (Object* dot = p.get()) dot->SetActive(false);
}

} // namespace rs
