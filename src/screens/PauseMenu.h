#pragma once
// The pause of a level: Escape, the pause button or the window losing the focus opens the pause
// dialog (Resume, Retry, Menu, the music and sound switches). While it is shown game time stands
// still and the world hears no input; Resume (or Escape again) goes on exactly where play was.
#include "engine/core/Component.h"
#include "engine/core/Content.h"
#include "engine/core/Ref.h"

namespace rs {

template <class T> class TypeBuilder;

class PauseMenu : public Behaviour {
  public:
    /// The pause dialog, created hidden before the first frame; may be unset (no pause).
    Template PauseDialogTemplate;
    static void Describe(TypeBuilder<PauseMenu>& t);

    void Start() override;
    /// Opens the pause when the window has lost the focus.
    void Update() override;
    bool UpdatesWhilePaused() const override { return true; }

    /// Shows the pause dialog and stops game time.
    void Pause();
    /// Hides it and lets game time run again.
    void Resume();

    Object* pauseDialog() const { return _pauseDialog.get(); }

  private:
    Ref<Object> _pauseDialog;
};

} // namespace rs
