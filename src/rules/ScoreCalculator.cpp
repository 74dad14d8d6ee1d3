#include "rules/ScoreCalculator.h"

#include "rules/Const.h"

namespace rs {

int ScoreCalculator::GetLevelScore(int currentLevel, int attempts) {
    return ScoreOnScale(BestScoreArrows(currentLevel), attempts);
}

int ScoreCalculator::ScoreOnScale(int bestArrows, int attempts) {
    if (bestArrows >= 3) return attempts <= 3 ? 300 : attempts == 4 ? 200 : 100;
    if (bestArrows == 2) return attempts <= 2 ? 300 : attempts == 3 ? 200 : 100;
    // A pass without any arrow used scores the lowest on this scale, not the best.
    return attempts == 1 ? 300 : attempts == 2 ? 200 : 100;
}

int ScoreCalculator::GetStar(int score) {
    if (score >= 300) return 3;
    if (score >= 200) return 2;
    if (score > 0) return 1;
    return 0;
}

int ScoreCalculator::BestScoreArrows(int level) {
    if (Const::InArrow3Levels(level)) return 3;
    if (Const::InArrow2Levels(level)) return 2;
    return 1;
}

} // namespace rs
