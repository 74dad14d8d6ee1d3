#pragma once
// A stand-in level for the tests of the level check and the solver: a scene whose one behaviour
// (TinyLevel) turns each release into an arrow that, by the direction of its pull, cuts a rope,
// wins or kills the boy, and saves progress on a pass as the game does.
#include "engine/core/Content.h"
#include "engine/sim/Check.h"
#include "engine/sim/Timeline.h"

#include <map>
#include <string>

namespace rs::testing {

/// A level scene: a camera, a bow at (-6, -2) and a TinyLevel with `fields` (cutsNeeded,
/// passIdle, saveProgress, currentLevelOffset, earliestWin).
Json TinyLevelScene(const Json& fields);

/// Worlds that hold `scenes` (name -> scene) and nothing else.
WorldFactory TinyLevels(const std::map<std::string, Json>& scenes);

/// What a pass of TinyLevel `n` with `best` in at most `shots` arrows saves; 3 s idle.
LevelExpectation Expect(int n, int best, int shots);

/// A timeline of `events` (a JSON array).
InputTimeline Shots(const std::string& events);

} // namespace rs::testing
