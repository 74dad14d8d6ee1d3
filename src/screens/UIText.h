#pragma once
// The level caption: "Level 07", "Level 10", "Level 123".
#include "engine/core/Component.h"

namespace rs {

template <class T> class TypeBuilder;

class UIText : public Behaviour {
  public:
    static void Describe(TypeBuilder<UIText>& t);
    /// Writes the caption into the Text on its own object.
    void Start() override;
};

} // namespace rs
