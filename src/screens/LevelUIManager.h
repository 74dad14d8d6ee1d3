#pragma once
// The buttons around play: rating icons on the level-passed dialog, Next / Replay / Main menu /
// Next available level, and the two level events for the analytics service.
#include "engine/core/Component.h"
#include "engine/core/Content.h"
#include "engine/core/Ref.h"

namespace rs {

class LevelUIManager : public Behaviour {
  public:
    /// The game-complete dialog, shown when no level follows; may be unset.
    Template LevelCompleteTemplate;
    /// The Next-level button, shown before the first frame; may be unset.
    Ref<Object> NextLevelButton;
    static void Describe(TypeBuilder<LevelUIManager>& t);

    /// Runs when the object is first shown: the level-passed dialog reads the score just saved.
    void Start() override;

    void LoadNextLevel();
    void ReLoadLevel();
    void GotoMainMenu();
    void GotoNextAvailableLevel();

    Object* levelCompleteDialog() const { return _levelCompleteDiaglog.get(); }

  private:
    void ShowRating();
    /// Created hidden from LevelCompleteTemplate; a top-level object of the current scene.
    Ref<Object> _levelCompleteDiaglog;
};

} // namespace rs
