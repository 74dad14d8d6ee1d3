#include "boy/Boy.h"

#include "bow/Bow.h"
#include "boy/Mortal.h"
#include "engine/audio/Audio.h"
#include "engine/core/Content.h"
#include "engine/core/Limits.h"
#include "engine/core/Registry.h"
#include "engine/core/Trace.h"
#include "engine/core/World.h"
#include "engine/draw/Animator.h"
#include "engine/physics/Physics.h"
#include "engine/services/PreferenceStore.h"
#include "rules/Const.h"
#include "rules/Names.h"
#include "rules/ScoreCalculator.h"

#include <algorithm>
#include <string_view>

namespace rs {

namespace {

// Rope links and the boy (and saws) share no collisions: a chain must not snag on what it holds.
constexpr int kLinkLayer = 8;
constexpr int kBoyLayer = 9;

// A null object matches no tag.
bool Is(const Object* o, std::string_view tag) {
    return o && o->tag == tag;
}

/// The ground and the left-to-right ledges: what he walks on towards the goal.
bool IsWalkSurface(const Object* o) {
    // Moving boards and right-to-left ledges are left out on purpose: they do not count in
    // _walkSurfaces, which decides whether he can go on walking when a board is involved.
    return Is(o, Tags::Ground) || Is(o, Tags::Level1) || Is(o, Tags::Level2) || Is(o, Tags::Level3);
}

// The enumerator's value is the index, so the names must stand in enumerator order, starting at
// zero.
const char* PositionName(CurrentPostion p) {
    return EnumNames(p)[static_cast<std::size_t>(p)];
}

} // namespace

void Boy::Describe(TypeBuilder<Boy>& t) {
    t.field("distanceFromLinkToBoy", &Boy::distanceFromLinkToBoy,
            FieldRange{-limits::kMaxShapeSize, limits::kMaxShapeSize})
        .field("NewLevelDialogTemplate", &Boy::NewLevelDialogTemplate)
        .field("FailLevelDialogTemplate", &Boy::FailLevelDialogTemplate)
        .field("PlayerMoveSpeed", &Boy::PlayerMoveSpeed, FieldRange{-limits::kMaxSpeed, limits::kMaxSpeed})
        .field("JumpingMoveSpeed", &Boy::JumpingMoveSpeed, FieldRange{-limits::kMaxSpeed, limits::kMaxSpeed})
        .field("PlayerPosition", &Boy::PlayerPosition)
        .field("animator", &Boy::animator)
        .field("IsPlayerDead", &Boy::IsPlayerDead)
        .field("_facingDirection", &Boy::_facingDirection);
}
RS_REGISTER_COMPONENT(Boy)

// ---- lifecycle ----

void Boy::OnCreate() {
    Instance = this;
    if (!animator) animator = object().GetComponent<Animator>();
    // The level's outcome waits on him: the far-body clean-up never takes him away.
    if (auto* body = object().GetComponent<Rigidbody2D>()) body->keepWhenFar = true;
}

void Boy::OnLeftTheLevel() {
    if (_isPassorFailsDialogPopUp) return;
    _isPlayerOnMovingBoard = false;
    RemovePlayerFromRope();
    Die("OutOfTheWorld");
}

void Boy::Start() {
    // Both outcome dialogs exist, hidden, from the first frame on; the routines only show them.
    const Vec3 at = object().position();
    const Quat none{1, 0, 0, 0};
    if (NewLevelDialogTemplate) {
        _newLevelDialog = Instantiate(NewLevelDialogTemplate, at, none, nullptr);
        if (Object* d = _newLevelDialog.get()) d->SetActive(false);
    }
    if (FailLevelDialogTemplate) {
        _failLevelDialog = Instantiate(FailLevelDialogTemplate, at, none, nullptr);
        if (Object* d = _failLevelDialog.get()) d->SetActive(false);
    }
    Physics2D::IgnoreLayerCollision(kLinkLayer, kBoyLayer);
    if (auto* body = object().GetComponent<Rigidbody2D>()) body->keepWhenFar = true;
}

void Boy::OnDestroy() {
    // Another boy may have registered himself before this one is destroyed; his entry must not be
    // cleared.
    if (Instance == this) Instance.reset();
}

void Boy::Update() {
    if (_shouldPlayerMove) Step(FacingDirection::Right);
    // Needs both the request from the setter and actual contact with a board, so a request made
    // early takes effect once he lands.
    if (_playerShouldMoveForwardOnMovingPlatForm && _isPlayerOnMovingBoard) Step(FacingDirection::Right);
    if (_shouldPlayerMoveRightToLeft) Step(FacingDirection::Left);
}

void Boy::Step(FacingDirection d) {
    // Must come before the translation, which follows his own x axis. Facing left, a speed of 2
    // over a 0.02 s frame moves him 0.04 units to the left.
    Flip(d);
    if (Animator* a = animator.get()) a->SetFloat(AnimParams::Speed, static_cast<float>(PlayerMoveSpeed));
    // His own x axis points the way he faces, so one step serves both directions.
    object().TranslateSelf(Vec3(static_cast<float>(PlayerMoveSpeed) * Time::deltaTime(), 0.0f, 0.0f));
}

void Boy::Flip(FacingDirection facingDirection) {
    // The turn is relative, so repeating it for the same direction would spin him back. His
    // rotation and _facingDirection must change together.
    if (facingDirection == _facingDirection) return;
    object().RotateSelf(Vec3(0.0f, 180.0f, 0.0f));
    _facingDirection = facingDirection;
}

void Boy::SetPlayerShouldMoveForwardOnMovingPlatForm(bool value) {
    // Step writes the Speed parameter only while he moves, so it has to be zeroed here when the
    // request is withdrawn.
    if (!value)
        if (Animator* a = animator.get()) a->SetFloat(AnimParams::Speed, 0.0f);
    _playerShouldMoveForwardOnMovingPlatForm = value;
}

// ---- ropes ----

void Boy::SetEndToRope(Object* link) {
    if (!link) return;
    // Called once per rope end, so several links can hold him. The link is remembered even if it
    // has no hinge; RemovePlayerFromRope looks for the hinge again.
    _links.emplace_back(link);
    auto* hinge = link->GetComponent<HingeJoint2D>();
    if (!hinge) return;
    hinge->SetConnectedBody(object().GetComponent<Rigidbody2D>());
    // Switched off so that the anchor set next is the one used. A distance of 0.5 puts it at (0,
    // -0.5) on his body.
    hinge->autoConfigureConnectedAnchor = false;
    hinge->connectedAnchor = Vec2(0.0f, -distanceFromLinkToBoy);
    hinge->MarkDirty();
}

void Boy::RemovePlayerFromRope() {
    // Links destroyed in the meantime read as null and are passed over. The hinges are disabled,
    // not removed, and the list is kept, so a second call merely disables them again.
    for (auto& ref : _links)
        if (Object* link = ref.get())
            if (auto* hinge = link->GetComponent<HingeJoint2D>()) hinge->SetEnabled(false);
}

// ---- contacts ----

void Boy::SetBool(const char* param) {
    // Animator flags are only ever raised here; nothing in this class lowers one again.
    if (Animator* a = animator.get()) a->SetBool(param, true);
}

// Callers test the latch first. It is set before the routine starts its wait, so a second hazard
// touched during those two seconds cannot begin another failure.
void Boy::Die(const char* cause) {
    SetBool(AnimParams::IsDead);
    _shouldPlayerMove = false;
    IsPlayerDead = true;
    _isPassorFailsDialogPopUp = true;
    trace::Emit("boy_dead", {{"cause", cause}});
    StartRoutine(WaitAndFails());
}

// walkFlag refers to one of the two walk members, so the caller picks the direction. Position and
// trace are updated even after the outcome is decided; only the walking is withheld.
void Boy::LandAndWalk(CurrentPostion p, bool& walkFlag) {
    PlayerPosition = p;
    trace::Emit("boy_landed", {{"position", PositionName(p)}});
    if (_isPassorFailsDialogPopUp) return;
    SetBool(AnimParams::IsIdle);
    walkFlag = true;
}

void Boy::LandOnBoard(CurrentPostion p, Object* board) {
    PlayerPosition = p;
    trace::Emit("boy_landed", {{"position", PositionName(p)}});
    if (_isPassorFailsDialogPopUp) return;
    SetBool(AnimParams::IsIdle);
    // A board stops his walk, so that he rides it, also one he walks onto from the ground; only
    // one he touches while stepping onto a ledge leaves him walking on.
    if (_ledges == 0) _shouldPlayerMove = false;
    // As the board's child he rides along; his own steps add to its motion.
    object().SetParent(board, true);
    _isPlayerOnMovingBoard = true;
}

void Boy::OnTouchBegin(const Contact& c) {
    Object* other = c.otherObject;
    if (!other) return;
    // Independent tests in a fixed order; one tag matches at most one of them.
    if (IsWalkSurface(other)) ++_walkSurfaces;
    if (IsWalkSurface(other) && !Is(other, Tags::Ground)) ++_ledges;
    if (Is(other, Tags::Ground)) LandAndWalk(CurrentPostion::Ground, _shouldPlayerMove);
    if (Is(other, Tags::Arrow) && !_isPassorFailsDialogPopUp) {
        RemovePlayerFromRope();
        if (Bow* bow = Bow::Instance.get()) bow->HitTheBoy();
        Die(Tags::Arrow);
    }
    if (Is(other, Tags::MovingBoard)) LandOnBoard(CurrentPostion::MovingBoard, other);
    if (Is(other, Tags::MovingBoardLevel1)) LandOnBoard(CurrentPostion::Level1, other);
    if (Is(other, Tags::MovingBoardLevel2)) LandOnBoard(CurrentPostion::Level2, other);
    if (Is(other, Tags::MovingBoardLevel3)) LandOnBoard(CurrentPostion::Level3, other);
    if (Is(other, Tags::Level1)) LandAndWalk(CurrentPostion::Level1, _shouldPlayerMove);
    if (Is(other, Tags::Level2)) LandAndWalk(CurrentPostion::Level2, _shouldPlayerMove);
    if (Is(other, Tags::Level3)) LandAndWalk(CurrentPostion::Level3, _shouldPlayerMove);
    if (Is(other, Tags::Level1RightToLeft)) LandAndWalk(CurrentPostion::Level1, _shouldPlayerMoveRightToLeft);
    if (Is(other, Tags::Level2RightToLeft)) LandAndWalk(CurrentPostion::Level2, _shouldPlayerMoveRightToLeft);
    if (Is(other, Tags::Level3RightToLeft)) LandAndWalk(CurrentPostion::Level3, _shouldPlayerMoveRightToLeft);
    if ((Is(other, Tags::TriangleBarrier) || Is(other, Tags::Saw)) && !_isPassorFailsDialogPopUp) {
        _isPlayerOnMovingBoard = false;
        RemovePlayerFromRope();
        Die(other->tag.c_str());
    }
    if (Is(other, Tags::Bear) && !_isPassorFailsDialogPopUp) {
        bool bearDead = false;
        // An object tagged "Bear" carries the bear's behaviour, which says whether it is dead;
        // without one it counts as alive.
        if (auto* bear = other->GetComponent<Mortal>()) bearDead = bear->IsDead();
        if (!bearDead) {
            _isPlayerOnMovingBoard = false;
            Die(Tags::Bear);
        }
    }
}

void Boy::OnTouchEnd(const Contact& c) {
    Object* other = c.otherObject;
    if (!other) return;
    if (Is(other, Tags::MovingBoard) || Is(other, Tags::MovingBoardLevel1) ||
        Is(other, Tags::MovingBoardLevel2) || Is(other, Tags::MovingBoardLevel3)) {
        object().SetParent(nullptr, true);
        _isPlayerOnMovingBoard = false;
        if (_walkSurfaces == 0) {
            PlayerPosition = CurrentPostion::Space;
            _shouldPlayerMove = false;
        }
    }
    if (IsWalkSurface(other)) _walkSurfaces = std::max(0, _walkSurfaces - 1);
    if (IsWalkSurface(other) && !Is(other, Tags::Ground)) _ledges = std::max(0, _ledges - 1);
    if (Is(other, Tags::Level1) || Is(other, Tags::Level2) || Is(other, Tags::Level3)) {
        _shouldPlayerMove = false;
        PlayerPosition = CurrentPostion::Space;
    }
    if (Is(other, Tags::Level1RightToLeft) || Is(other, Tags::Level2RightToLeft) ||
        Is(other, Tags::Level3RightToLeft)) {
        _shouldPlayerMoveRightToLeft = false;
        PlayerPosition = CurrentPostion::Space;
    }
}

void Boy::OnTriggerEnter(const Contact& c) {
    // Only what enters his own trigger area counts: his solid body overlapping the same trigger
    // would otherwise report it a second time (and a spring would push twice).
    if (c.thisCollider && !c.thisCollider->isTrigger) return;
    Object* other = c.otherObject;
    if (!other) return;
    auto spring = [&](float sideways) {
        SetBool(AnimParams::IsIdle);
        _shouldPlayerMove = false;
        if (auto* body = object().GetComponent<Rigidbody2D>()) {
            body->SetVelocity(Vec2(0.0f, 0.0f));
            body->SetAngularVelocity(0.0f);
            const float j = static_cast<float>(JumpingMoveSpeed);
            body->AddForce(Vec2(sideways * j, j), ForceMode::Force);
        }
        PlaySoundEffect("audio/spring.ogg");
    };
    if (Is(other, Tags::GameEnd) && !_isPassorFailsDialogPopUp) {
        SetBool(AnimParams::IsJump);
        _isPassorFailsDialogPopUp = true;
        _shouldPlayerMove = false;
        // He stops at the goal whichever way he walked: on a right-to-left ledge he used to walk
        // on past it and drop off the ledge's end while the pass was being decided.
        _shouldPlayerMoveRightToLeft = false;
        StartRoutine(WaitAndPass());
    }
    if (Is(other, Tags::TriangleBarrier) && !_isPassorFailsDialogPopUp) {
        _isPlayerOnMovingBoard = false;
        RemovePlayerFromRope();
        Die(Tags::TriangleBarrier);
    }
    if (Is(other, Tags::Spring) && !_isPassorFailsDialogPopUp) spring(0.35f);
    if (Is(other, Tags::Bullet) && !_isPassorFailsDialogPopUp) {
        Destroy(other);
        _isPlayerOnMovingBoard = false;
        Die(Tags::Bullet);
    }
    if (Is(other, Tags::Spring1) && !_isPassorFailsDialogPopUp) spring(0.5f);
}

// ---- outcome ----

Routine Boy::WaitAndPass() {
    co_await WaitSeconds{1.0f};
    // Shots are counted when the wait ends: an arrow shot meanwhile counts as used. A scene
    // without a bow has shot nothing.
    int shots = Const::MaxShootCount;
    if (Bow* bow = Bow::Instance.get()) shots = bow->GetRemainingShootCount();
    PerformLevelPass(shots);
}

Routine Boy::WaitAndFails() {
    co_await WaitSeconds{2.0f};
    PerformLevelFails();
}

namespace {
/// The arrows a player's level allows for its best score: its meta "arrows" (1 to 3), which its
/// proof wrote; 1 when it says nothing usable.
int MyLevelScale(World& world, const std::string& scene) {
    try {
        const Json& meta = world.scenes().Scene(scene)->meta;
        if (meta.is_object() && meta.contains("arrows") && meta["arrows"].is_number_integer())
            return std::clamp(meta["arrows"].get<int>(), 1, 3);
    } catch (const ContentError&) {
    }
    return 1;
}
} // namespace

void Boy::PerformLevelPass(int shootCount) {
    const std::string scene = Scenes::ActiveName();
    const std::optional<int> level = LevelNumberFromScene(scene);
    const int n = level.value_or(0);
    const int attempts = Const::MaxShootCount - shootCount;
    if (IsMyLevelScene(scene)) {
        // A player's own level: its own scale and keys of its own, never the shipped levels'
        // progress (the furthest level passed stays what the 280 made it).
        const std::string id(MyLevelIdOf(scene));
        const int score = ScoreCalculator::ScoreOnScale(MyLevelScale(world(), scene), attempts);
        if (prefs::GetInt(PrefKeys::MyLevelScore(id), 0) < score)
            prefs::SetInt(PrefKeys::MyLevelScore(id), score);
        prefs::SetInt(PrefKeys::MyLevelScoreTemp(id), score);
        trace::Emit("outcome", {{"result", "passed"}, {"score", score}, {"level", 0}, {"scene", scene}});
        PlaySoundEffect("audio/pass.ogg");
        if (Object* d = _newLevelDialog.get()) d->SetActive(true);
        return;
    }
    const int score = ScoreCalculator::GetLevelScore(n, attempts);
    // Progress belongs to level scenes only; a sample or test scene has no level number to
    // save under.
    if (level) {
        if (prefs::GetInt(PrefKeys::ScoreLevel(n), 0) < score) prefs::SetInt(PrefKeys::ScoreLevel(n), score);
        prefs::SetInt(PrefKeys::ScoreLevelTemp(n), score);
        prefs::SetInt(PrefKeys::LevelOpen(n + 1), 1);
        if (prefs::GetInt(PrefKeys::CurrentLevel, 0) < n) prefs::SetInt(PrefKeys::CurrentLevel, n);
    }
    trace::Emit("outcome", {{"result", "passed"}, {"score", score}, {"level", n}});
    PlaySoundEffect("audio/pass.ogg");
    if (Object* d = _newLevelDialog.get()) d->SetActive(true);
}

// Nothing is saved on a failure, so earlier scores and opened levels stay as they were.
void Boy::PerformLevelFails() {
    trace::Emit("outcome", {{"result", "failed"}, {"score", 0}, {"level", CurrentLevelNumber()}});
    PlaySoundEffect("audio/fail.ogg");
    if (Object* d = _failLevelDialog.get()) d->SetActive(true);
}

} // namespace rs
