#include "screens/HandHints.h"

#include "bow/Bow.h"
#include "engine/core/Content.h"
#include "engine/core/Object.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "engine/draw/Camera.h"
#include "engine/draw/Sprite.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/services/PreferenceStore.h"
#include "engine/sim/Timeline.h"
#include "rules/Names.h"
#include "rules/SettingKeys.h"

#include <algorithm>
#include <cmath>

namespace rs {

namespace {
/// The hint's pull from the bow: down and to the left, the way a first shot goes up and right.
const Vec2 kPull{-1.4f, -0.9f};
/// The tap hint comes this long before the moment the level's solution taps a stick.
constexpr double kTapLead = 1.0;

/// The stick (its body's object, as a tap moves it) at a world point, or null.
const Object* StickAt(Vec2 at) {
    Collider2D* c = PhysicsWorld::Of(World::Get()).OverlapPoint(at);
    if (!c) return nullptr;
    const Object* o = c->attachedRigidbody() ? &c->attachedRigidbody()->object() : &c->object();
    return o->tag == Tags::Stick ? o : nullptr;
}
} // namespace

void HandHints::Describe(TypeBuilder<HandHints>& t) {
    t.field("aimLevel", &HandHints::aimLevel);
}
RS_REGISTER_COMPONENT(HandHints)

void HandHints::Start() {
    hand_ = object().Find("Hand");
    aimDone_ = world().activeSceneName() != aimLevel;
    tapDone_ = prefs::GetInt(SettingKeys::StickHintSeen, 0) == 1;
    startTime_ = world().timeExact();
    if (!tapDone_) FindSolutionTap();
    Hide();
}

void HandHints::FindSolutionTap() {
    // The first press of the level's own solution that lands on a stick, and the shots it made
    // before it: the moment a player who follows the solution needs the stick.
    const auto desc = world().scenes().Scene(world().activeSceneName());
    if (!desc || !desc->solution.is_object()) return;
    try {
        const InputTimeline tl = InputTimeline::Parse(desc->solution, desc->name + ": solution");
        int shots = 0;
        for (const SimEvent& e : tl.events) {
            if (e.kind == SimEvent::Kind::Shot) ++shots;
            const bool press =
                (e.kind == SimEvent::Kind::Pointer && e.pointer == SimEvent::PointerAction::Down) ||
                (e.kind == SimEvent::Kind::Touch && e.phase == TouchPhase::Began && e.hasPos);
            if (!press) continue;
            // The timeline's points are on the virtual 1920x1080 screen.
            const Vec3 at = Camera::ScreenToWorld(
                Vec3(e.pos * Vec2(static_cast<float>(world().options().screenWidth) / 1920.0f,
                                  static_cast<float>(world().options().screenHeight) / 1080.0f),
                     0.0f));
            if (!StickAt(Vec2(at))) continue;
            solutionTapAt_ = e.t;
            solutionShotsBefore_ = shots;
            return;
        }
    } catch (const ContentError&) {
        // A bad solution is the level check's to report; the hint waits for the boy instead.
    }
}

bool HandHints::StickMatters() {
    // The solution taps it now (a player who shot as it did is this far on), or the boy walks
    // into a stick that stands in his way.
    if (solutionTapAt_ >= 0.0) {
        const Bow* bow = Bow::Instance.get();
        const int shot = bow ? 5 - bow->GetRemainingShootCount() : 0;
        if (shot >= solutionShotsBefore_ && world().timeExact() - startTime_ >= solutionTapAt_ - kTapLead)
            return true;
    }
    const Object* boy = world().FindWithTag(Tags::Player);
    if (!boy) return false;
    // Just beside his body (which hangs below his object's point), at his feet, middle and head.
    const Vec2 p(boy->position());
    for (const float side : {-0.35f, 0.35f})
        for (const float up : {-1.1f, -0.74f, -0.4f})
            if (StickAt(p + Vec2(side, up))) return true;
    return false;
}

void HandHints::Update() {
    if (AimHint()) return;
    if (TapHint()) return;
    Hide();
}

bool HandHints::AimHint() {
    if (aimDone_) return false;
    const Bow* bow = Bow::Instance.get();
    if (!bow || bow->GetRemainingShootCount() < 5 || !bow->ShotGateOpen()) {
        aimDone_ = true;
        return false;
    }
    // The player is at it, with the mouse, a finger or the keys.
    if (bow->dragging() || bow->keyAiming() || Input::PointerHeld()) return false;
    // A 2 s round: press on the bow, pull away, hold the pull, then fade and start over.
    const float t = std::fmod(world().time(), 2.0f);
    const float pull = std::clamp((t - 0.3f) / 0.9f, 0.0f, 1.0f);
    const float eased = pull * pull * (3.0f - 2.0f * pull);
    const float alpha = t < 0.2f ? t / 0.2f : t > 1.7f ? std::max(0.0f, (2.0f - t) / 0.3f) : 1.0f;
    ShowAt(bow->initialPosition() + kPull * eased, alpha, t < 0.3f ? 0.9f : 1.0f);
    showing_ = Showing::Aim;
    return true;
}

bool HandHints::TapHint() {
    if (tapDone_) return false;
    const Object* stick = Stick();
    if (!stick || !stick->activeInHierarchy()) return false;
    if (Input::PointerPressedThisFrame()) {
        // Seen once the player has tapped a stick; a press on the bow or anywhere else is not
        // the lesson.
        const Vec2 screen = Input::pointerPosition();
        if (StickAt(Vec2(Camera::ScreenToWorld(Vec3(screen, 0.0f))))) {
            tapDone_ = true;
            prefs::SetInt(SettingKeys::StickHintSeen, 1);
            return false;
        }
    }
    if (tapSince_ < 0.0f) {
        if (!StickMatters()) return false;
        tapSince_ = world().time();
    }
    // A tap every 0.8 s: the hand dips and comes back.
    const float t = std::fmod(world().time() - tapSince_, 0.8f);
    const float dip = t < 0.25f ? std::sin(t / 0.25f * 3.14159265f) : 0.0f;
    ShowAt(Vec2(stick->position()) + Vec2(0.0f, 0.25f * (1.0f - dip)), 1.0f, 1.0f - 0.12f * dip);
    showing_ = Showing::Tap;
    return true;
}

const Object* HandHints::Stick() {
    World& w = world();
    if (sticksFor_ != w.membership()) {
        sticks_.clear();
        for (Object* o : w.AllObjects())
            if (o->tag == Tags::Stick) sticks_.push_back(o);
        sticksFor_ = w.membership();
    }
    for (const Object* o : sticks_)
        if (o->alive() && !o->destroyPending() && o->tag == Tags::Stick && o->activeInHierarchy()) return o;
    return nullptr;
}

void HandHints::ShowAt(Vec2 at, float alpha, float scale) {
    Object* hand = hand_.get();
    if (!hand) return;
    hand->SetActive(true);
    hand->SetPosition(Vec3(at, 0.0f));
    hand->SetLocalScale(Vec3(scale, scale, 1.0f));
    if (SpriteRenderer* s = hand->GetComponent<SpriteRenderer>()) s->alpha = alpha;
}

void HandHints::Hide() {
    showing_ = Showing::Nothing;
    if (Object* hand = hand_.get()) hand->SetActive(false);
}

} // namespace rs
