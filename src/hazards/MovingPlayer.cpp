#include "hazards/MovingPlayer.h"

#include "engine/core/Limits.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "engine/draw/Guides.h"
#include "hazards/Rail.h"
#include "hazards/WaypointShuttle.h"

#include <cmath>

namespace rs {

namespace {
/// Half the hook's picture: the rail reaches as far as the hook does.
constexpr float kHookHalf = 0.3f;
} // namespace

void MovingPlayer::Describe(TypeBuilder<MovingPlayer>& t) {
    t.field("Position1", &MovingPlayer::Position1)
        .field("Position2", &MovingPlayer::Position2)
        .field("MovingSpeed", &MovingPlayer::MovingSpeed, FieldRange{-limits::kMaxSpeed, limits::kMaxSpeed})
        .field("StartPosition", &MovingPlayer::StartPosition)
        .field("Rope1", &MovingPlayer::Rope1)
        .field("Rope2", &MovingPlayer::Rope2)
        .field("Rope3", &MovingPlayer::Rope3)
        .field("Rope4", &MovingPlayer::Rope4)
        .field("Rope5", &MovingPlayer::Rope5)
        .field("Rope6", &MovingPlayer::Rope6);
}
RS_REGISTER_COMPONENT(MovingPlayer)

void MovingPlayer::Start() {
    // The waypoints and start are required scene data; a carrier missing one stands still
    // rather than heading for the origin.
    _nextPosition = StartPosition ? StartPosition->position() : object().position();
    for (Ref<Object>* rope : {&Rope1, &Rope2, &Rope3, &Rope4, &Rope5, &Rope6})
        if (*rope) (*rope)->SetParent(&object(), true);
    if (Position1 && Position2) LayRail(object(), Position1->position(), Position2->position(), kHookHalf);
}

void MovingPlayer::Update() {
    if (!Position1 || !Position2) return;
    // Arrival compares the whole position, z included, so StartPosition should coincide with a
    // waypoint: a carrier that lands on a target matching neither end keeps that target and stays
    // there. With no StartPosition it sets off only if it already stands at a waypoint.
    shuttle::Step(object(), *Position1, *Position2, _nextPosition, static_cast<float>(MovingSpeed),
                  Time::deltaTime(), ArrivalTest::VectorEquality);
}

void MovingPlayer::OnDrawGuides(Guides& g) {
    if (Position1 && Position2) g.DrawLine(Position1->position(), Position2->position());
}

} // namespace rs
