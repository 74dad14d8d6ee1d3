#pragma once
// Where the boy stands; gunmen and bears hold one for their own ledge.
#include <array>
#include <span>

namespace rs {

enum class CurrentPostion {
    Top = 0,
    Ground = 1,
    MovingBoard = 2,
    Level1 = 3,
    Level2 = 4,
    Level3 = 5,
    Space = 6
};

inline std::span<const char* const> EnumNames(CurrentPostion) {
    static constexpr std::array<const char*, 7> names = {"Top",    "Ground", "MovingBoard", "Level1",
                                                         "Level2", "Level3", "Space"};
    return names;
}

} // namespace rs
