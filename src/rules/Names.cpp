/*
 * Turns level numbers into "Level<N>" scene names and back again.
 */
#include "rules/Names.h"

#include "engine/core/World.h"

#include <charconv>

namespace rs {

std::optional<int> LevelNumberFromScene(std::string_view name) {
    if (name.size() <= 5 || name.substr(0, 5) != "Level") return std::nullopt;
    std::string_view rest = name.substr(5);
    int n = 0;
    auto [p, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
    // The whole rest must be digits: "Level12b" stops at the b and gives nullopt, as does a number
    // too large for int.
    if (ec != std::errc() || p != rest.data() + rest.size()) return std::nullopt;
    return n;
}

std::string LevelSceneName(int n) {
    return "Level" + std::to_string(n);
}

int CurrentLevelNumber() {
    return LevelNumberFromScene(Scenes::ActiveName()).value_or(0);
}

} // namespace rs
