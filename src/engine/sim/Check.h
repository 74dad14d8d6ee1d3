#pragma once
// The level check: a level must not pass idle, and its recorded solution must pass it with the
// expected score, arrows and saved values. It stands on simulation runs; the world knows
// nothing of it.
#include "engine/sim/Run.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace rs {

class World;

/// What a level's solution must achieve. The game's rules fill it in (the app knows the score
/// scales; the engine does not).
struct LevelExpectation {
    std::string scene;
    int score = 300;
    /// Arrows the solution may use at most.
    int maxShots = 1;
    /// Preference values that a fresh store must hold after the pass.
    std::map<std::string, int> prefs;
    double idleSeconds = 30.0;
};

/// Runs the level idle for `idleSeconds` (it must not pass) and with `solution` (it must pass
/// with the expected score, shots and saved values, from a fresh memory-only store). Each run
/// gets its own World. Returns one message per failure, each starting with the scene name;
/// empty when the level is sound.
std::vector<std::string> CheckLevel(const LevelExpectation& expect,
                                    const std::optional<InputTimeline>& solution,
                                    const WorldFactory& makeWorld = MakeContentWorld);

/// Every scene and template under the content folder: parsed, and every field of every
/// component decoded (only `onlyScene`'s when given). One message per problem.
std::vector<std::string> CheckContent(World& world, std::optional<std::string> onlyScene = std::nullopt);

} // namespace rs
