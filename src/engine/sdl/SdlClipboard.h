#pragma once
// The system's clipboard through SDL, for the game's copy and paste (engine/services/Clipboard.h);
// in the page, a text field that shows the text to copy or takes the one pasted.

namespace rs {
/// Hands the game's clipboard to SDL's (after SDL's video is started).
void InstallSdlClipboard();
} // namespace rs
