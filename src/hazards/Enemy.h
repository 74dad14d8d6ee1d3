#pragma once
// A gunman walking back and forth on his ledge. While the boy stands at the gunman's height the
// gunman starts one shot sequence per frame: he stops, turns to the boy and fires. Three
// behaviours make up a gunman: Enemy (this), Weapon on his gun and Bullet on each bullet.
#include "boy/CurrentPostion.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "engine/draw/Animator.h"

namespace rs {

class Weapon;
template <class T> class TypeBuilder;

class Enemy : public Behaviour {
  public:
    /// Receives "speed" (float), "isShoot" and "isDead" (bools); may be unset.
    Ref<Animator> animator;
    /// The two ends of the patrol.
    Ref<Object> Position1;
    Ref<Object> Position2;
    /// Patrol speed, world units per second; also the walk animation's "speed".
    float MovingSpeed = 0.0f;
    /// Its world position is the first patrol target.
    Ref<Object> StartPosition;
    /// Height value of the gunman's ledge, compared with the boy's PlayerPosition.
    CurrentPostion EnemyCurrentPosition = CurrentPostion::Top;
    /// The gunman's gun; without one he never shoots.
    Ref<Weapon> weapon;
    /// The patrol may step; once false it stays false.
    bool ShouldEnemyMove = true;

    static void Describe(TypeBuilder<Enemy>& t);

    /// The shot sequence against `target` (the boy's object; only its position is read).
    Routine KillPlayer(Ref<Object> target);
    /// Turns the gunman 180 degrees about his own y axis and toggles where he faces.
    void Flip();

    bool facingRight() const { return _facingRight; }
    bool isShootCall() const { return _isShootCall; }
    bool IsEnemyDead() const { return _IsEnemyDead; }
    Vec3 nextPosition() const { return _nextPosition; }

    void Start() override;
    void Update() override;
    void OnTouchBegin(const Contact& c) override;

  private:
    void SetFloat(const char* name, float value);
    void SetBool(const char* name, bool value);

    /// Current patrol target, world units.
    Vec3 _nextPosition{0, 0, 0};
    /// The figure faces right when the level starts.
    bool _facingRight = true;
    /// A shot sequence has got as far as aiming; later sequences wait 1 s first. Never reset.
    bool _isShootCall = false;
    /// Killed by a saw; never reset.
    bool _IsEnemyDead = false;
};

} // namespace rs
