#pragma once
// The boy: the one character a level is about. He hangs from his ropes, lands, walks right or
// left along his own x axis, reacts to what he touches, and ends the level by reaching the goal
// or dying. Other behaviours reach him through Boy::Instance.
#include "boy/CurrentPostion.h"
#include "boy/FacingDirection.h"
#include "engine/core/Content.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "rope/RopeSetter.h"

#include <vector>

namespace rs {

class Animator;
class Rigidbody2D;
struct Contact;
template <class T> class TypeBuilder;

class Boy : public RopeSetter {
  public:
    // ---- scene fields, in declaration order ----
    /// Where a rope grips him: (0, -distanceFromLinkToBoy) in his own coordinates.
    float distanceFromLinkToBoy = 0.3f;
    /// The level-passed dialog ("templates/ui/level_passed").
    Template NewLevelDialogTemplate;
    /// The level-failed dialog ("templates/ui/level_failed").
    Template FailLevelDialogTemplate;
    /// Walking speed, world units per second.
    int PlayerMoveSpeed = 4;
    /// Strength of a spring's push (a force, see the "Spring" rows).
    int JumpingMoveSpeed = 10;

    /// The level's boy; set when he is created, read by bears, gunmen and moving boards.
    /// One a thread: a level proven in the background plays on its own.
    inline static thread_local Ref<Boy> Instance;

    /// Where he stands; written only by his own contact handlers.
    CurrentPostion PlayerPosition = CurrentPostion::Top;
    /// His animation controller; when the scene leaves it unset, the one on his own object.
    Ref<Animator> animator;
    /// True once a deadly contact happened; never reset during a level.
    bool IsPlayerDead = false;

    static void Describe(TypeBuilder<Boy>& t);

    // ---- lifecycle ----
    void OnCreate() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // ---- contacts ----
    /// Thrown or fallen out of the world: a boy no one can bring back dies there.
    void OnLeftTheLevel() override;
    void OnTouchBegin(const Contact& c) override;
    void OnTouchEnd(const Contact& c) override;
    void OnTriggerEnter(const Contact& c) override;

    // ---- operations ----
    /// Joins `link`'s hinge joint to his body at (0, -distanceFromLinkToBoy) and records it.
    void SetEndToRope(Object* link) override;
    /// Turn to face `facingDirection` (180 degrees about his own y axis when it changes).
    void Flip(FacingDirection facingDirection);
    /// Switches off the hinge joint of every recorded rope end that still exists.
    void RemovePlayerFromRope();
    /// Waits 1 s, then passes the level with the bow's shots left at that moment.
    Routine WaitAndPass();
    /// Waits 2 s, then fails the level.
    Routine WaitAndFails();
    /// Scores the pass from the shots left (0 to 5), saves progress, shows the passed dialog.
    void PerformLevelPass(int shootCount);
    /// Shows the failed dialog; nothing is saved.
    void PerformLevelFails();

    /// Set by moving boards: walk forward while on a board. Writing false first sets the
    /// animator's "speed" to 0.
    bool PlayerShouldMoveForwardOnMovingPlatForm() const { return _playerShouldMoveForwardOnMovingPlatForm; }
    void SetPlayerShouldMoveForwardOnMovingPlatForm(bool value);

    // ---- read-only views of the private state (debug view, trace, tests) ----
    bool isPassorFailsDialogPopUp() const { return _isPassorFailsDialogPopUp; }
    bool shouldPlayerMove() const { return _shouldPlayerMove; }
    bool isPlayerOnMovingBoard() const { return _isPlayerOnMovingBoard; }
    bool shouldPlayerMoveRightToLeft() const { return _shouldPlayerMoveRightToLeft; }
    FacingDirection facingDirection() const { return _facingDirection; }
    const std::vector<Ref<Object>>& links() const { return _links; }
    Object* newLevelDialog() const { return _newLevelDialog.get(); }
    Object* failLevelDialog() const { return _failLevelDialog.get(); }

  private:
    void Step(FacingDirection d);
    /// Landing on a ledge or the ground: position, then (if open) idle and the walk that
    /// `walkFlag` stands for (_shouldPlayerMove or _shouldPlayerMoveRightToLeft).
    void LandAndWalk(CurrentPostion p, bool& walkFlag);
    void LandOnBoard(CurrentPostion p, Object* board);
    void SetBool(const char* param);
    /// The end every deadly contact shares, after its own steps: the dead animation, no walk,
    /// dead for good, the outcome decided, and the failed dialog on its way.
    void Die(const char* cause);

    Ref<Object> _newLevelDialog;
    Ref<Object> _failLevelDialog;
    /// The level's outcome is decided (passed or failed); never reset.
    bool _isPassorFailsDialogPopUp = false;
    bool _shouldPlayerMove = false;
    bool _isPlayerOnMovingBoard = false;
    bool _shouldPlayerMoveRightToLeft = false;
    /// Where he faces; a scene sets it to match how the figure is drawn at the start.
    FacingDirection _facingDirection = FacingDirection::Right;
    /// The last link of each rope that holds him, in the order the ropes were built. The ropes
    /// own the links; these handles read empty once a cut removed them.
    std::vector<Ref<Object>> _links;
    bool _playerShouldMoveForwardOnMovingPlatForm = false;
    /// How many of the ground and the left-to-right ledges he touches now. Stepping off a board
    /// onto a ledge, he touches both for a few frames and the board may let go last: while he
    /// stands on one of these, leaving or touching a board again does not stop his walk.
    int _walkSurfaces = 0;
    /// How many ledges (not the ground) he touches: a board met while on one does not stop him.
    int _ledges = 0;
};

} // namespace rs
