#pragma once
// The system's clipboard through SDL, for the game's copy and paste (engine/services/Clipboard.h).

namespace rs {
/// Hands the game's clipboard to SDL's (after SDL's video is started).
void InstallSdlClipboard();
} // namespace rs
