// The level checks of `ropeshot check` on small levels built here from the game's own templates:
// a level a thoughtless player passes is filler, a knife-edge solution fails the robust check, a
// boy inside the ground or a hook under the caption fails the layout check, a thoughtless player
// passes a level any cut wins, and two layouts that are the same pieces moved a little are
// near-copies.
#include "app/LevelChecks.h"

#include "engine/core/Content.h"
#include "engine/core/World.h"
#include "engine/sim/Run.h"
#include "engine/sim/Timeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace rs {
namespace {

using namespace app::levels;

/// Level 1's layout: the bow, the ground, the boy on one rope, the goal at the right. `extra`
/// objects are added and `boy` replaces the boy's position.
Json FixtureLevel(Json extra = Json::array(), Vec2 boy = {-1.1f, 1.854f}, Vec2 hook = {-1.1f, 3.4f}) {
    Json objects = {
        {{"template", "templates/level/bow"}, {"name", "BowRig"}, {"position", {-7.0, -3.0}}},
        {{"template", "templates/terrain/ground"}, {"name", "Ground"}},
        {{"template", "templates/boy"}, {"id", "boy"}, {"name", "Boy"}, {"position", {boy.x, boy.y}}},
        {{"template", "templates/goal"}, {"name", "Goal"}, {"position", {6.8, -3.2}}},
    };
    // A hook at y 100 or higher means no rope at all, which is how the layout test gets a boy
    // standing free (it passes 1000). The default hook at 3.4 holds the boy 1.546 lower, at 1.854,
    // so a caller that moves one should move the other by the same amount.
    if (hook.y < 100.0f)
        objects.push_back(
            {{"template", "templates/rope"},
             {"name", "Rope"},
             {"id", "Rope"},
             {"position", {hook.x, hook.y}},
             {"components", {{{"type", "Rope"}, {"boy", "@boy"}, {"links", 6}, {"RopeDistance", 1.6923}}}}});
    for (auto& o : extra)
        objects.push_back(o);
    return {{"include", {"templates/level/base", "templates/level/ui"}}, {"objects", objects}};
}

/// Facts of the fixture as "Level1": one arrow, 300 for the best score.
LevelFacts Facts(std::optional<Vec2> shot = std::nullopt) {
    LevelFacts f;
    f.number = 1;
    // This is the name WorldWith registers the level under and the prefix the tests look for in
    // failure lines, so the three must change together.
    f.scene = "Level1";
    f.arrows = 1;
    f.bestScore = 300;
    // Without a shot, `solution` keeps its default. With one, the timeline holds a single shot at
    // t = 1.0, released at the given point.
    if (shot)
        f.solution =
            InputTimeline::Parse({{"events", {{{"t", 1.0}, {"shot", {shot->x, shot->y}}}}}}, "fixture");
    return f;
}

WorldFactory WorldWith(const Json& level) {
    // The level is captured by copy, so the factory stays valid after the temporary that
    // FixtureLevel returned is gone. Each call builds a new world, so runs do not share one.
    return [level] {
        auto w = MakeContentWorld();
        w->scenes().AddScene("Level1", level);
        return w;
    };
}

TEST(LevelChecks, FillerIsALevelThatShootingEveryRopeAtOncePasses) {
    struct Case {
        const char* what;
        Json extra;
        bool filler;
    };
    // The strip is placed at x = -1.1, the boy's own x, so dropping straight down from the cut
    // rope brings him onto it.
    const Json spikesUnderHim = {{{"template", "templates/spikes"},
                                  {"name", "Spikes"},
                                  {"position", {-1.1, -3.75}},
                                  {"scale", {1.6, 1, 1}}}};
    const std::vector<Case> cases = {
        {"the rope cut at once drops him on the road to the goal", Json::array(), true},
        {"the same cut drops him on spikes", spikesUnderHim, false},
    };
    for (const Case& c : cases) {
        const auto failures = CheckFiller(Facts(), WorldWith(FixtureLevel(c.extra)));
        EXPECT_EQ(failures.size(), c.filler ? 1u : 0u) << c.what;
        if (c.filler && !failures.empty()) {
            // rfind with position 0 can match only at the very start, so comparing with 0 means
            // "begins with", and the rest of the line is left free. The 300 equals the best score
            // set in Facts.
            EXPECT_EQ(failures[0].rfind("Level1: filler: passes with 300 by shooting its rope", 0), 0u)
                << failures[0];
        }
    }
}

TEST(LevelChecks, ChapterOpenersAreExemptFromTheFillerCheck) {
    auto facts = [](int chapter, bool opener) {
        LevelFacts f;
        f.chapter = chapter;
        f.opener = opener;
        return f;
    };
    struct Case {
        const char* what;
        LevelFacts level;
        std::optional<LevelFacts> previous;
        bool opens;
    };
    // The answer is yes with no level before, with a chapter other than the previous one's, or
    // with the opener mark, which wins even inside a chapter (2 after 2). Chapter 0 stands for
    // none written: 0 after 0 is no change and opens nothing.
    const std::vector<Case> cases = {
        {"the first level", facts(1, false), std::nullopt, true},
        {"same chapter as the level before", facts(2, false), facts(2, false), false},
        {"a new chapter", facts(3, false), facts(2, false), true},
        {"marked as an opener", facts(2, true), facts(2, false), true},
        {"no chapters written at all", facts(0, false), facts(0, false), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OpensChapter(c.level, c.previous), c.opens) << c.what;
}

TEST(LevelChecks, ASolutionMustSurviveASloppyHand) {
    // Points a 17 units/s flat shot is released at to cross the rope at three heights.
    struct Case {
        const char* what;
        Vec2 shot;
        bool robust;
    };
    // The three points lie at one distance from the bow at (-7, -3), about 2.267, so the pull is
    // equally long and just its angle changes. The first pull is (-1.457, -1.736), about 50
    // degrees below level; the second is steeper, about 53.5, and crosses higher; the third is
    // flatter, about 46.7, and crosses lower.
    const std::vector<Case> cases = {
        {"through the middle of the rope", {-8.4572f, -4.7362f}, true},
        {"a hair under the hook: a little low and it flies over", {-8.3488f, -4.8217f}, false},
        {"just over his head: a little high and it hits him", {-8.5553f, -4.6489f}, false},
    };
    for (const Case& c : cases) {
        const LevelFacts f = Facts(c.shot);
        const auto failures = CheckRobust(f, WorldWith(FixtureLevel()));
        if (c.robust) {
            EXPECT_TRUE(failures.empty()) << c.what << ": " << (failures.empty() ? "" : failures[0]);
        } else {
            ASSERT_EQ(failures.size(), 1u) << c.what;
            EXPECT_EQ(failures[0].rfind("Level1: robust: ", 0), 0u) << failures[0];
            EXPECT_NE(failures[0].find("aimed 0.1"), std::string::npos) << failures[0];
        }
    }
}

TEST(LevelChecks, TheHandMovesTapsAsWellAsShots) {
    // A shot, then a tap on empty sky: the tap's press and release move together, by every
    // frame up to the hand's reach either way, and only the shot's pull point moves in space.
    const InputTimeline solution =
        InputTimeline::Parse({{"events",
                               {{{"t", 1.0}, {"shot", {-8.4572, -4.7362}}},
                                {{"t", 1.5}, {"pointer", "down"}, {"pos", {1500, 900}}},
                                {{"t", 1.6}, {"pointer", "up"}, {"pos", {1500, 900}}}}}},
                             "fixture");
    // Releases groups event indices by hand movement: the shot stands by itself, {0}, while the
    // tap's down and up form one group, {1, 2}. Shifting them as a group keeps the tap's length of
    // 0.1 s.
    const auto releases = Releases(solution);
    ASSERT_EQ(releases.size(), 2u);
    EXPECT_EQ(releases[0], std::vector<std::size_t>({0}));
    EXPECT_EQ(releases[1], std::vector<std::size_t>({1, 2}));

    LevelFacts f = Facts();
    f.solution = solution;
    Rows rows;
    const auto failures = CheckRobust(f, WorldWith(FixtureLevel()), Hand{2, 0.1f}, &rows);
    EXPECT_TRUE(failures.empty()) << (failures.empty() ? "" : failures[0]);
    std::set<int> tapFrames;
    for (const auto& r : rows) {
        // The columns read here are the tag (0), the index of the release that was moved (2), its
        // shift in frames (3) and its shift in space (4 and 5); the last serves as message text.
        // The size has to be asserted before they are indexed.
        ASSERT_EQ(r.size(), 7u);
        EXPECT_EQ(r[0], "variant");
        if (r[2] == "1") {
            tapFrames.insert(std::stoi(r[3]));
            EXPECT_EQ(r[4] + "," + r[5], "0,0") << r[6];
        }
    }
    // Zero is not among them: a tap does not move in space, so a shift of 0 frames would be the
    // solution itself again. The set drops repeats, so how often a shift was tried is not tested.
    EXPECT_EQ(tapFrames, std::set<int>({-2, -1, 1, 2}));
}

TEST(LevelChecks, AThoughtlessPlayerPassesALevelWhereAnyCutWins) {
    const Json spikesUnderHim = {{{"template", "templates/spikes"},
                                  {"name", "Spikes"},
                                  {"position", {-1.1, -3.75}},
                                  {"scale", {1.6, 1, 1}}}};
    struct Case {
        const char* what;
        Json extra;
        bool opener;
        bool fails;
        bool nonePass;
    };
    // The first two cases play the same level and differ in the opener flag, which turns off the
    // failure but not the measuring: both must still report more than one pass. With the spikes no
    // try passes, and there is nothing to report as a failure.
    const std::vector<Case> cases = {
        {"wherever his rope is cut he walks to the goal", Json::array(), false, true, false},
        {"the same level opening its chapter is only measured", Json::array(), true, false, false},
        {"wherever it is cut he falls on spikes", spikesUnderHim, false, false, true},
    };
    for (const Case& c : cases) {
        Rows rows;
        const auto failures =
            CheckThoughtless(Facts(), c.opener, 12, 3, WorldWith(FixtureLevel(c.extra)), &rows);
        EXPECT_EQ(failures.size(), c.fails ? 1u : 0u) << c.what;
        if (c.fails && !failures.empty()) {
            EXPECT_EQ(failures[0].rfind("Level1: thoughtless: ", 0), 0u) << failures[0];
        }
        // One row comes back whether the check fails or not: the tag "share", a field not tested
        // here, the number of tries (the 12 passed in) and the number that passed.
        ASSERT_EQ(rows.size(), 1u) << c.what;
        ASSERT_EQ(rows[0].size(), 4u);
        EXPECT_EQ(rows[0][0], "share");
        EXPECT_EQ(rows[0][2], "12");
        if (c.nonePass) {
            EXPECT_EQ(rows[0][3], "0") << c.what;
        } else {
            EXPECT_GT(std::stoi(rows[0][3]), 1) << c.what;
        }
    }
}

TEST(LevelChecks, LayoutFaultsAPlayerWouldMeet) {
    struct Case {
        const char* what;
        Vec2 boy, hook;
        const char* failure; // start of the one failure line, or null for none
    };
    // A boy standing on the ground has his origin 1.24 above its top (y = -4).
    constexpr float kNoRope = 1000.0f;
    // The boy's origin minus 1.24 gives his feet: -2.76 puts them at -4.00, just on the ground's
    // top, and -2.86 at -4.10, which is 0.1 inside. In the caption case boy and hook keep level
    // 1's offset (4.2 - 2.654 = 1.546), so the rope still fits and the hook's place alone is
    // tested.
    const std::vector<Case> cases = {
        {"level 1 as it is", {-1.1f, 1.854f}, {-1.1f, 3.4f}, nullptr},
        {"standing on the ground", {-1.1f, -2.76f}, {0, kNoRope}, nullptr},
        {"feet 0.1 in the ground",
         {-1.1f, -2.86f},
         {0, kNoRope},
         "Level1: layout: the boy starts 0.1 inside"},
        {"the hook under the caption", {0.0f, 2.654f}, {0.0f, 4.2f}, "Level1: layout: Rope's hook is "},
        {"the boy off the right edge", {9.6f, -2.76f}, {0, kNoRope}, "Level1: layout: Boy is "},
    };
    for (const Case& c : cases) {
        const auto failures = CheckLayout(Facts(), WorldWith(FixtureLevel(Json::array(), c.boy, c.hook)));
        if (!c.failure) {
            EXPECT_TRUE(failures.empty()) << c.what << ": " << (failures.empty() ? "" : failures[0]);
            continue;
        }
        ASSERT_FALSE(failures.empty()) << c.what;
        EXPECT_EQ(failures[0].rfind(c.failure, 0), 0u) << c.what << ": " << failures[0];
    }
}

TEST(LevelChecks, ThePassedDialogsAboutLineMustStayReadable) {
    struct Case {
        const char* what;
        std::string about;
        bool fails;
    };
    // The pieces join into one string of 173 characters, while the longest line expected to pass
    // has 126, so the limit for text like this falls somewhere between.
    const std::string longest = "two ropes in a V: one arrow just above his head cuts both; he lands on a "
                                "right-to-left ledge and walks back left; leave the saw over his way alone: "
                                "cut, it lands in his path";
    const std::vector<Case> cases = {
        {"a short line keeps the plate's size", "cut the rope; he walks on to the goal", false},
        {"a line of three lessons still reads",
         "two ropes in a V: one arrow just above his head cuts both; "
         "he walks back left along a ledge; leave the saw over his path alone",
         false},
        {"a line as long as the longest of the old set shrinks too far", longest, true},
        {"a line of three hundred letters", std::string(300, 'm'), true},
    };
    for (const Case& c : cases) {
        LevelFacts f = Facts();
        f.about = c.about;
        const int px = AboutLinePixels(c.about);
        // The comparison is strict: a line set at exactly kAboutLeastPixels still counts as
        // readable.
        EXPECT_EQ(px < kAboutLeastPixels, c.fails) << c.what << ": " << px << " px";
        const auto failures = CheckLayout(f, WorldWith(FixtureLevel()));
        ASSERT_EQ(failures.size(), c.fails ? 1u : 0u) << c.what;
        if (c.fails) {
            EXPECT_EQ(failures[0].rfind("Level1: layout: the about line is set at ", 0), 0u) << failures[0];
        }
    }
}

TEST(LevelChecks, OneArrowMustNotDoWhatTheScaleAsksTwoFor) {
    const Json spikesUnderHim = {{{"template", "templates/spikes"},
                                  {"name", "Spikes"},
                                  {"position", {-1.1, -3.75}},
                                  {"scale", {1.6, 1, 1}}}};
    // A gunman walking the ground right of the boy, and a saw whose blade hangs low over his
    // beat (`links` long) or well clear of his head.
    auto gunmanUnderSaw = [&](int links) {
        // The spikes stay in, so cutting the boy's own rope does not pass the level and the
        // gunman's fate decides the case.
        Json extra = spikesUnderHim;
        // These two bare objects mark the ends of the beat, x = 1 and x = 4, and the gunman's
        // Enemy component refers to them by id. The saw hangs at x = 3, between them.
        extra.push_back({{"name", "GunmanFrom"}, {"id", "GunmanFrom"}, {"position", {1.0, -3.4}}});
        extra.push_back({{"name", "GunmanTo"}, {"id", "GunmanTo"}, {"position", {4.0, -3.4}}});
        extra.push_back({{"template", "templates/gunman"},
                         {"id", "Gunman"},
                         {"name", "Gunman"},
                         {"position", {1.0, -3.4}},
                         {"components",
                          {{{"type", "Enemy"},
                            {"Position1", "@GunmanFrom"},
                            {"Position2", "@GunmanTo"},
                            {"StartPosition", "@GunmanTo"},
                            {"MovingSpeed", 1.0},
                            {"EnemyCurrentPosition", "Ground"}}}}});
        // The hung piece sits 0.3 short of the links' full length; the fixture's own rope agrees,
        // 6 * 0.3077 - 0.3 = 1.546. With the hook at y = 0, nine links put the saw at -2.47, 0.93
        // above the gunman's origin at -3.4, and three links put it at -0.62, 2.78 above.
        const double drop = links * 0.3077 - 0.3;
        extra.push_back(
            {{"template", "templates/saw"}, {"id", "Saw"}, {"name", "Saw"}, {"position", {3.0, 0.0 - drop}}});
        extra.push_back(
            {{"template", "templates/rope"},
             {"name", "SawRope"},
             {"id", "SawRope"},
             {"position", {3.0, 0.0}},
             {"components",
              {{{"type", "Rope"}, {"boy", "@Saw"}, {"links", links}, {"RopeDistance", links * 0.3077}}}}});
        return extra;
    };
    // A stick standing across his way to the goal, and a solution that taps it away half a
    // second after its one shot.
    const Json stickOnHisWay = {
        {{"template", "templates/stick"}, {"name", "Stick"}, {"position", {3.0, -2.5}}, {"rotation", 90}},
        {{"name", "StickManager"}, {"components", {{{"type", "StickManager"}}}}}};
    const Json shotThenTap = {{"events",
                               {{{"t", 1.0}, {"shot", {-8.5, -4.5}}},
                                {{"t", 1.5}, {"pointer", "down"}, {"pos", {1284.0, 270.0}}},
                                {{"t", 1.6}, {"pointer", "up"}, {"pos", {1284.0, 270.0}}}}}};
    struct Case {
        const char* what;
        int arrows;
        Json extra;
        const char* says; // a part of the one failure line, or null for none
        Json solution = nullptr;
    };
    // The first two cases share a level and differ in `arrows`: one arrow passing it is a fault
    // just where the scale asks for two. Spikes defeat the single cut and so turn that failure
    // off, which leaves the gunman's death under the saw as a separate reason to fail.
    const std::vector<Case> cases = {
        {"one rope to cut, scored as a two-arrow level", 2, Json::array(), "where its scale asks for 2"},
        {"the same as a one-arrow level has nothing to undercut", 1, Json::array(), nullptr},
        {"no single arrow passes it at all", 2, spikesUnderHim, nullptr},
        {"a gunman walks into a saw that hangs in his way", 2, gunmanUnderSaw(9), "Gunman dies at"},
        {"the saw hangs clear of his head", 2, gunmanUnderSaw(3), nullptr},
        // Taps cost no arrow: one arrow with the solution's tap does all the level asks.
        {"one arrow and a tap on the stick across his way", 2, stickOnHisWay, "where its scale asks for 2",
         shotThenTap},
    };
    for (const Case& c : cases) {
        LevelFacts f = Facts();
        f.arrows = c.arrows;
        if (!c.solution.is_null()) f.solution = InputTimeline::Parse(c.solution, "fixture");
        const auto failures = CheckShortcut(f, WorldWith(FixtureLevel(c.extra)));
        ASSERT_EQ(failures.size(), c.says ? 1u : 0u)
            << c.what << ": " << (failures.empty() ? "" : failures[0]);
        if (c.says) {
            EXPECT_EQ(failures[0].rfind("Level1: shortcut: ", 0), 0u) << failures[0];
            EXPECT_NE(failures[0].find(c.says), std::string::npos) << failures[0];
        }
    }
}

TEST(LevelChecks, LayoutDistancePairsPiecesKindForKind) {
    auto level = [](Json objects, Json meta = Json::object()) {
        return Json{{"meta", meta}, {"objects", objects}};
    };
    // The pieces share the name "P" unless told otherwise, so pairing cannot lean on names; here a
    // name matters for the decor list alone.
    auto piece = [](const char* t, float x, float y, const char* name = "P") {
        return Json{{"template", t}, {"name", name}, {"position", {x, y}}};
    };
    const Json base = level({piece("templates/spikes", 0, -3.75), piece("templates/goal", 6, -3.2),
                             piece("templates/saw", -2, 1)});
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        Json other;
        double distance;
    };
    // The saw's move is (0.3, 0.4), hence 0.5 while the others stay put. In the swap, goal and saw
    // each move by (8, 4.2), about 9.04, and the answer is that one length, not the sum of 18.07
    // or the mean over three pieces of 6.02. An extra piece of a kind makes the distance infinite
    // unless `decor` names it.
    const std::vector<Case> cases = {
        {"the same file", base, 0.0},
        {"listed in another order",
         level({piece("templates/saw", -2, 1), piece("templates/goal", 6, -3.2),
                piece("templates/spikes", 0, -3.75)}),
         0.0},
        {"the saw moved 0.5",
         level({piece("templates/spikes", 0, -3.75), piece("templates/goal", 6, -3.2),
                piece("templates/saw", -1.7, 1.4)}),
         0.5},
        {"one more spike strip",
         level({piece("templates/spikes", 0, -3.75), piece("templates/spikes", 3, -3.75),
                piece("templates/goal", 6, -3.2), piece("templates/saw", -2, 1)}),
         inf},
        {"the extra spikes are decoration",
         level({piece("templates/spikes", 0, -3.75), piece("templates/spikes", 3, -3.75, "Deco"),
                piece("templates/goal", 6, -3.2), piece("templates/saw", -2, 1)},
               {{"decor", {"Deco"}}}),
         0.0},
        {"circles and the bow count for nothing",
         level({piece("templates/spikes", 0, -3.75), piece("templates/goal", 6, -3.2),
                piece("templates/saw", -2, 1), piece("templates/circle", 4, 4),
                piece("templates/level/bow", -7, -3)}),
         0.0},
        {"a saw where the goal was and the other way round",
         level({piece("templates/spikes", 0, -3.75), piece("templates/goal", -2, 1),
                piece("templates/saw", 6, -3.2)}),
         std::hypot(8.0, 4.2)},
    };
    const auto a = LayoutOf(base);
    for (const Case& c : cases) {
        const double d = LayoutDistance(a, LayoutOf(c.other));
        // Infinity less infinity is NaN, so infinite distances are tested with isinf instead of a
        // tolerance. The tolerance on the finite ones covers positions that went through float,
        // such as -1.7.
        if (std::isinf(c.distance))
            EXPECT_TRUE(std::isinf(d)) << c.what << ": " << d;
        else
            EXPECT_NEAR(d, c.distance, 1e-4) << c.what;
    }

    // A rope's kind includes what hangs on it: the boy on the rope and the saw on the ground is
    // another puzzle than the saw on the rope and the boy on the ground.
    auto hanging = [](const char* onRope, const char* onGround) {
        // Both calls give the same templates at the same two places, with boy and saw exchanged.
        // Paired by template alone they would be 3.76 apart (from 1 to -2.76), a finite distance;
        // infinity shows that the rope's kind depends on what "@end" refers to.
        return Json{{"objects",
                     {{{"template", onRope}, {"id", "end"}, {"name", "End"}, {"position", {0, 1}}},
                      {{"template", onGround}, {"name", "Other"}, {"position", {0, -2.76}}},
                      {{"template", "templates/rope"},
                       {"name", "Rope"},
                       {"position", {0, 3}},
                       {"components", {{{"type", "Rope"}, {"boy", "@end"}}}}}}}};
    };
    EXPECT_TRUE(std::isinf(LayoutDistance(LayoutOf(hanging("templates/boy", "templates/saw")),
                                          LayoutOf(hanging("templates/saw", "templates/boy")))));
}

} // namespace
} // namespace rs
