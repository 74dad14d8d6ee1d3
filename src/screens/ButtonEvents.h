#pragma once
// Next level, Replay and Main menu without analytics, and the two buttons of the quit dialog.
#include "engine/core/Component.h"
#include "engine/core/Content.h"
#include "engine/core/Ref.h"

namespace rs {

class ButtonEvents : public Behaviour {
  public:
    /// The game-complete dialog, shown when no level follows; may be unset.
    Template LevelCompleteTemplate;
    /// The Next-level button, shown before the first frame; may be unset.
    Ref<Object> NextLevelButton;
    static void Describe(TypeBuilder<ButtonEvents>& t);

    void Start() override;

    void LoadNextLevel();
    void ReLoad();
    void GoToMainMenu();
    void QuitOK();
    void QuitCancel();

    Object* levelCompleteDialog() const { return _levelCompleteDiaglog.get(); }

  private:
    Ref<Object> _levelCompleteDiaglog;
};

} // namespace rs
