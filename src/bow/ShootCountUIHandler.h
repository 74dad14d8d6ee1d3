#pragma once
// The shot counter: a row of arrow icons, one child per shot left (child k stands for the
// (k+1)-th arrow still available). The bow tells it the new count after every shot and it hides
// one icon; icons never come back, since a new attempt reloads the scene.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace rs {

template <class T> class TypeBuilder;

class ShootCountUIHandler : public Behaviour {
  public:
    /// The counter of the running level; set when it is created. Empty once it is gone.
    inline static Ref<ShootCountUIHandler> Instance;

    static void Describe(TypeBuilder<ShootCountUIHandler>& t);
    void OnCreate() override;

    /// `count` is the number of shots left after a shot, 0 to 4; 5 (a full budget) changes
    /// nothing. Hides the icon at child position `count`.
    void UpdateShootCountUI(int count);
};

} // namespace rs
