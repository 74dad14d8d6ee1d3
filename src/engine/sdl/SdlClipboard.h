#pragma once
// The system's clipboard through SDL, for the game's copy and paste (engine/services/Clipboard.h).
// A page may not read the system's clipboard without asking the player, so there a level's code
// goes through the page's own field instead (editor/CodeField.h).

namespace rs {
/// Hands the game's clipboard to SDL's (after SDL's video is started).
void InstallSdlClipboard();
} // namespace rs
