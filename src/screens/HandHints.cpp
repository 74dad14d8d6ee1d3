#include "screens/HandHints.h"

#include "bow/Bow.h"
#include "engine/core/Object.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "engine/draw/Sprite.h"
#include "engine/input/Input.h"
#include "engine/services/PreferenceStore.h"
#include "rules/Names.h"
#include "rules/SettingKeys.h"

#include <algorithm>
#include <cmath>

namespace rs {

namespace {
/// The hint's pull from the bow: down and to the left, the way a first shot goes up and right.
const Vec2 kPull{-1.4f, -0.9f};
} // namespace

void HandHints::Describe(TypeBuilder<HandHints>& t) {
    t.field("aimLevel", &HandHints::aimLevel);
}
RS_REGISTER_COMPONENT(HandHints)

void HandHints::Start() {
    hand_ = object().Find("Hand");
    aimDone_ = world().activeSceneName() != aimLevel;
    tapDone_ = prefs::GetInt(SettingKeys::StickHintSeen, 0) == 1;
    Hide();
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
    if (bow->dragging() || Input::PointerHeld()) return false; // the player is at it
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
    if (tapSince_ < 0.0f) tapSince_ = world().time();
    if (Input::PointerPressedThisFrame() && world().time() > tapSince_) {
        // Whatever the player taps, they have seen it; sticks need no hint again.
        tapDone_ = true;
        prefs::SetInt(SettingKeys::StickHintSeen, 1);
        return false;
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
