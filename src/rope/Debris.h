#pragma once
// A piece that is only drawn: the bits of a cut rope, the puff a saw leaves. It flies on its own
// velocity under its own pull, turns, grows and fades, then removes itself. It has no body and
// no collider, so it never changes how a level plays.
#include "engine/core/Component.h"
#include "engine/core/Math.h"

#include "engine/core/Content.h"

namespace rs {

template <class T> class TypeBuilder;

class Debris : public Behaviour {
  public:
    /// World units per second; y up.
    Vec2 velocity{0.0f, 0.0f};
    /// Pull downwards, world units per second squared.
    float gravity = 9.8f;
    /// Degrees per second, counter-clockwise.
    float spin = 0.0f;
    /// Growth of its scale per second (a puff spreads).
    float grow = 0.0f;
    /// Seconds until it has faded away and is removed.
    float life = 0.6f;

    static void Describe(TypeBuilder<Debris>& t);
    void Update() override;

    /// Seconds it has been shown.
    float age() const { return age_; }

  private:
    float age_ = 0.0f;
    float startAlpha_ = -1.0f;
};

/// One piece from `piece` at `at`, turned by `rotation`, flying off at `velocity` and turning at
/// `spin` degrees a second; null when the template is unset or carries no Debris.
Object* SpawnDebris(const Template& piece, Vec3 at, Quat rotation, Vec2 velocity, float spin);
/// Bursts `count` pieces from `piece` at `at`, fanned out evenly from straight up (no chance:
/// the same cut looks the same every time). Nothing when the template is unset.
void BurstDebris(const Template& piece, Vec3 at, int count, float speed);

} // namespace rs
