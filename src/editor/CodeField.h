#pragma once
// A level's share code in the page. A page may not read the system's clipboard without asking the
// player, so there the code goes through a text field of the page instead: "Share code" shows the
// code in the field, chosen, for the player to copy; "Import" opens an empty field to paste a code
// into, and its own Import button hands the code to the game. On the desktop the clipboard serves
// and none of this is used.
#include <optional>
#include <string>

namespace rs::editor::codefield {

/// The game runs in a page, where the text field takes the clipboard's place.
bool InPage();
/// Shows a level's code in the page's field for the player to copy.
void Show(const std::string& code);
/// Opens the page's field, empty, for the player to paste a code into.
void Ask();
/// The code the player handed over from the field since the last call, once.
std::optional<std::string> TakePasted();

} // namespace rs::editor::codefield
