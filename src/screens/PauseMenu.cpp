/*
 * Keeps the pause dialog and the world's paused state in step. Pause and Resume each change both
 * and emit a trace event, and both return early when there is nothing to change, so repeated calls
 * emit no second event.
 */
#include "screens/PauseMenu.h"

#include "engine/core/Registry.h"
#include "engine/core/Trace.h"
#include "engine/core/World.h"
#include "screens/ScreenSteps.h"

namespace rs {

void PauseMenu::Describe(TypeBuilder<PauseMenu>& t) {
    t.field("PauseDialogTemplate", &PauseMenu::PauseDialogTemplate)
        .action("Pause", &PauseMenu::Pause)
        .action("Resume", &PauseMenu::Resume);
}
RS_REGISTER_COMPONENT(PauseMenu)

void PauseMenu::Start() {
    _pauseDialog = screens::CreateHiddenDialog(PauseDialogTemplate, object());
}

void PauseMenu::Update() {
    // A player who switches to another window comes back to a level that waited for them.
    if (world().input().focusLost && !world().paused()) Pause();
}

void PauseMenu::Pause() {
    Object* dialog = _pauseDialog.get();
    // Without a dialog the game is not paused at all, since the player would have no button to
    // resume it with.
    if (!dialog || world().paused()) return;
    dialog->SetActive(true);
    world().SetPaused(true);
    trace::Emit("paused", {{"paused", true}});
}

void PauseMenu::Resume() {
    if (!world().paused()) return;
    // The dialog may be gone by now; game time is released all the same.
    if (Object* dialog = _pauseDialog.get()) dialog->SetActive(false);
    world().SetPaused(false);
    trace::Emit("paused", {{"paused", false}});
}

} // namespace rs
