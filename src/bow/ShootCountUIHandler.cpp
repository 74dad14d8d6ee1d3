#include "bow/ShootCountUIHandler.h"

#include "engine/audio/Audio.h"
#include "engine/core/Object.h"
#include "engine/core/Registry.h"
#include "engine/core/Trace.h"
#include "engine/core/World.h"
#include "engine/draw/Sprite.h"
#include "rules/Const.h"

#include <algorithm>
#include <cmath>

namespace rs {

void ShootCountUIHandler::Describe(TypeBuilder<ShootCountUIHandler>&) {}
RS_REGISTER_COMPONENT(ShootCountUIHandler)

void ShootCountUIHandler::OnCreate() {
    Instance = this;
}

void ShootCountUIHandler::UpdateShootCountUI(int count) {
    if (count == Const::MaxShootCount) return;
    // A counter with fewer icons than shots simply has nothing to hide at that position.
    if (Object* icon = object().GetChild(count)) icon->SetActive(false);
}

namespace {
constexpr float kEmptyCueSeconds = 0.9f;
constexpr float kEmptyBlinks = 3.0f;
} // namespace

void ShootCountUIHandler::ShowEmpty() {
    if (emptyLeft_ > 0.0f) return;
    emptyLeft_ = kEmptyCueSeconds;
    PlaySoundEffect("audio/empty.ogg");
    // A pale red ghost of every arrow of the row, where the icons stood; the icons themselves
    // stay hidden. Pictures only: nothing here takes part in the level.
    for (Object* icon : object().children()) {
        const SpriteRenderer* sr = icon->GetComponent<SpriteRenderer>();
        if (!sr) continue;
        Object* ghost = world().CreateObject("EmptyArrowSlot");
        ghost->SetPosition(icon->position());
        ghost->SetLocalScale(icon->lossyScale());
        auto* g = ghost->AddComponent<SpriteRenderer>();
        g->sprite = sr->sprite;
        g->size = sr->size;
        g->offset = sr->offset;
        g->sortingOrder = sr->sortingOrder;
        g->color = Vec3(1.0f, 0.25f, 0.2f);
        ghosts_.emplace_back(ghost);
    }
    Update();
}

void ShootCountUIHandler::SignalEmpty() {
    trace::Emit("out_of_arrows", {});
    ShowEmpty();
}

void ShootCountUIHandler::Update() {
    if (emptyLeft_ <= 0.0f) return;
    emptyLeft_ = std::max(0.0f, emptyLeft_ - world().deltaTime());
    if (emptyLeft_ <= 0.0f) {
        for (Ref<Object>& g : ghosts_)
            if (Object* o = g.get()) Destroy(o);
        ghosts_.clear();
        return;
    }
    const float done = 1.0f - emptyLeft_ / kEmptyCueSeconds;
    const float blink = 0.5f - 0.5f * std::cos(done * kEmptyBlinks * 2.0f * 3.14159265f);
    for (Ref<Object>& g : ghosts_)
        if (Object* o = g.get())
            if (auto* sr = o->GetComponent<SpriteRenderer>()) sr->alpha = 0.15f + 0.6f * blink;
}

} // namespace rs
