#pragma once
// The cherries of the level-passed dialog fill one by one, left to right, instead of all at
// once. It sits after the dialog's LevelUIManager, whose first-frame step has already hidden the
// cherries not earned: the ones still shown are hidden here and shown again in turn.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"

#include <vector>

namespace rs {

template <class T> class TypeBuilder;

class RatingReveal : public Behaviour {
  public:
    /// Seconds before the first cherry and between two.
    float interval = 0.3f;
    static void Describe(TypeBuilder<RatingReveal>& t);
    void Start() override;

  private:
    Routine Reveal();
    std::vector<Ref<Object>> earned_;
};

} // namespace rs
