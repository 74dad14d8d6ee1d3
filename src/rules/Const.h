#pragma once
// Game-wide values, set once and never changed.
#include <array>

namespace rs {

struct Const {
    static constexpr int MaxLevel = 280;
    static constexpr int MaxShootCount = 5;
    static constexpr const char* BackGroundMusicKey = "BackGroundMusicON";
    static constexpr const char* SoundKey = "SoundON";
    static constexpr const char* AlarmKey = "AlarmON";
    /// Levels scored on the two-arrow scale (order has no meaning; only membership is asked).
    static constexpr std::array<int, 65> Arrow2Levels = {
        223, 224, 225, 226, 227, 228, 229, 230, 231, 234, 235, 236, 237, 238, 239, 240, 241,
        242, 198, 202, 203, 204, 205, 206, 207, 208, 209, 210, 211, 213, 214, 217, 218, 219,
        220, 222, 4,   181, 23,  24,  25,  57,  62,  63,  111, 112, 110, 151, 179, 180, 52,
        70,  192, 193, 243, 244, 10,  268, 269, 270, 271, 272, 273, 274, 275};
    /// Levels scored on the three-arrow scale; consulted before Arrow2Levels.
    static constexpr std::array<int, 7> Arrow3Levels = {90, 212, 232, 233, 238, 239, 245};

    static bool InArrow2Levels(int level);
    static bool InArrow3Levels(int level);
};

} // namespace rs
