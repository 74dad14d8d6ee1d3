// The solver: aimed pulls reach their target, and the search finds a stand-in level's solution,
// builds on the best first shot and shares the first shot out among workers.
#include "engine/sim/Solve.h"

#include "TinyLevel.h"
#include "engine/sim/Check.h"

#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include <algorithm>

namespace rs {
namespace {

using testing::Expect;
using testing::TinyLevels;
using testing::TinyLevelScene;

TEST(SimulationSolve, AimedPullsHitTheTarget) {
    const Vec2 g(0, -9.81f);
    const float k = 6.0f; // launch speed per unit of pull
    struct Case {
        Vec2 from, to;
    };
    const Case cases[] = {{{-6, -2}, {2, 3}}, {{-6, -2}, {-9, -1}}, {{0, 0}, {0, 2}}, {{0, 0}, {5, -3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.to.x) + "," + std::to_string(c.to.y));
        const auto pulls = AimPulls(c.from, c.to, g, k, {1.0f, 1.5f, 2.0f, 3.0f});
        ASSERT_FALSE(pulls.empty());
        for (Vec2 p : pulls) {
            const Vec2 v = -p * k;
            // Closest approach of the flight to the target, sampled finely.
            float best = 1e9f;
            for (float t = 0; t < 5; t += 0.0005f) {
                const Vec2 at = c.from + v * t + 0.5f * g * t * t;
                best = std::min(best, glm::length(at - c.to));
            }
            EXPECT_LT(best, 0.02f) << p.x << "," << p.y;
        }
    }
    // Too weak to reach: nothing to offer.
    EXPECT_TRUE(AimPulls({0, 0}, {100, 0}, g, k, {1.0f}).empty());
}

SolveSpec TinySpec(int maxShots) {
    SolveSpec s;
    s.scene = "Level5";
    s.maxShots = maxShots;
    s.releaseTimes = {0.5, 1.0};
    s.gridAngles = {0, 90, 180, 270};
    s.gridLengths = {150};
    s.settleSeconds = 1.0;
    return s;
}

TEST(SimulationSolve, FindsAOneShotSolutionAtTheRightTime) {
    auto make = TinyLevels({{"Level5", TinyLevelScene({{"earliestWin", 0.9}})}});
    SolveOutcome out = Solve(TinySpec(1), make);
    ASSERT_TRUE(out.found);
    ASSERT_EQ(out.shots.size(), 1u);
    EXPECT_DOUBLE_EQ(out.shots[0].t, 1.0);
    // Released 150 px (1.389 units) to the left of the bow at (-6, -2).
    EXPECT_NEAR(out.shots[0].point.x, -6.0 - 150.0 / 108.0, 1e-3);
    EXPECT_NEAR(out.shots[0].point.y, -2.0, 1e-3);
    EXPECT_EQ(out.result.score, 300);
    // The found shots, written as a timeline, pass the level check.
    EXPECT_EQ(CheckLevel(Expect(5, 300, 1), TimelineOf(out.shots), make), std::vector<std::string>{});
}

TEST(SimulationSolve, BuildsOnTheMostPromisingFirstShot) {
    auto make = TinyLevels({{"Level5", TinyLevelScene({{"cutsNeeded", 1}})}});
    SolveOutcome one = Solve(TinySpec(1), make);
    EXPECT_FALSE(one.found);
    SolveOutcome two = Solve(TinySpec(2), make);
    ASSERT_TRUE(two.found);
    ASSERT_EQ(two.shots.size(), 2u);
    EXPECT_NEAR(two.shots[0].point.y, -2.0 + 150.0 / 108.0, 1e-3); // the cut first...
    EXPECT_NEAR(two.shots[1].point.x, -6.0 - 150.0 / 108.0, 1e-3); // ...then the winning shot
    EXPECT_GT(two.shots[1].t, two.shots[0].t);
    EXPECT_EQ(two.result.result, "pass");
}

TEST(SimulationSolve, WorkersShareOutTheFirstShotWithoutOverlap) {
    auto make = TinyLevels({{"Level5", TinyLevelScene({})}});
    std::vector<std::vector<ShotPlan>> seen[2];
    int total = 0;
    for (int i = 0; i < 2; ++i) {
        SolveSpec s = TinySpec(1);
        s.worker = i;
        s.workers = 2;
        s.onCandidate = [&, i](const std::vector<ShotPlan>& plan, const SimResult&) {
            seen[i].push_back(plan);
        };
        total += Solve(s, make).candidatesTried;
    }
    SolveSpec all = TinySpec(1);
    int everything = 0;
    all.onCandidate = [&](const std::vector<ShotPlan>&, const SimResult&) { ++everything; };
    Solve(all, make);
    EXPECT_EQ(total, static_cast<int>(seen[0].size() + seen[1].size()));
    EXPECT_EQ(everything, 8); // 4 pulls at 2 release times
    EXPECT_EQ(total, everything);
    for (auto& a : seen[0])
        for (auto& b : seen[1])
            EXPECT_NE(a, b);
}

} // namespace
} // namespace rs
