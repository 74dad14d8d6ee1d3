/*
 * Walks a gunman between two waypoints and, while a living boy has the same height value, fires at
 * him through timed routines. Update starts one KillPlayer routine per such frame, so many
 * overlap. They share _isShootCall, which tells later ones to wait longer, and _facingRight, which
 * must match the figure's rotation. Touching a saw ends the patrol and stops Update from starting
 * further routines.
 */
#include "hazards/Enemy.h"

#include "boy/Boy.h"
#include "engine/core/Limits.h"
#include "engine/core/Registry.h"
#include "engine/core/Trace.h"
#include "engine/core/World.h"
#include "engine/physics/Physics.h"
#include "hazards/HazardContacts.h"
#include "hazards/WaypointShuttle.h"
#include "hazards/Weapon.h"
#include "rules/Names.h"

namespace rs {

void Enemy::Describe(TypeBuilder<Enemy>& t) {
    t.field("animator", &Enemy::animator)
        .field("Position1", &Enemy::Position1)
        .field("Position2", &Enemy::Position2)
        .field("MovingSpeed", &Enemy::MovingSpeed, FieldRange{-limits::kMaxSpeed, limits::kMaxSpeed})
        .field("StartPosition", &Enemy::StartPosition)
        .field("EnemyCurrentPosition", &Enemy::EnemyCurrentPosition)
        .field("weapon", &Enemy::weapon)
        .field("ShouldEnemyMove", &Enemy::ShouldEnemyMove);
}
RS_REGISTER_COMPONENT(Enemy)

void Enemy::Flip() {
    // Toggles without knowing the wanted side, so a caller that needs one must test _facingRight
    // first, as KillPlayer does.
    _facingRight = !_facingRight;
    object().RotateSelf({0.0f, 180.0f, 0.0f});
}

void Enemy::Start() {
    _nextPosition = shuttle::StartTarget(StartPosition);
}

void Enemy::Update() {
    if (Position1 && Position2 && ShouldEnemyMove && !_IsEnemyDead) {
        shuttle::Step(
            object(), *Position1, *Position2, _nextPosition, MovingSpeed, Time::deltaTime(),
            ArrivalTest::XOnly, [this] { Flip(); }, [this] { Flip(); },
            [this] { SetFloat(AnimParams::Speed, MovingSpeed); });
    }

    // One more sequence every frame the boy shares the ledge: the first fires after 0.1 s, the
    // later ones wait 1 s first, so a stream of bullets follows while he stays there alive.
    Boy* boy = Boy::Instance.get();
    if (boy && EnemyCurrentPosition == boy->PlayerPosition && !boy->IsPlayerDead && !_IsEnemyDead)
        StartRoutine(KillPlayer(Ref<Object>(&boy->object())));
}

Routine Enemy::KillPlayer(Ref<Object> target) {
    // Leaves before ShouldEnemyMove is cleared, so a gunman without a weapon keeps patrolling.
    if (!weapon) co_return;
    if (_isShootCall) co_await WaitSeconds{1.0f};
    // Looked up after the wait, because the boy may have died or gone during that second.
    Boy* boy = Boy::Instance.get();
    if (!boy || boy->IsPlayerDead) co_return;
    if (target) {
        const float targetX = target->position().x;
        const float myX = object().position().x;
        if (targetX > myX && !_facingRight) Flip();
        if (targetX < myX && _facingRight) Flip();
    }
    // Set before the short wait, so routines that test it meanwhile already take the long one:
    // started at 2.0 s, such a routine fires at about 3.1 s.
    _isShootCall = true;
    ShouldEnemyMove = false;
    SetFloat(AnimParams::Speed, 0.0f);
    SetBool(AnimParams::IsShoot, true);
    co_await WaitSeconds{0.1f};
    // Only the weapon is checked again; a shot this far along goes off even if the boy has just
    // died.
    if (weapon) weapon->Shoot();
}

void Enemy::OnTouchBegin(const Contact& c) {
    Object& other = *c.otherObject;
    const std::string& tag = other.tag;
    if (tag == Tags::Player) {
        // Ends the patrol but not the shooting, which Update starts without reading this flag.
        ShouldEnemyMove = false;
        hazards::IgnoreFirstColliders(c, object());
    }
    if (tag == Tags::Enemy || tag == Tags::Bear) hazards::IgnoreFirstColliders(c, object());
    if (tag == Tags::Arrow) hazards::IgnoreFirstColliders(c, object());
    if (tag == Tags::Saw) {
        // A second saw repeats the animation calls but not the trace event.
        const bool wasDead = _IsEnemyDead;
        _IsEnemyDead = true;
        ShouldEnemyMove = false;
        SetFloat(AnimParams::Speed, 0.0f);
        SetBool(AnimParams::IsDead, true);
        if (!wasDead)
            trace::Emit("enemy_dead", {{"kind", "gunman"}, {"cause", Tags::Saw}, {"name", object().name}});
        Destroy(&other, 0.1f);
    }
}

void Enemy::SetFloat(const char* name, float value) {
    if (animator) animator->SetFloat(name, value);
}
void Enemy::SetBool(const char* name, bool value) {
    if (animator) animator->SetBool(name, value);
}

} // namespace rs
