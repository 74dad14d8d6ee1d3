// The level being edited: its operations keep a level the game can play, undo and redo give back
// exactly the files that were, and the same level always writes the same bytes.
#include "editor/EditHistory.h"
#include "editor/LevelDocument.h"
#include "editor/Palette.h"
#include "engine/core/Content.h"
#include "engine/core/ContentDir.h"
#include "engine/core/World.h"
#include "engine/sim/Run.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace rs;
using namespace rs::editor;

namespace {

// Parses the shipped file again on each call, so a document built from one read can be compared
// with a second, untouched one.
Json ReadLevel(int n) {
    return ReadJsonFile(ContentDir() / "levels" / ("Level" + std::to_string(n) + ".json"), "level");
}

/// Level 1's layout made with the editor's operations, piece by piece, as a player places them.
LevelDocument BuildLevelOne(EditHistory* history = nullptr) {
    LevelDocument doc;
    auto commit = [&](const char* what) {
        if (history) history->Commit(doc.json(), what);
    };
    // Resetting before the first piece makes the empty level the history's starting point, so
    // undoing all six commits ends at an empty document and not at one that already holds the bow.
    if (history) history->Reset(doc.json());
    doc.Add("bow", {-7.0f, -3.0f});
    commit("bow");
    doc.Add("ground", {0.0f, 0.0f});
    commit("ground");
    doc.Add("spikes", {-0.6f, -3.75f});
    commit("spikes");
    doc.Add("goal", {7.8f, -3.2f});
    commit("goal");
    // The index Add gives back is what ties the rope to him below. His drop height of -1.8 is only
    // approximate, because hooking the rope settles it at -1.831.
    const int boy = *doc.Add("boy", {1.5f, -1.8f});
    commit("boy");
    doc.AddRope({1.5f, 3.1f}, boy);
    commit("rope");
    return doc;
}

// Finds the piece with this template, counting from nth = 0. The && evaluates nth-- only on a
// match, so other pieces don't use up the count: nth = 1 skips the first saw and returns the
// second. Gives -1 when there are too few.
int IndexOfTemplate(const LevelDocument& doc, const std::string& t, int nth = 0) {
    for (int i = 0; i < doc.Count(); ++i)
        if (doc.Object(i).value("template", std::string()) == t && nth-- == 0) return i;
    return -1;
}

// Reads the first component, so the index must be that of a rope. The tests look there for its
// "links", "RopeDistance" and "boy".
const Json& RopeOf(const LevelDocument& doc, int rope) {
    return doc.Object(rope)["components"][0];
}

} // namespace

// Checks the layout first in numbers and then in play. A level that merely looks right could still
// fail the second half, since the shot was made for the shipped level and has to work unchanged on
// the built one.
TEST(LevelDocument, LevelOneBuiltPieceByPieceHangsTheBoyAsTheShippedLevelDoesAndPlays) {
    const LevelDocument doc = BuildLevelOne();
    const int boy = IndexOfTemplate(doc, "templates/boy");
    const int rope = IndexOfTemplate(doc, "templates/rope");
    // Dropped a little off, the boy hangs where the chain holds him: where the shipped level has him.
    EXPECT_FLOAT_EQ(doc.Position(boy).x, 1.5f);
    EXPECT_FLOAT_EQ(doc.Position(boy).y, -1.831f);
    EXPECT_EQ(RopeOf(doc, rope)["links"], 17);
    EXPECT_DOUBLE_EQ(RopeOf(doc, rope)["RopeDistance"].get<double>(), 5.077);
    // One piece refers to another by "@" and its id, not by its index.
    EXPECT_EQ(RopeOf(doc, rope)["boy"], "@boy");

    // Played with the shipped level's own shot, the built level is passed.
    World world;
    // The level is registered under a name of its own, and the run below finds it by the same name
    // in opt.scene.
    world.scenes().AddScene("my/built", doc.json());
    const Json level1 = ReadLevel(1);
    SimOptions opt;
    opt.scene = "my/built";
    opt.seconds = 12.0;
    opt.stopAfterOutcome = 0.5;
    const SimResult r =
        RunSimulation(world, opt, InputTimeline::Parse(level1["solution"], "Level1 solution"));
    EXPECT_EQ(r.result, "pass");
}

TEST(LevelDocument, UndoToEmptyAndRedoForwardGiveTheSameFilesByteForByte) {
    EditHistory history;
    const LevelDocument built = BuildLevelOne(&history);
    // Filled newest first: the finished level, then one state for each undo, so back() is the
    // empty level. The redo loop walks it in reverse and starts one past that end, because the
    // history already stands on the empty level.
    std::vector<std::string> forward;
    forward.push_back(LevelDocument::Canonical(history.Current()));
    while (history.CanUndo())
        forward.push_back(LevelDocument::Canonical(history.Undo()));
    EXPECT_EQ(forward.back(), LevelDocument().Serialize()) << "undone all the way, the level is empty again";
    // Redo walks the same states back, in the other order.
    for (auto it = forward.rbegin() + 1; it != forward.rend(); ++it)
        EXPECT_EQ(LevelDocument::Canonical(history.Redo()), *it);
    // The last redo must land on the very document that was built, which ties the history's states
    // to the document's own bytes and not just to each other.
    EXPECT_EQ(LevelDocument::Canonical(history.Current()), built.Serialize());
    EXPECT_FALSE(history.CanRedo());
}

// Follows one history through a repeat, a branch and both ends. The states kept are 0, 1 and 3:
// the second 1 is never stored, and 2 is dropped when 3 is committed after an undo.
TEST(EditHistory, AnEditAfterUndoDropsTheUndoneAndANoChangeIsNoEdit) {
    EditHistory h(Json{{"v", 0}});
    EXPECT_TRUE(h.Commit(Json{{"v", 1}}, "one"));
    EXPECT_FALSE(h.Commit(Json{{"v", 1}}, "same again"));
    EXPECT_TRUE(h.Commit(Json{{"v", 2}}, "two"));
    EXPECT_EQ(h.UndoLabel(), "two");
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(h.Undo(), (Json{{"v", 1}}));
    EXPECT_TRUE(h.Commit(Json{{"v", 3}}, "three"));
    EXPECT_FALSE(h.CanRedo());
    // Going from 3 straight back to 1 shows that 2 is gone, and the next step to 0 shows that the
    // repeated 1 took no step of its own.
    EXPECT_EQ(h.Undo(), (Json{{"v", 1}}));
    EXPECT_EQ(h.Undo(), (Json{{"v", 0}}));
    EXPECT_EQ(h.Undo(), (Json{{"v", 0}})) << "nothing left to undo keeps the level";
    EXPECT_EQ(h.Redo(), (Json{{"v", 1}}));
    EXPECT_EQ(h.Redo(), (Json{{"v", 3}}));
}

TEST(LevelDocument, SerialisingWritesOnePieceALineAndReadsBackToTheSameBytes) {
    for (int n : {1, 90, 150, 200, 250}) {
        SCOPED_TRACE("Level" + std::to_string(n));
        const LevelDocument doc(ReadLevel(n));
        const std::string bytes = doc.Serialize();
        EXPECT_EQ(LevelDocument(Json::parse(bytes)).Serialize(), bytes);
        // Compares parsed values, so layout doesn't count here. The byte comparison above would
        // still hold if a field were dropped on the first read, and this one would not.
        EXPECT_EQ(Json::parse(bytes), ReadLevel(n)) << "nothing of the level is lost";
        // One line a piece, between the opening lines and the closing ones.
        const auto lines = std::count(bytes.begin(), bytes.end(), '\n');
        // Eight line ends belong to the frame around the pieces, so a level of ten pieces has 18.
        EXPECT_EQ(lines, static_cast<long>(doc.Count()) + 8);
        // Pins the two-space indent and the order of the keys, which a comparison of parsed JSON
        // would not notice.
        EXPECT_NE(
            bytes.find(
                "\n  {\"template\": \"templates/boy\", \"name\": \"Boy\", \"id\": \"boy\", \"position\": ["),
            std::string::npos);
    }
}

// Each operation on a small level, and what a player would then find in the level file.
TEST(LevelDocument, OperationsKeepALevelTheGameCanPlay) {
    // One row of the table: what names the row in a failure, edit works on an empty document, and
    // check looks at the result before the level is loaded into a world.
    struct Case {
        const char* what;
        std::function<void(LevelDocument&)> edit;
        std::function<void(const LevelDocument&)> check;
    };
    const std::vector<Case> cases = {
        {"a gunman dropped above a ledge stands on it and knows which",
         [](LevelDocument& d) {
             // The ledge is placed and widened before the gunman is added, so that it is there to
             // stand on when he is dropped from 0.3. He ends at -1.4, which is 0.85 above the
             // ledge's own -2.25.
             const int ledge = *d.Add("ledge1", {1.0f, -2.25f});
             d.SetWidth(ledge, 8.0f);
             d.Add("gunman", {0.0f, 0.3f});
         },
         [](const LevelDocument& d) {
             const int g = IndexOfTemplate(d, "templates/gunman");
             EXPECT_FLOAT_EQ(d.Position(g).y, -1.4f);
             EXPECT_EQ(d.Object(g)["components"][0]["EnemyCurrentPosition"], "Level1");
             for (int w : d.Waypoints(g))
                 EXPECT_FLOAT_EQ(d.Position(w).y, -1.4f) << "his path runs along the ledge";
             EXPECT_EQ(d.Waypoints(g).size(), 2u);
         }},
        {"a bear on the ground",
         [](LevelDocument& d) {
             d.Add("ground", {0, 0});
             d.Add("bear", {-2.0f, -2.0f});
         },
         [](const LevelDocument& d) {
             const int b = IndexOfTemplate(d, "templates/bear");
             EXPECT_FLOAT_EQ(d.Position(b).y, -3.53f);
             EXPECT_EQ(d.Object(b)["components"][0]["BearCurrentPosition"], "Ground");
         }},
        {"deleting a gunman takes his waypoints and leaves no reference to him",
         [](LevelDocument& d) {
             // Adding a gunman also adds the two waypoints of his path as pieces, so a count of
             // zero after deleting only him proves that they went too.
             const int g = *d.Add("gunman", {0.0f, 0.0f});
             d.Delete({g});
         },
         [](const LevelDocument& d) { EXPECT_EQ(d.Count(), 0); }},
        {"deleting the boy leaves his rope hanging free",
         [](LevelDocument& d) {
             const int boy = *d.Add("boy", {0.0f, 0.0f});
             d.AddRope({0.0f, 3.0f}, boy);
             d.Delete({IndexOfTemplate(d, "templates/boy")});
         },
         [](const LevelDocument& d) {
             ASSERT_EQ(d.Count(), 1);
             EXPECT_TRUE(RopeOf(d, 0)["boy"].is_null());
         }},
        {"a saw comes on its rope; a copy of both hangs on its own copy",
         [](LevelDocument& d) {
             // Add hangs the saw on a rope by itself. Both are copied in one call, and the copied
             // rope must then point at the copied saw, not at the first one.
             const int saw = *d.Add("saw", {-2.5f, 2.338f});
             d.Duplicate({saw, d.RopesOn(saw)[0]}, {3.0f, 0.0f});
         },
         [](const LevelDocument& d) {
             const int saw2 = IndexOfTemplate(d, "templates/saw", 1);
             ASSERT_GE(saw2, 0);
             ASSERT_EQ(d.RopesOn(saw2).size(), 1u);
             EXPECT_NE(d.Id(saw2), d.Id(IndexOfTemplate(d, "templates/saw")));
             // The copy is shifted by the offset given to Duplicate: -2.5 + 3 = 0.5.
             EXPECT_FLOAT_EQ(d.Position(saw2).x, 0.5f);
             EXPECT_FLOAT_EQ(d.Position(d.RopesOn(saw2)[0]).y, 4.5f)
                 << "eight links, as the levels hang saws";
         }},
        {"moving the boy on his rope takes the hook sideways and the length with his height",
         [](LevelDocument& d) {
             const int boy = *d.Add("boy", {0.0f, 1.0f});
             d.AddRope({0.0f, 3.0f}, boy);
             d.Move({boy}, {2.0f, -1.0f});
         },
         [](const LevelDocument& d) {
             const int rope = IndexOfTemplate(d, "templates/rope");
             EXPECT_FLOAT_EQ(d.Position(rope).x, 2.0f);
             // The length is measured from the hook at 3 down to where he now hangs, so the link
             // count must agree with his final height and not with the height asked for.
             EXPECT_EQ(RopeOf(d, rope)["links"], LinksForLength(3.0f - d.Position(*d.RopeTarget(rope)).y));
             EXPECT_NEAR(d.Position(*d.RopeTarget(rope)).y, 0.146f, 0.16f) << "a metre lower, to a link";
         }},
        {"a boy on two ropes stays where he was put, each chain as long as its way",
         [](LevelDocument& d) {
             // The hooks lie 0.9 to either side of him and 2.46 above, so each chain spans about
             // 2.62 and both get the same nine links.
             const int boy = *d.Add("boy", {-1.3f, 0.64f});
             d.AddRope({-2.2f, 3.1f}, boy);
             d.AddRope({-0.4f, 3.1f}, boy);
         },
         [](const LevelDocument& d) {
             EXPECT_FLOAT_EQ(d.Position(0).y, 0.64f);
             EXPECT_EQ(RopeOf(d, 1)["links"], 9);
             EXPECT_EQ(RopeOf(d, 2)["links"], 9);
         }},
        {"a stick brings the one StickManager; the last stick gone takes it",
         [](LevelDocument& d) {
             d.Add("stick", {0, 0});
             d.Add("stick", {2, 0});
         },
         [](LevelDocument d) {
             // This check takes its document by value because it goes on deleting. The copy leaves
             // the caller's level, with both sticks, for the load that follows.
             int helpers = 0;
             for (int i = 0; i < d.Count(); ++i)
                 helpers += d.Kind(i) == PieceKind::Helper;
             EXPECT_EQ(helpers, 1);
             d.Delete({IndexOfTemplate(d, "templates/stick")});
             d.Delete({IndexOfTemplate(d, "templates/stick")});
             EXPECT_EQ(d.Count(), 0);
         }},
        {"a carrier holds the ropes hooked at it, and moves them with it",
         [](LevelDocument& d) {
             const int boy = *d.Add("boy", {-2.3f, 1.0f});
             d.AddRope({-2.3f, 3.2f}, boy);
             // Placed exactly on the hook of a rope that already exists, which is how the carrier
             // comes to hold it. Only the carrier is then moved, yet rope and boy must both go
             // from -2.3 to -1.3.
             const int c = *d.Add("carrier", {-2.3f, 3.2f});
             d.Move({c}, {1.0f, 0.0f});
         },
         [](const LevelDocument& d) {
             const int c = IndexOfTemplate(d, "templates/carrier");
             const int rope = IndexOfTemplate(d, "templates/rope");
             EXPECT_EQ(d.Object(c)["components"][0]["Rope1"], "@" + d.Id(rope));
             EXPECT_FLOAT_EQ(d.Position(rope).x, -1.3f);
             EXPECT_FLOAT_EQ(d.Position(*d.RopeTarget(rope)).x, -1.3f) << "the boy hangs under his hook";
         }},
        {"a ledge's handle sets its picture and its solid box together",
         [](LevelDocument& d) {
             d.SetWidth(*d.Add("ledge2", {0, -0.75f}), 7.1f);
         },
         [](const LevelDocument& d) {
             const Json& c = d.Object(0)["components"];
             // Components 0 and 1 each hold a size of their own. The two must stay equal, and the
             // height of 0.5 is left alone when the width changes.
             EXPECT_EQ(c[0]["size"], Json::array({7.1, 0.5}));
             EXPECT_EQ(c[1]["size"], Json::array({7.1, 0.5}));
             EXPECT_FLOAT_EQ(d.Box(0).half.x, 3.55f);
         }},
        {"a board rides at the ledge height it is placed at",
         [](LevelDocument& d) {
             d.Add("board", {-1.7f, -0.65f});
         },
         [](const LevelDocument& d) {
             // The tag follows from the height: placed at y = -0.65, the board gets the one for
             // level 2.
             EXPECT_EQ(d.Object(IndexOfTemplate(d, "templates/board"))["tag"], "MovingBoardLevel2");
         }},
        {"pieces of the same kind get names and ids of their own",
         [](LevelDocument& d) {
             d.Add("gunman", {0, 0});
             d.Add("gunman", {3, 0});
         },
         [](const LevelDocument& d) {
             const int a = IndexOfTemplate(d, "templates/gunman"),
                       b = IndexOfTemplate(d, "templates/gunman", 1);
             EXPECT_NE(d.Object(a)["name"], d.Object(b)["name"]);
             EXPECT_NE(d.Id(a), d.Id(b));
             // Waypoints are compared as well, since two gunmen sharing a path would still pass
             // the checks on name and id.
             EXPECT_NE(d.Waypoints(a), d.Waypoints(b));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LevelDocument doc;
        c.edit(doc);
        c.check(doc);
        // Whatever the edit, the level still loads.
        World world;
        // Each case has a fresh world, so the same scene name can be used every time. Rows that
        // end with no pieces at all must load too.
        world.scenes().AddScene("my/case", doc.json());
        EXPECT_NO_THROW(world.LoadSceneNow("my/case"));
    }
}

// Covers picking by a point and by a box. Where pieces overlap the choice must be predictable: the
// ground is picked only where nothing smaller lies over it.
TEST(LevelDocument, APressPicksTheSmallestPieceUnderItAndABoxTheCentresInside) {
    const LevelDocument doc = BuildLevelOne();
    const int boy = IndexOfTemplate(doc, "templates/boy");
    const int rope = IndexOfTemplate(doc, "templates/rope");
    const int ground = IndexOfTemplate(doc, "templates/terrain/ground");
    struct Case {
        Vec2 at;
        std::optional<int> picked;
    };
    const std::vector<Case> cases = {
        {{1.5f, -2.4f}, boy},         // his body, in front of the chain that holds him
        {{1.5f, 3.1f}, rope},         // the hook
        {{1.52f, 1.0f}, rope},        // the chain
        {{4.0f, -4.2f}, ground},      // nothing else there
        {{4.0f, 2.0f}, std::nullopt}, // empty sky
    };
    for (const Case& c : cases)
        EXPECT_EQ(doc.PieceAt(c.at), c.picked) << c.at.x << ", " << c.at.y;
    // Where a walker's path starts on him, a press means him; his path's other end is its own.
    LevelDocument walker;
    const int g = *walker.Add("gunman", {0.0f, 0.0f});
    // Puts the first waypoint exactly on the gunman to force a tie, which he must win. The second
    // waypoint stays where Add put it and can still be picked.
    walker.SetPosition(walker.Waypoints(g)[0], {0.0f, 0.0f});
    EXPECT_EQ(walker.PieceAt({0.0f, 0.0f}), g);
    EXPECT_EQ(walker.PieceAt(walker.Position(walker.Waypoints(g)[1])), walker.Waypoints(g)[1]);
    // The box spans x from 0 to 9 and y from -3.5 to 4. The spikes at x = -0.6 and the bow at -7
    // fall outside, and the result lists goal, boy and rope in the order they were added.
    const auto boxed = doc.PiecesIn({0.0f, -3.5f}, {9.0f, 4.0f});
    EXPECT_EQ(boxed, (std::vector<int>{IndexOfTemplate(doc, "templates/goal"), boy, rope}));
}
