#pragma once
// The bow: the player drags away from it to aim (the further the pull, the harder the shot; the
// arrow flies opposite to the pull), sees a dotted preview of the flight, and releases to launch
// an arrow. Five shots per attempt; once they are spent, or once an arrow has hit the boy, the
// bow ignores input until the scene is reloaded.
//
// Three input paths lead to the same aiming and release steps:
//  - the touch path, run every frame over the touch list (a touch that begins on a collider
//    tagged "Bow" starts a drag; its movements aim, its end shoots, a cancel hides the dots);
//  - the pointer path, run on the pointer events the engine delivers for the bow's own collider
//    (every held frame aims, the release shoots wherever it happens);
//  - the key path (arrow keys or a game controller's pad): Up/Down turn the shot, Left/Right
//    shorten and lengthen the pull, with the same preview; Space shoots. It is left to the UI
//    while a dialog is shown or the keyboard's ring is on a button.
// One physical input drives one path only (real touches never fake pointer events), so every
// release launches one arrow.
#include "engine/core/Component.h"
#include "engine/core/Content.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

#include <vector>

namespace rs {

template <class T> class TypeBuilder;

class Bow : public Behaviour {
  public:
    /// The bow of the running level; set when the bow is created. Empty once it is gone.
    /// One a thread: a level proven in the background plays on its own.
    inline static thread_local Ref<Bow> Instance;

    /// Multiplier from the pull (world units between the launch point and the pointer) to the
    /// launch impulse (kg * units / s).
    float force = 1.5f;
    /// The arrow template; it carries a Rigidbody2D whose mass the aiming step reads.
    Template arrow;
    /// Template of one trajectory dot.
    Template pointTemplate;
    /// How many trajectory dots; dot i shows the flight at (i + 1) * 0.1 s.
    int numberOfPoints = 15;

    static void Describe(TypeBuilder<Bow>& t);

    void OnCreate() override;
    void Start() override;
    void Update() override;
    /// A press on the bow with no arrows left tells the player so (the counter's cue).
    void OnPointerDown() override;
    void OnPointerDrag() override;
    void OnPointerUp() override;
    /// A mouse press taken away by the window (focus lost) ends like a canceled touch.
    void OnPointerCancel() override;
    /// A pause, the focus going or a dialog coming up: a finger's drag and a key aim end
    /// unshot, and the dots go.
    void OnPressesCanceled() override;
    void OnDestroy() override;

    /// An arrow touched the boy: the shot gate closes for the rest of the attempt.
    void HitTheBoy();
    /// Shots left in this attempt, 0 to 5.
    int GetRemainingShootCount() const { return _remaningShootCount; }
    /// Hides every trajectory dot (in index order). Runs 2 s after every shot and when a touch
    /// is canceled.
    void HideEvents();
    /// Launches one arrow from the launch point with the bow's current rotation and the impulse
    /// of a pull to the world position `postion`. Checks nothing: the release steps check the
    /// shot gate first.
    void Shoot(Vec3 postion);
    /// ((toPos - fromPos) * force) in x and y; z is ignored.
    Vec2 GetForceFrom(Vec3 toPos, Vec3 fromPos) const;
    /// Places, shows and turns every dot along the parabola from `pStartPosition` with launch
    /// velocity `pVelocity` (x and y used) under the magnitude of the world's gravity.
    void SetTrajectoryPoints(Vec3 pStartPosition, Vec3 pVelocity);

    /// Open while shots are left and no arrow has hit the boy.
    bool ShotGateOpen() const { return _remaningShootCount >= 1 && !_hitTheBoyByArrow; }
    /// The launch point captured before the first frame.
    Vec2 initialPosition() const { return _initialPosition; }
    /// The mass of the arrows this bow shoots (see the free ArrowMass below).
    float ArrowMass() const;
    bool dragging() const { return _dragging; }
    /// The keys (or a pad) hold an aim, shown by the dots, until Space.
    bool keyAiming() const { return _keyAiming; }
    bool hitTheBoyByArrow() const { return _hitTheBoyByArrow; }
    /// The trajectory dots in flight-time order (created once, before the first frame).
    const std::vector<Ref<Object>>& points() const { return _points; }

  private:
    /// Turns the bow toward the shot for a pull to screen position `screen` and places the dots.
    void AimStep(Vec2 screen);
    /// Shoots for a release at screen position `screen` and schedules the hide of the dots.
    void ReleaseStep(Vec2 screen);
    void TouchPath();
    void KeyPath();
    /// No arrows left (and none hit the boy): a reach for the bow shows the counter's cue.
    bool Spent() const { return _remaningShootCount < 1 && !_hitTheBoyByArrow; }
    void SignalEmpty();

    Vec2 _initialPosition{0, 0};
    bool _dragging = false;
    int _remaningShootCount = 5;
    std::vector<Ref<Object>> _points;
    bool _hitTheBoyByArrow = false;
    /// The key path's pull (world units from the launch point), while keys aim.
    bool _keyAiming = false;
    float _keyPullAngleDeg = 225.0f;
    float _keyPullLength = 2.0f;
};

/// The mass an arrow made from `arrow` is given: the mass field of the first body in the
/// template (itself first, then its children); 1 kg when it has none, or one of zero or less.
/// The shot's speed is the pull's impulse over this mass, wherever it is worked out.
float ArrowMass(const Template& arrow);

} // namespace rs
