#include "hazards/Rail.h"

#include "engine/core/Object.h"
#include "engine/core/World.h"
#include "engine/draw/Sprite.h"

#include <cmath>

namespace rs {

namespace {
/// Thin and see-through: a hint of the path, behind the board and the hook (drawn at 3).
constexpr float kRailHeight = 0.16f;
constexpr float kRailAlpha = 0.6f;
constexpr int kRailOrder = 2;
} // namespace

void LayRail(Object& mover, Vec3 from, Vec3 to, float overhang) {
    const Vec2 d{to.x - from.x, to.y - from.y};
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    if (length < 1e-3f) return;
    Object* rail = mover.world().CreateObject(mover.name + "Rail");
    rail->SetPosition({(from.x + to.x) * 0.5f, (from.y + to.y) * 0.5f, mover.position().z});
    rail->SetEulerAngles({0.0f, 0.0f, std::atan2(d.y, d.x) * 57.2957795f});
    auto* sr = rail->AddComponent<SpriteRenderer>();
    sr->sprite = "art/rail";
    sr->size = {length + 2.0f * overhang, kRailHeight};
    sr->tileX = true;
    sr->alpha = kRailAlpha;
    sr->sortingOrder = kRailOrder;
}

} // namespace rs
