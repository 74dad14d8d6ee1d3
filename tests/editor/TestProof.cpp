// The editor's proof of a level: its layout problems after every edit, and the search for shots
// that pass it, on a worker thread and in the page's slices, with its rating and what is stored
// in the level once it is proven.
#include "editor/Proof.h"

#include "engine/core/Content.h"
#include "engine/core/ContentDir.h"
#include "engine/core/World.h"
#include "engine/services/PreferenceStore.h"
#include "engine/sim/Check.h"
#include "engine/sim/Run.h"
#include "rules/Names.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

namespace rs::editor {
namespace {

using State = ProofResult::State;
using Clock = SimulationRun::Clock;

/// A shipped level as the editor starts from a copy of it: its layout, without its solution.
Json CopyOf(int n) {
    const auto file = ContentDir() / "levels" / ("Level" + std::to_string(n) + ".json");
    Json level = ReadContentJson(ContentDir(), file, file.string());
    level.erase("solution");
    level["meta"].erase("arrows");
    return level;
}

Json& Piece(Json& level, const std::string& name) {
    for (Json& o : level["objects"])
        if (o.value("name", "") == name) return o;
    throw std::runtime_error("no piece " + name);
}

/// Polls `prover` until its search and rating are over (or the deadline that only turns a hang
/// into a failure).
const ProofResult& Finish(Prover& prover) {
    rs::testing::WaitFor(
        [&] {
            prover.Poll();
            const ProofResult& r = prover.Result();
            if (r.state == State::Found) return r.difficulty.has_value();
            if (r.state == State::Searching) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return r.state != State::Searching;
        },
        std::chrono::minutes(5));
    return prover.Result();
}

Prover::Options Sliced() {
    Prover::Options o;
    o.sliced = true;
    return o;
}

TEST(Proof, LevelOnesLayoutProvesWithOneArrowRatedOnTheLevelsScaleAndItsStoredProofPassesTheCheck) {
    prefs::OpenInMemory();
    prefs::SetInt("Level1", 7); // the player's progress, which proving must leave alone
    Json level = CopyOf(1);
    Prover prover;
    prover.Start(level);
    EXPECT_EQ(prover.Result().state, State::Searching);
    const ProofResult& r = Finish(prover);
    ASSERT_EQ(r.state, State::Found) << r.summary;
    EXPECT_EQ(r.arrows, 1);
    ASSERT_EQ(r.shots.size(), 1u);
    EXPECT_EQ(r.searched, 1.0);
    // docs/levels-difficulty.tsv rates Level 1 at 0.092 (a share of 0.81) with 200 draws; these
    // draws are seeded otherwise, so only the sampling noise may part them.
    ASSERT_TRUE(r.difficulty);
    EXPECT_NEAR(*r.difficulty, 0.092, 0.05);
    EXPECT_NE(r.summary.find("1 arrow"), std::string::npos) << r.summary;
    EXPECT_EQ(prefs::GetInt("Level1", 0), 7);

    StoreProof(level, r);
    EXPECT_EQ(level["meta"]["arrows"], 1);
    ASSERT_EQ(level["solution"]["events"].size(), 1u);
    // The stored solution, read back as every level's is, passes the level check.
    const auto solution = InputTimeline::Parse(level["solution"], "the stored proof");
    LevelExpectation expect;
    expect.scene = "my/stored";
    expect.maxShots = 1;
    expect.score = 300;
    const auto failures = CheckLevel(expect, solution, [level] {
        auto w = MakeContentWorld();
        w->scenes().AddScene("my/stored", level);
        return w;
    });
    EXPECT_TRUE(failures.empty()) << failures.front();
}

TEST(Proof, ACopyOfLevelNinetyNeedsMoreThanOneArrow) {
    // Its scale is three arrows; the search tries one, then two, then three, and stops at the
    // fewest that pass (two today: one flight cuts the second saw's rope and the boy's).
    Json level = CopyOf(90);
    Prover prover;
    prover.Start(level);
    const ProofResult& r = Finish(prover);
    ASSERT_EQ(r.state, State::Found) << r.summary;
    EXPECT_GE(r.arrows, 2);
    EXPECT_LE(r.arrows, 3);
    EXPECT_EQ(r.shots.size(), static_cast<std::size_t>(r.arrows));
    StoreProof(level, r);
    EXPECT_EQ(level["meta"]["arrows"], r.arrows);
    EXPECT_EQ(level["solution"]["events"].size(), r.shots.size());
}

TEST(Proof, ALevelNoShotPassesSaysHowFarTheBestTryCame) {
    // The goal up in the sky: cutting the rope drops the boy, who walks under it and never
    // reaches it.
    Json level = CopyOf(1);
    Piece(level, "Goal")["position"] = {7.8, 3.5};
    Prover prover;
    prover.Start(level);
    const ProofResult& r = Finish(prover);
    ASSERT_EQ(r.state, State::NotFound) << r.summary;
    EXPECT_TRUE(r.shots.empty());
    EXPECT_EQ(r.searched, 1.0);
    EXPECT_NE(r.summary.find("cut 1 rope"), std::string::npos) << r.summary;
    EXPECT_NE(r.summary.find("of the goal"), std::string::npos) << r.summary;
}

TEST(Proof, ABrokenLevelIsInvalidWithTheLoadersLine) {
    struct Case {
        const char* what;
        Json level;
        const char* says;
    };
    Json unknown = CopyOf(1);
    Piece(unknown, "Goal")["template"] = "templates/no_such_piece";
    Json badField = CopyOf(1);
    Piece(badField, "Rope")["components"][0]["links"] = "many";
    const std::vector<Case> cases = {
        {"a piece of no template", unknown, "templates/no_such_piece"},
        {"a field of the wrong kind", badField, "links"},
        {"not a level at all", Json::array(), ""},
    };
    for (const Case& c : cases) {
        for (bool sliced : {false, true}) {
            Prover::Options o;
            o.sliced = sliced;
            Prover prover(o);
            prover.Start(c.level);
            const ProofResult& r = Finish(prover);
            EXPECT_EQ(r.state, State::Invalid) << c.what << ": " << r.summary;
            EXPECT_FALSE(r.summary.empty()) << c.what;
            EXPECT_NE(r.summary.find(c.says), std::string::npos) << c.what << ": " << r.summary;
            // Nothing invalid is ever layout-clean.
            EXPECT_FALSE(LayoutProblems(c.level).empty()) << c.what;
        }
    }
}

TEST(Proof, CancellingAndStartingAgainMidSearchGivesTheNewLevelsProof) {
    Json sealed = CopyOf(1);
    Piece(sealed, "Goal")["position"] = {7.8, 3.5};
    for (bool sliced : {false, true}) {
        Prover::Options o;
        o.sliced = sliced;
        Prover prover(o);
        prover.Start(sealed);
        for (int i = 0; i < 5; ++i)
            prover.Poll();
        prover.Cancel();
        EXPECT_EQ(prover.Result().state, State::Idle);
        for (int i = 0; i < 5; ++i)
            prover.Poll();
        EXPECT_EQ(prover.Result().state, State::Idle) << "a cancelled search reported on";

        // Started again on the sealed level, then on Level 1 before the first is done: only the
        // last level's proof is reported.
        prover.Start(sealed);
        prover.Poll();
        prover.Start(CopyOf(1));
        const ProofResult& r = Finish(prover);
        ASSERT_EQ(r.state, State::Found) << (sliced ? "sliced: " : "thread: ") << r.summary;
        EXPECT_EQ(r.arrows, 1);
    }
}

TEST(Proof, ThePagesSlicesFindWhatTheWorkerThreadFinds) {
    Prover threaded;
    threaded.Start(CopyOf(1));
    Prover sliced(Sliced());
    sliced.Start(CopyOf(1));
    const ProofResult& t = Finish(threaded);
    const ProofResult& s = Finish(sliced);
    ASSERT_EQ(s.state, State::Found) << s.summary;
    EXPECT_EQ(s.state, t.state);
    EXPECT_EQ(s.shots, t.shots);
    EXPECT_EQ(s.arrows, t.arrows);
    EXPECT_EQ(s.difficulty, t.difficulty);
    EXPECT_EQ(s.summary, t.summary);
}

TEST(Proof, TestPlayBetweenThePagesSlicesPlaysAsItWouldAlone) {
    // In the page the proof's worlds play between the frames of the editor's test play, on the
    // same thread: neither may see the other's world, bow, boy or store.
    const auto file = ContentDir() / "levels" / "Level1.json";
    const Json shipped = ReadContentJson(ContentDir(), file, file.string());
    auto play = MakeContentWorld();
    SimOptions o;
    o.scene = "Level1";
    o.seconds = 12.0;
    o.stopAfterOutcome = 0.0;
    SimulationRun run(*play, o, InputTimeline::Parse(shipped["solution"], "Level 1's solution"));
    Prover prover(Sliced());
    prover.Start(CopyOf(1));
    int polls = 0;
    while (!run.Advance(Clock::time_point::min())) {
        prover.Poll(1.0);
        ++polls;
        ASSERT_EQ(World::Current(), play.get()) << "after poll " << polls;
    }
    EXPECT_EQ(run.Result().result, "pass");
    EXPECT_EQ(run.Result().score, 300);
    EXPECT_EQ(run.Result().shots, 1);
    EXPECT_EQ(prefs::GetInt(PrefKeys::ScoreLevel(1), 0), 300) << "the test play's pass was saved elsewhere";
    const ProofResult& r = Finish(prover);
    ASSERT_EQ(r.state, State::Found) << r.summary;
    EXPECT_EQ(r.arrows, 1);
}

TEST(Proof, LayoutProblemsNameWhatAPlayerWouldMeet) {
    auto move = [](const char* piece, Json at) {
        return [piece, at](Json& level) { Piece(level, piece)["position"] = at; };
    };
    // A boy standing on the ground has his origin 1.24 above its top (y = -4); Level 1 hangs
    // him on a rope, which these cases take away where he stands.
    auto standAt = [](Json at) {
        return [at](Json& level) {
            Piece(level, "Boy")["position"] = at;
            auto& objects = level["objects"];
            objects.erase(std::find_if(objects.begin(), objects.end(),
                                       [](const Json& o) { return o.value("name", "") == "Rope"; }));
        };
    };
    auto ledgeThroughHim = [standAt](Json& level) {
        standAt({1.5, -2.76})(level);
        level["objects"].push_back(
            {{"template", "templates/terrain/ledge_level1"}, {"name", "Ledge"}, {"position", {1.5, -3.6}}});
    };
    struct Case {
        const char* what;
        std::function<void(Json&)> edit;
        const char* piece;   // the piece named; null for a clean layout
        const char* problem; // how its problem starts
        const char* says;    // and what else it says
    };
    const std::vector<Case> cases = {
        {"level 1 as it is", [](Json&) {}, nullptr, nullptr, nullptr},
        {"the boy standing on the ground", standAt({1.5, -2.76}), nullptr, nullptr, nullptr},
        {"the boy's feet 0.1 in the ground", standAt({1.5, -2.86}), "Boy",
         "the boy starts 0.10 inside Ground", ""},
        {"a ledge through the boy", ledgeThroughHim, "Boy", "the boy starts ", "inside Ledge"},
        {"the goal off the right edge", move("Goal", {10.5, -3.2}), "Goal", "Goal is 100% out of view", ""},
        {"the goal half off the right edge", move("Goal", {9.55, -3.2}), "Goal", "Goal is ", "out of view"},
        {"the hook under the caption", move("Rope", {0.0, 4.2}), "Rope", "Rope's hook is ", "hidden under"},
    };
    for (const Case& c : cases) {
        Json level = CopyOf(1);
        c.edit(level);
        const auto problems = LayoutProblems(level);
        if (!c.piece) {
            EXPECT_TRUE(problems.empty())
                << c.what << ": " << problems.front().object << ": " << problems.front().text;
            continue;
        }
        ASSERT_EQ(problems.size(), 1u) << c.what << ": " << (problems.empty() ? "" : problems.front().text);
        EXPECT_EQ(problems[0].object, c.piece) << c.what;
        EXPECT_EQ(problems[0].text.rfind(c.problem, 0), 0u) << c.what << ": " << problems[0].text;
        EXPECT_NE(problems[0].text.find(c.says), std::string::npos) << c.what << ": " << problems[0].text;
    }
}

} // namespace
} // namespace rs::editor
