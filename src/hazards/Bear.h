#pragma once
// A bear walking back and forth on its ledge. While the boy stands at the bear's height it turns
// to him and charges at ten times its walking speed; touching him stops it and it attacks.
// Whether touching it kills the boy is the boy's rule, which asks it (as a Mortal) whether it is
// dead.
#include "boy/CurrentPostion.h"
#include "boy/FacingDirection.h"
#include "boy/Mortal.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/draw/Animator.h"

namespace rs {

template <class T> class TypeBuilder;

class Bear : public Behaviour, public Mortal {
  public:
    /// Receives "speed" (float), "isAttack" and "isDead" (bools); may be unset.
    Ref<Animator> animator;
    /// First waypoint; the bear faces Right when it turns here. Lies left of Position2.
    Ref<Object> Position1;
    /// Second waypoint; the bear faces Left when it turns here.
    Ref<Object> Position2;
    /// Walking speed in world units per second; the charge runs at ten times this.
    float MovingSpeed = 0.0f;
    /// Its world position is the first patrol target.
    Ref<Object> StartPosition;
    /// Height value of the bear's ledge, compared with the boy's PlayerPosition.
    CurrentPostion BearCurrentPosition = CurrentPostion::Top;
    /// Dead for good; the boy's contact rule for tag "Bear" reads it through IsDead.
    bool IsBearDead = false;
    /// May patrol and charge; once false it stays false.
    bool ShouldBearMove = true;

    static void Describe(TypeBuilder<Bear>& t);

    /// Turns the bear 180 degrees about its own y axis when the direction changes.
    void Flip(FacingDirection facingDirection);
    FacingDirection facingDirection() const { return _facingDirection; }
    Vec3 nextPosition() const { return _nextPosition; }

    void Start() override;
    void Update() override;
    void OnTriggerEnter(const Contact& c) override;
    void OnTouchBegin(const Contact& c) override;
    bool IsDead() const override { return IsBearDead; }

  private:
    /// The bear dies (a barrier's area or a saw); `cause` is the tag that killed it.
    void Die(const char* cause);
    void SetFloat(const char* name, float value);
    void SetBool(const char* name, bool value);

    /// Current patrol target, world units.
    Vec3 _nextPosition{0, 0, 0};
    /// The figure faces right when the level starts.
    FacingDirection _facingDirection = FacingDirection::Right;
};

} // namespace rs
