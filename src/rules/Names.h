#pragma once
// The names shared between code and scene content: scenes, preference keys, tags, animation
// parameters and child objects looked up by name. All compared exactly.
#include <optional>
#include <string>
#include <string_view>

namespace rs {

namespace SceneNames {
inline constexpr const char* MainMenu = "MainMenu";
inline constexpr const char* LoadingScreenLevelMap = "LoadingScreenLevelMap";
inline constexpr const char* LevelMap = "LevelMap";
/// Between the last level of a chapter and the first of the next.
inline constexpr const char* ChapterComplete = "ChapterComplete";
} // namespace SceneNames

namespace PrefKeys {
inline constexpr const char* CurrentLevel = "currentLevel";
inline std::string ScoreLevel(int n) {
    return "Score_Level" + std::to_string(n);
}
inline std::string ScoreLevelTemp(int n) {
    return "Score_Level_Temp" + std::to_string(n);
}
inline std::string LevelOpen(int n) {
    return "Level" + std::to_string(n);
}
/// A player's own level keeps its progress under keys of its own, which no key of the shipped
/// levels can be: its best score, and the score of its latest pass.
inline std::string MyLevelScore(std::string_view id) {
    return "MyLevelScore_" + std::string(id);
}
inline std::string MyLevelScoreTemp(std::string_view id) {
    return "MyLevelScoreTemp_" + std::string(id);
}
} // namespace PrefKeys

/// A player's own level plays as the scene "my/<id>": never "Level<N>", so it never stands in
/// for one of the shipped levels.
inline constexpr std::string_view kMyLevelScenePrefix = "my/";
inline bool IsMyLevelScene(std::string_view scene) {
    return scene.size() > kMyLevelScenePrefix.size() &&
           scene.substr(0, kMyLevelScenePrefix.size()) == kMyLevelScenePrefix;
}
/// The id of a player's level scene ("my/<id>"); empty for any other scene.
inline std::string_view MyLevelIdOf(std::string_view scene) {
    return IsMyLevelScene(scene) ? scene.substr(kMyLevelScenePrefix.size()) : std::string_view();
}

namespace Tags {
inline constexpr const char* Arrow = "Arrow";
inline constexpr const char* Bear = "Bear";
inline constexpr const char* Bow = "Bow";
inline constexpr const char* Bullet = "Bullet";
inline constexpr const char* Circle = "Circle";
inline constexpr const char* EndPointCollider = "EndPointCollider";
inline constexpr const char* Enemy = "Enemy";
inline constexpr const char* GameEnd = "GameEnd";
inline constexpr const char* Level1 = "Level1";
inline constexpr const char* Level2 = "Level2";
inline constexpr const char* Level3 = "Level3";
inline constexpr const char* Level1RightToLeft = "Level1RightToLeft";
inline constexpr const char* Level2RightToLeft = "Level2RightToLeft";
inline constexpr const char* Level3RightToLeft = "Level3RightToLeft";
inline constexpr const char* Link = "Link";
inline constexpr const char* MovingBoard = "MovingBoard";
inline constexpr const char* MovingBoardLevel1 = "MovingBoardLevel1";
inline constexpr const char* MovingBoardLevel2 = "MovingBoardLevel2";
inline constexpr const char* MovingBoardLevel3 = "MovingBoardLevel3";
inline constexpr const char* Player = "Player";
inline constexpr const char* Saw = "Saw";
inline constexpr const char* Spring = "Spring";
inline constexpr const char* Spring1 = "Spring1";
inline constexpr const char* TriangleBarrier = "TriangleBarrier";
inline constexpr const char* Ground = "ground";
inline constexpr const char* Stick = "stick";
} // namespace Tags

namespace AnimParams {
inline constexpr const char* Speed = "speed";
inline constexpr const char* IsIdle = "isIdle";
inline constexpr const char* IsJump = "isJump";
inline constexpr const char* IsDead = "isDead";
inline constexpr const char* IsShoot = "isShoot";
inline constexpr const char* IsAttack = "isAttack";
inline constexpr const char* IsSmallSpring = "isSmallSpring";
inline constexpr const char* StopRotate = "stopRotate";
} // namespace AnimParams

namespace ChildNames {
inline constexpr const char* CherryRight = "cherry_right_select";
inline constexpr const char* CherryCenter = "cherry_center_select";
inline constexpr const char* CherryLeft = "cherry_left_select";
inline constexpr const char* BackgroundSoundButton = "background_sound_button";
inline constexpr const char* BackgroundSoundCheck = "background_sound_check";
inline constexpr const char* SoundButton = "sound_button";
inline constexpr const char* SoundCheck = "sound_check";
inline constexpr const char* AlarmButton = "alarm_button";
inline constexpr const char* AlarmCheck = "alarm_check";
} // namespace ChildNames

/// The running level's number: the scene name without its first five characters, as a
/// decimal integer. Only meaningful in a level scene ("Level<N>"); nullopt for a name that does
/// not start with "Level" (a player's "my/ab123" must not read as level 123) or whose rest is
/// no number.
std::optional<int> LevelNumberFromScene(std::string_view sceneName);
/// "Level" followed by n in decimal, no leading zeros.
std::string LevelSceneName(int n);
/// The active scene's level number; 0 when the active scene is no level.
int CurrentLevelNumber();

} // namespace rs
