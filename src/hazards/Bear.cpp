/*
 * Moves a bear between two waypoints, sends it at a living boy with the same height value, and
 * switches it to attack or death on contact. Update takes the patrol step first and the charge
 * second, so in a frame with both the charge continues from the patrolled position. The contact
 * handlers clear ShouldBearMove or, through Die, also set IsBearDead; either flag turns off both
 * movements.
 */
#include "hazards/Bear.h"

#include "boy/Boy.h"
#include "engine/core/Limits.h"
#include "engine/core/Registry.h"
#include "engine/core/Trace.h"
#include "engine/core/World.h"
#include "engine/physics/Physics.h"
#include "hazards/HazardContacts.h"
#include "hazards/WaypointShuttle.h"
#include "rules/Names.h"

namespace rs {

void Bear::Describe(TypeBuilder<Bear>& t) {
    t.field("animator", &Bear::animator)
        .field("Position1", &Bear::Position1)
        .field("Position2", &Bear::Position2)
        .field("MovingSpeed", &Bear::MovingSpeed, FieldRange{-limits::kMaxSpeed, limits::kMaxSpeed})
        .field("StartPosition", &Bear::StartPosition)
        .field("BearCurrentPosition", &Bear::BearCurrentPosition)
        .field("IsBearDead", &Bear::IsBearDead)
        .field("ShouldBearMove", &Bear::ShouldBearMove);
}
RS_REGISTER_COMPONENT(Bear)

void Bear::Flip(FacingDirection facingDirection) {
    // The rotation is relative, so repeating it for the same side would turn the bear back. This
    // check lets Update ask for a direction in every frame of a charge.
    if (facingDirection == _facingDirection) return;
    object().RotateSelf({0.0f, 180.0f, 0.0f});
    _facingDirection = facingDirection;
}

void Bear::Start() {
    _nextPosition = shuttle::StartTarget(StartPosition);
}

void Bear::Update() {
    if (Position1 && Position2 && ShouldBearMove && !IsBearDead) {
        shuttle::Step(
            object(), *Position1, *Position2, _nextPosition, MovingSpeed, Time::deltaTime(),
            ArrivalTest::XOnly, [this] { Flip(FacingDirection::Right); },
            [this] { Flip(FacingDirection::Left); }, [this] { SetFloat(AnimParams::Speed, MovingSpeed); });
    }

    Boy* boy = Boy::Instance.get();
    // Only the height values are compared; the distance along x plays no part in starting a
    // charge.
    if (boy && BearCurrentPosition == boy->PlayerPosition && !boy->IsPlayerDead && !IsBearDead &&
        ShouldBearMove) {
        const Vec3 me = object().position();
        const float boyX = boy->object().position().x;
        Flip(boyX < me.x ? FacingDirection::Left : FacingDirection::Right);
        // The animation gets the plain walking speed even during a charge. The step is ten times
        // larger: MovingSpeed 2 at 1/60 s moves up to 2 * 10 / 60 = 0.33 units.
        SetFloat(AnimParams::Speed, MovingSpeed);
        // Only horizontally: the bear stays on its ledge and stops exactly at the boy's x.
        object().SetPosition(
            shuttle::StepTowards(me, {boyX, me.y, me.z}, MovingSpeed * 10.0f * Time::deltaTime()));
    }
}

void Bear::OnTriggerEnter(const Contact& c) {
    const std::string& tag = c.otherObject->tag;
    if (tag == Tags::Player) {
        ShouldBearMove = false;
        SetBool(AnimParams::IsAttack, true);
    }
    if (tag == Tags::TriangleBarrier) Die(Tags::TriangleBarrier);
}

void Bear::OnTouchBegin(const Contact& c) {
    Object& other = *c.otherObject;
    const std::string& tag = other.tag;
    if (tag == Tags::Player) {
        // A dead bear starts no attack, but the contact is still passed to IgnoreFirstColliders.
        if (!IsBearDead) {
            ShouldBearMove = false;
            SetBool(AnimParams::IsAttack, true);
        }
        hazards::IgnoreFirstColliders(c, object());
    }
    if (tag == Tags::Enemy || tag == Tags::Bear) hazards::IgnoreFirstColliders(c, object());
    if (tag == Tags::Arrow) hazards::IgnoreFirstColliders(c, object());
    if (tag == Tags::Saw) {
        Die(Tags::Saw);
        Destroy(&other, 0.1f);
    }
}

void Bear::Die(const char* cause) {
    // Every hit is reported to the animation, but the death itself happens once.
    const bool wasDead = IsBearDead;
    // wasDead has to be read before this assignment, or the trace event would never be emitted.
    IsBearDead = true;
    ShouldBearMove = false;
    SetBool(AnimParams::IsDead, true);
    if (!wasDead) trace::Emit("enemy_dead", {{"kind", "bear"}, {"cause", cause}, {"name", object().name}});
}

void Bear::SetFloat(const char* name, float value) {
    // Without an animator the bear still moves and dies, just with no animation.
    if (animator) animator->SetFloat(name, value);
}
void Bear::SetBool(const char* name, bool value) {
    if (animator) animator->SetBool(name, value);
}

} // namespace rs
