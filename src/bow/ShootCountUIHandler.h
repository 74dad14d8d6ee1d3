#pragma once
// The shot counter: a row of arrow icons, one child per shot left (child k stands for the
// (k+1)-th arrow still available). The bow tells it the new count after every shot and it hides
// one icon; icons never come back, since a new attempt reloads the scene. With none left, the
// empty slots blink red for a moment when the last arrow goes and whenever the player reaches
// for the bow again.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

#include <vector>

namespace rs {

template <class T> class TypeBuilder;

class ShootCountUIHandler : public Behaviour {
  public:
    /// The counter of the running level; set when it is created. Empty once it is gone.
    /// One a thread: a level proven in the background plays on its own.
    inline static thread_local Ref<ShootCountUIHandler> Instance;

    static void Describe(TypeBuilder<ShootCountUIHandler>& t);
    void OnCreate() override;

    /// `count` is the number of shots left after a shot, 0 to 4; 5 (a full budget) changes
    /// nothing. Hides the icon at child position `count`.
    void UpdateShootCountUI(int count);

    /// No arrows left: the empty slots blink red for a moment and a dull knock sounds (a
    /// drawing only). A cue already showing is left to run.
    void ShowEmpty();
    /// The player reached for the bow with no arrows left: the same cue, and "out_of_arrows" in
    /// the trace.
    void SignalEmpty();
    /// Whether the cue is showing.
    bool showingEmpty() const { return emptyLeft_ > 0.0f; }
    void Update() override;

  private:
    float emptyLeft_ = 0.0f; // seconds of the cue still to show
    std::vector<Ref<Object>> ghosts_;
};

} // namespace rs
