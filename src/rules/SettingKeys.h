#pragma once
// Settings the desktop game keeps beside the three switches, in the same preference store.
// Volumes are percentages (0 to 100, default 100); the window's shape is remembered as the
// player left it; a first-time hint is remembered once seen.
namespace rs::SettingKeys {

inline constexpr const char* MusicVolume = "MusicVolume";
inline constexpr const char* EffectsVolume = "EffectsVolume";
inline constexpr const char* WindowFullscreen = "WindowFullscreen";
inline constexpr const char* WindowWidth = "WindowWidth";
inline constexpr const char* WindowHeight = "WindowHeight";
/// 1 once the player has been shown how to tap a stick.
inline constexpr const char* StickHintSeen = "StickHintSeen";

} // namespace rs::SettingKeys
