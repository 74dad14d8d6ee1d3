#pragma once
#include "engine/core/Component.h"

namespace rs {

template <class T> class TypeBuilder;

/// A line of the level-passed dialog that tells what the level was about: the level file's
/// meta.about, on this object's Text. Hidden for a level without one.
class LevelAbout : public Behaviour {
  public:
    static void Describe(TypeBuilder<LevelAbout>& t);
    void Start() override;
};

} // namespace rs
