#include "hazards/MovingBoard.h"

#include "boy/Boy.h"
#include "engine/core/Limits.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "engine/draw/Guides.h"
#include "engine/draw/Sprite.h"
#include "engine/physics/Physics.h"
#include "hazards/Rail.h"
#include "hazards/WaypointShuttle.h"
#include "rules/Names.h"

#include <cmath>

namespace rs {

namespace {
/// How far under the board's middle its wheels run.
constexpr float kWheelDrop = 0.28f;
} // namespace

void MovingBoard::Describe(TypeBuilder<MovingBoard>& t) {
    t.field("Position1", &MovingBoard::Position1)
        .field("Position2", &MovingBoard::Position2)
        .field("MovingSpeed", &MovingBoard::MovingSpeed, FieldRange{-limits::kMaxSpeed, limits::kMaxSpeed})
        .field("StartPosition", &MovingBoard::StartPosition)
        .field("TriangleBarrier", &MovingBoard::TriangleBarrier)
        .field("TriangleBarrier2", &MovingBoard::TriangleBarrier2)
        .field("TriangleBarrier3", &MovingBoard::TriangleBarrier3)
        .field("Spring", &MovingBoard::Spring)
        .field("Saw_circle1", &MovingBoard::Saw_circle1)
        .field("Saw_circle2", &MovingBoard::Saw_circle2)
        .field("Board", &MovingBoard::Board)
        .field("isSmallSpring", &MovingBoard::isSmallSpring)
        .field("animator", &MovingBoard::animator);
}
RS_REGISTER_COMPONENT(MovingBoard)

void MovingBoard::Start() {
    _nextPosition = shuttle::StartTarget(StartPosition);
    for (Ref<Object>* piece : {&Board, &TriangleBarrier, &TriangleBarrier2, &TriangleBarrier3, &Spring,
                               &Saw_circle1, &Saw_circle2})
        if (*piece) (*piece)->SetParent(&object(), true);
    if (isSmallSpring && animator) animator->SetBool(AnimParams::IsSmallSpring, true);
    if (Position1 && Position2) {
        // The board keeps its height and travels in x alone: its track is level, under its
        // wheels, and reaches as far as the board's picture does past the waypoints.
        const float y = object().position().y - kWheelDrop * std::abs(object().lossyScale().y);
        const SpriteRenderer* look = object().GetComponent<SpriteRenderer>();
        const float half = look ? 0.5f * std::abs(look->size.x * object().lossyScale().x) : 0.0f;
        LayRail(object(), {Position1->position().x, y, 0.0f}, {Position2->position().x, y, 0.0f}, half);
    }
}

void MovingBoard::Update() {
    if (!Position1 || !Position2) return;
    // Only x decides arrival, so the waypoints need different x values: with equal ones both tests
    // hold at once and the target stays Position1. StartPosition has to share its x with a
    // waypoint, or the board halts there without a new target.
    shuttle::Step(object(), *Position1, *Position2, _nextPosition, static_cast<float>(MovingSpeed),
                  Time::deltaTime(), ArrivalTest::XOnly);
}

void MovingBoard::OnTriggerEnter(const Contact& c) {
    if (c.otherObject->tag != Tags::EndPointCollider) return;
    // Any board passing an end point asks the boy to walk on; he only walks while he rides one.
    if (Boy* boy = Boy::Instance.get()) boy->SetPlayerShouldMoveForwardOnMovingPlatForm(true);
}

void MovingBoard::OnTriggerExit(const Contact& c) {
    if (c.otherObject->tag != Tags::EndPointCollider) return;
    // On the way out to Position2 the boy keeps walking; on the way back he stops.
    if (!Position1) return;
    // Tests the target, not the board's own position: it matches once Position2 has been reached,
    // or from the start when StartPosition lies at Position1. The target is a copy taken at the
    // turn, so moving Position1 during the way back makes this test fail.
    if (!shuttle::Arrived(_nextPosition, Position1->position(), ArrivalTest::VectorEquality)) return;
    if (Boy* boy = Boy::Instance.get()) boy->SetPlayerShouldMoveForwardOnMovingPlatForm(false);
}

void MovingBoard::OnDrawGuides(Guides& g) {
    if (Position1 && Position2) g.DrawLine(Position1->position(), Position2->position());
}

} // namespace rs
