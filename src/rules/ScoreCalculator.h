#pragma once
// Score of a passed level from the arrows used and the level's scale, and stars from a score.
namespace rs {

struct ScoreCalculator {
    /// 100, 200 or 300. `attempts` is the number of arrows used in the passing attempt.
    static int GetLevelScore(int currentLevel, int attempts);
    /// 0 to 3 stars.
    static int GetStar(int score);
    /// The score on the scale whose best score allows `bestArrows` arrows (1, 2 or 3): the
    /// shipped levels' scales, and a player's level's, which its proof sets.
    static int ScoreOnScale(int bestArrows, int attempts);
    /// The fewest arrows that still earn 300 on this level's scale (1, 2 or 3).
    static int BestScoreArrows(int level);
};

} // namespace rs
