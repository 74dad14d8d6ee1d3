#pragma once
// Which way a figure faces; turning between them is a 180 degree turn about its own y axis.
#include <array>
#include <span>

namespace rs {

enum class FacingDirection { Right = 0, Left = 1 };

inline std::span<const char* const> EnumNames(FacingDirection) {
    static constexpr std::array<const char*, 2> names = {"Right", "Left"};
    return names;
}

} // namespace rs
