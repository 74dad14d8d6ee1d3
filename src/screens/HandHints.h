#pragma once
// First-time hints, drawn with a hand in the level (a drawing: no body, no collider).
// - On the level named `aimLevel` the hand presses on the bow and pulls away from it, over and
//   over, until the first arrow leaves; it stands aside while the player drags.
// - The first time a stick matters (the boy is at one, or the level's solution taps one about
//   now), the hand taps on it until the player taps a stick; that is remembered
//   ("StickHintSeen"), so it shows once.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rs {

template <class T> class TypeBuilder;

class HandHints : public Behaviour {
  public:
    /// The scene whose bow gets the aiming hint.
    std::string aimLevel = "Level1";
    static void Describe(TypeBuilder<HandHints>& t);
    void Start() override;
    void Update() override;

    enum class Showing { Nothing, Aim, Tap };
    Showing showing() const { return showing_; }

  private:
    void ShowAt(Vec2 at, float alpha, float scale);
    void Hide();
    bool AimHint();
    bool TapHint();
    /// The first active stick, as World::FindWithTag finds it.
    const Object* Stick();
    void FindSolutionTap();
    /// The stick is needed now: the boy is at a stick, or the solution taps one about now.
    bool StickMatters();

    Ref<Object> hand_;
    Showing showing_ = Showing::Nothing;
    bool aimDone_ = false;
    bool tapDone_ = false;
    float tapSince_ = -1.0f;
    // The level's sticks (tags are given when an object is made), gathered again only when
    // objects come or go: looking every frame went over every object of the level.
    std::vector<Object*> sticks_;
    std::uint64_t sticksFor_ = 0;
    double startTime_ = 0.0;
    /// When (from the level's start) and after how many shots the solution first taps a stick;
    /// negative when it never does.
    double solutionTapAt_ = -1.0;
    int solutionShotsBefore_ = 0;
};

} // namespace rs
