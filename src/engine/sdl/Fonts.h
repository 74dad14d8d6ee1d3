#pragma once
// The font the game sets its text in: DejaVu Sans, regular and bold, found by family through
// fontconfig wherever the system keeps it. The browser build has no fontconfig; its data file
// holds the two faces at the paths a Debian system keeps them.

#include <string>

namespace rs {

/// The file of the game's font (bold or regular), or empty when the system has no font at all.
/// When DejaVu Sans is not installed, the closest face fontconfig offers is used and an error
/// line says so. Found once per face; thread-safe.
std::string GameFontFile(bool bold);

} // namespace rs
