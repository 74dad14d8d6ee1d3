#pragma once
// The system's clipboard, for a text the player copies out of the game or pastes into it (a
// level's share code). The window's backend installs the real one; without it (simulation, tests)
// the game keeps its own, so copy and paste still meet.
#include <string>

namespace rs::clipboard {

using Setter = void (*)(const std::string& text);
using Getter = std::string (*)();
/// Installs the platform's clipboard; null for either goes back to the game's own.
void Install(Setter set, Getter get);
void Set(const std::string& text);
std::string Get();

} // namespace rs::clipboard
