// Moving boards and rope carriers: the shared waypoint shuttle in its two variants, the pieces a
// board carries, and the end-point rule that makes the boy walk on a board.
#include "HazardScene.h"

#include "boy/Boy.h"
#include "engine/draw/Animator.h"
#include "engine/draw/Guides.h"
#include "hazards/MovingBoard.h"
#include "hazards/MovingPlayer.h"

#include <algorithm>

namespace rs::test {
namespace {

enum class Mover { Board, Carrier };

struct ShuttleCase {
    const char* name;
    Mover mover;
    Vec2 p1, p2, start;      // waypoints and where the mover stands at first
    const char* startTarget; // the marker StartPosition names
    int speed;
    int frames;
    // What a player sees after `frames` more frames: where the mover is, and where it was after one frame.
    Vec2 expectFirstFrame;
    Vec2 expectEnd;
    const char* expectTargetAfterFirstFrame; // "P1" or "P2"
};

void PrintTo(const ShuttleCase& c, std::ostream* os) {
    *os << c.name;
}

Json MoverObject(const ShuttleCase& c) {
    Json o;
    if (c.mover == Mover::Board) {
        o = {{"template", "templates/board"}, {"name", "Mover"}};
        o["components"] = Json::array({{{"type", "MovingBoard"},
                                        {"Position1", "@P1"},
                                        {"Position2", "@P2"},
                                        {"StartPosition", std::string("@") + c.startTarget},
                                        {"MovingSpeed", c.speed}}});
    } else {
        o = {{"template", "templates/carrier"}, {"name", "Mover"}};
        o["components"] = Json::array({{{"type", "MovingPlayer"},
                                        {"Position1", "@P1"},
                                        {"Position2", "@P2"},
                                        {"StartPosition", std::string("@") + c.startTarget},
                                        {"MovingSpeed", c.speed}}});
    }
    o["position"] = {c.start.x, c.start.y};
    return o;
}

Vec3 TargetOf(World& w) {
    Object* m = w.FindObject("Mover");
    if (auto* b = m->GetComponent<MovingBoard>()) return b->nextPosition();
    return m->GetComponent<MovingPlayer>()->nextPosition();
}

class Shuttle : public ::testing::TestWithParam<ShuttleCase> {};

TEST_P(Shuttle, MovesBetweenWaypointsAsSeen) {
    const ShuttleCase& c = GetParam();
    World w;
    Load(w, "shuttle", Scene({Marker("P1", c.p1.x, c.p1.y), Marker("P2", c.p2.x, c.p2.y), MoverObject(c)}));
    Object* mover = w.FindObject("Mover");
    ASSERT_NE(mover, nullptr);

    w.Step(1);
    const Vec3 wantTarget =
        std::string(c.expectTargetAfterFirstFrame) == "P1" ? Vec3(c.p1, 0) : Vec3(c.p2, 0);
    EXPECT_EQ(TargetOf(w), wantTarget);
    EXPECT_NEAR(mover->position().x, c.expectFirstFrame.x, 1e-5f);
    EXPECT_NEAR(mover->position().y, c.expectFirstFrame.y, 1e-5f);

    w.Step(c.frames);
    EXPECT_NEAR(mover->position().x, c.expectEnd.x, 1e-4f);
    EXPECT_NEAR(mover->position().y, c.expectEnd.y, 1e-4f);
}

constexpr float kF = 1.0f / 60.0f;

INSTANTIATE_TEST_SUITE_P(
    Cases, Shuttle,
    ::testing::Values(
        // Standing on Position1 in the first frame: the target turns to Position2 before the move.
        ShuttleCase{"BoardOnPosition1Retargets",
                    Mover::Board,
                    {-2, 0},
                    {2, 0},
                    {-2, 0},
                    "P1",
                    3,
                    0,
                    {-2 + 3 * kF, 0},
                    {-2 + 3 * kF, 0},
                    "P2"},
        // Within the carrier's tolerance of Position1 counts as on it.
        ShuttleCase{"CarrierNearPosition1Retargets",
                    Mover::Carrier,
                    {-2, 1},
                    {2, 1},
                    {-2 + 5e-6f, 1},
                    "P1",
                    3,
                    0,
                    {-2 + 5e-6f + 3 * kF, 1},
                    {-2 + 5e-6f + 3 * kF, 1},
                    "P2"},
        // A step longer than what is left ends exactly on the target, not beyond.
        ShuttleCase{"OvershootLandsExactly",
                    Mover::Board,
                    {-2, 0},
                    {2, 0},
                    {-1.99f, 0},
                    "P1",
                    3,
                    0,
                    {-2, 0},
                    {-2, 0},
                    "P1"},
        // A vertical path: the board's x matches both waypoints, the second test decides, and it
        // goes to Position1 and stays there.
        ShuttleCase{"VerticalPathBoardStopsAtPosition1",
                    Mover::Board,
                    {0, -2},
                    {0, 2},
                    {0, 0},
                    "P2",
                    2,
                    240,
                    {0, -2 * kF},
                    {0, -2},
                    "P1"},
        // The carrier compares whole positions and shuttles up and down: in 241 frames of 1/30
        // unit it goes up 2 to Position2, down 4 to Position1 and 61 frames up again.
        ShuttleCase{"VerticalPathCarrierShuttles",
                    Mover::Carrier,
                    {0, -2},
                    {0, 2},
                    {0, 0},
                    "P2",
                    2,
                    240,
                    {0, 2 * kF},
                    {0, -2 + 61 * 2 * kF},
                    "P2"},
        // Both waypoints on one point: on arrival both tests hold, the target stays Position1 and
        // the carrier rests there.
        ShuttleCase{"SamePointCarrierRests",
                    Mover::Carrier,
                    {1, 1},
                    {1, 1},
                    {0, 1},
                    "P2",
                    3,
                    120,
                    {3 * kF, 1},
                    {1, 1},
                    "P2"},
        // Speed 0: never moves, whatever the target.
        ShuttleCase{"SpeedZeroBoardStill",
                    Mover::Board,
                    {-2, 0},
                    {2, 0},
                    {0.5f, 0.5f},
                    "P2",
                    0,
                    180,
                    {0.5f, 0.5f},
                    {0.5f, 0.5f},
                    "P2"},
        ShuttleCase{"SpeedZeroCarrierStill",
                    Mover::Carrier,
                    {-2, 0},
                    {2, 0},
                    {0.5f, 0.5f},
                    "P2",
                    0,
                    180,
                    {0.5f, 0.5f},
                    {0.5f, 0.5f},
                    "P2"}),
    [](const auto& info) { return std::string(info.param.name); });

// A waypoint moved during play counts from the next turn on: the board heading for Position1
// when Position2 moves turns there towards the new Position2.
TEST(MovingBoard, MovedWaypointCountsFromTheNextTurn) {
    World w;
    Json board = {{"template", "templates/board"}, {"name", "Board"}, {"position", {0, 0}}};
    board["components"] = Json::array({{{"type", "MovingBoard"},
                                        {"Position1", "@P1"},
                                        {"Position2", "@P2"},
                                        {"StartPosition", "@P1"},
                                        {"MovingSpeed", 2}}});
    Load(w, "moved_waypoint", Scene({Marker("P1", -2, 0), Marker("P2", 2, 0), board}));
    Object* b = w.FindObject("Board");
    w.Step(1);
    w.FindObject("P2")->SetPosition({4, 0, 0});
    w.Run(1.5f);
    EXPECT_EQ(b->GetComponent<MovingBoard>()->nextPosition(), Vec3(4, 0, 0));
    w.Run(3.0f);
    EXPECT_EQ(b->GetComponent<MovingBoard>()->nextPosition(), Vec3(-2, 0, 0));
    EXPECT_LT(b->position().x, 4.0f);
    EXPECT_GT(b->position().x, 2.5f);
}

TEST(MovingBoard, CarriesItsPiecesAndAsksForTheSmallSpring) {
    World w;
    Json board = {{"template", "templates/board"}, {"name", "Board"}, {"position", {0, 0}}};
    board["components"] = Json::array({{{"type", "Animator"}, {"controller", "animations/board_spring"}},
                                       {{"type", "MovingBoard"},
                                        {"Position1", "@P1"},
                                        {"Position2", "@P2"},
                                        {"StartPosition", "@P2"},
                                        {"MovingSpeed", 2},
                                        {"TriangleBarrier", "@spikes"},
                                        {"Spring", "@spring"},
                                        {"isSmallSpring", true},
                                        {"animator", "@board"}}});
    board["id"] = "board";
    Json spikes = {{"template", "templates/spikes"}, {"id", "spikes"}, {"position", {-1, 0.4}}};
    Json spring = {{"template", "templates/spring"}, {"id", "spring"}, {"position", {1, 0.5}}};
    Load(w, "board", Scene({Marker("P1", -4, 0), Marker("P2", 4, 0), board, spikes, spring}));
    Object* b = w.FindObject("Board");
    Object* sp = w.FindObject("Spikes");
    Object* sr = w.FindObject("Spring");

    w.Run(1.0f);
    EXPECT_EQ(sp->parent(), b);
    EXPECT_EQ(sr->parent(), b);
    // Both pieces kept their place on the board while it travelled 2 units.
    EXPECT_NEAR(b->position().x, 2.0f, 0.05f);
    EXPECT_NEAR(sp->position().x - b->position().x, -1.0f, 1e-4f);
    EXPECT_NEAR(sr->position().x - b->position().x, 1.0f, 1e-4f);
    EXPECT_TRUE(b->GetComponent<Animator>()->GetBool("isSmallSpring"));
}

/// A board shuttling between P1 (-4, 0) and P2 (6, 0) at 4 units a second, starting at x
/// `boardX` towards `start`, an end point at x `endX`, and the boy far away on the left.
void LoadEndPointScene(World& w, const std::string& name, float boardX, const char* start, float endX) {
    Json board = {{"template", "templates/board"}, {"name", "Board"}, {"position", {boardX, 0}}};
    board["components"] = Json::array({{{"type", "MovingBoard"},
                                        {"Position1", "@P1"},
                                        {"Position2", "@P2"},
                                        {"StartPosition", start},
                                        {"MovingSpeed", 4}}});
    Json end = {{"template", "templates/endpoint"}, {"position", {endX, 0}}};
    Load(w, name, Scene({Marker("P1", -4, 0), Marker("P2", 6, 0), board, end, BoyAt(-7, 3, true)}));
}

// The end point sets the boy's forward flag whenever a board reaches it, and leaving it clears
// the flag (and his walk animation) only on the way back to Position1.
TEST(MovingBoard, EndPointFlagFollowsTheDirectionOfTravel) {
    World w;
    LoadEndPointScene(w, "endpoint", 0.0f, "@P2", 3.0f);
    Boy* boy = Boy::Instance.get();
    ASSERT_NE(boy, nullptr);
    Object* b = w.FindObject("Board");
    Animator* anim = boy->object().GetComponent<Animator>();

    struct Seen {
        float x;
        bool flag;
        bool headingToP1;
    };
    std::vector<Seen> seen;
    for (int i = 0; i < 60 * 39 / 10; ++i) {
        anim->SetFloat("speed", 4.0f); // as if he were walking
        w.Step(1);
        const bool towardP1 = b->GetComponent<MovingBoard>()->nextPosition().x < 0;
        seen.push_back({b->position().x, boy->PlayerShouldMoveForwardOnMovingPlatForm(), towardP1});
    }
    // Out: set on reaching the end point (half the board reaches x = 3 - 1.5 - 0.15) ...
    auto firstSet = std::find_if(seen.begin(), seen.end(), [](const Seen& s) { return s.flag; });
    ASSERT_NE(firstSet, seen.end());
    EXPECT_NEAR(firstSet->x, 3.0f - 1.65f, 0.2f);
    EXPECT_FALSE(firstSet->headingToP1);
    // ... still set at Position2, past the end point on the way out.
    auto atP2 = std::find_if(seen.begin(), seen.end(), [](const Seen& s) { return s.x == 6.0f; });
    ASSERT_NE(atP2, seen.end());
    EXPECT_TRUE(atP2->flag);
    // Back: cleared once the board has left the end point heading for Position1.
    auto cleared = std::find_if(atP2, seen.end(), [](const Seen& s) { return !s.flag; });
    ASSERT_NE(cleared, seen.end());
    EXPECT_TRUE(cleared->headingToP1);
    // Contacts are seen in the physics step after the move, so a frame or two late.
    EXPECT_NEAR(cleared->x, 3.0f - 1.65f, 0.2f);
    // And it stays clear on the rest of the way to Position1.
    EXPECT_TRUE(std::none_of(cleared, seen.end(), [](const Seen& s) { return s.flag; }));
}

TEST(MovingBoard, ClearingTheFlagStopsTheBoysWalkAnimation) {
    World w;
    LoadEndPointScene(w, "endpoint2", 2.0f, "@P1", 2.0f);
    Boy* boy = Boy::Instance.get();
    Animator* anim = boy->object().GetComponent<Animator>();
    w.Step(2);
    ASSERT_TRUE(boy->PlayerShouldMoveForwardOnMovingPlatForm());
    anim->SetFloat("speed", 4.0f);
    w.Run(1.0f); // heading for Position1, it leaves the end point
    EXPECT_FALSE(boy->PlayerShouldMoveForwardOnMovingPlatForm());
    EXPECT_EQ(anim->GetFloat("speed"), 0.0f);
}

// The boy lands on a board, rides it, and walks forward on it once it passes an end point.
TEST(MovingBoard, BoyRidesTheBoardAndWalksOnAtTheEndPoint) {
    World w;
    Json board = {{"template", "templates/board"}, {"name", "Board"}, {"position", {-3, 0}}};
    board["components"] = Json::array({{{"type", "MovingBoard"},
                                        {"Position1", "@P1"},
                                        {"Position2", "@P2"},
                                        {"StartPosition", "@P2"},
                                        {"MovingSpeed", 1}}});
    Json end = {{"template", "templates/endpoint"}, {"position", {0, 0}}};
    Load(w, "ride", Scene({Marker("P1", -3, 0), Marker("P2", 5, 0), board, end, BoyAt(-3, 1.5f)}));
    Boy* boy = Boy::Instance.get();
    Object* b = w.FindObject("Board");
    w.Run(0.6f);
    ASSERT_EQ(boy->PlayerPosition, CurrentPostion::MovingBoard);
    EXPECT_EQ(boy->object().parent(), b);
    // He fell straight down while the board moved on under him; now he rides along.
    const float offsetBefore = boy->object().position().x - b->position().x;
    EXPECT_NEAR(offsetBefore, -0.4f, 0.1f);
    // The board's right edge reaches the end point (x from -0.15 to 0.15) after 1.35 s of travel.
    w.Run(0.6f);
    EXPECT_FALSE(boy->PlayerShouldMoveForwardOnMovingPlatForm());
    EXPECT_NEAR(boy->object().position().x - b->position().x, offsetBefore, 0.02f);
    w.Run(0.25f);
    EXPECT_TRUE(boy->PlayerShouldMoveForwardOnMovingPlatForm());
    const float offsetAtEnd = boy->object().position().x - b->position().x;
    w.Step(6);
    // Walking at 4 u/s on top of the board's own motion.
    EXPECT_NEAR(boy->object().position().x - b->position().x, offsetAtEnd + 0.4f, 0.02f);
    EXPECT_EQ(boy->object().parent(), b);
}

// Carried to a ledge, he steps from the board onto it and walks on, wherever on the board he
// landed: for a few frames he touches both, and the board letting go last must not stop him.
TEST(MovingBoard, BoyStepsOffOntoTheLedgeAndKeepsWalkingWhereverHeLanded) {
    for (float drop : {-3.2f, -2.6f, -2.0f, -1.4f, -1.0f, -0.7f}) {
        SCOPED_TRACE("dropped at " + std::to_string(drop));
        World w;
        Json board = {{"template", "templates/board"}, {"name", "Board"}, {"position", {-2, -0.65f}}};
        board["tag"] = "MovingBoardLevel2";
        board["components"] = Json::array({{{"type", "MovingBoard"},
                                            {"Position1", "@P1"},
                                            {"Position2", "@P2"},
                                            {"StartPosition", "@P2"},
                                            {"MovingSpeed", 1}}});
        Json end = {{"template", "templates/endpoint"}, {"position", {4.0f, -0.65f}}};
        Load(w, "step_off",
             Scene({Marker("P1", -2, -0.65f), Marker("P2", 3, -0.65f), board, end,
                    Slab("Ledge", "Level2", 10.5f, -0.5f, 12.0f), BoyAt(drop, 0.3f)}));
        Boy* boy = Boy::Instance.get();
        w.Run(7.0f);
        ASSERT_NE(Boy::Instance.get(), nullptr);
        // The ledge starts where the board stops, at 4.5; he walks at 4 units a second, so by
        // now he is well along it.
        EXPECT_GT(boy->object().position().x, 8.0f);
        EXPECT_TRUE(boy->shouldPlayerMove());
        EXPECT_EQ(boy->object().parent(), nullptr);
    }
}

// Where a walk meets a board. From the ground onto a board lying at ground height he stops on it
// to ride (a board always stops his walk), but from a board onto a ledge he walks on (the ledge
// started his walk while he still touched the board).
TEST(MovingBoard, GroundOntoABoardStopsHimButABoardOntoALedgeDoesNot) {
    struct Case {
        const char* name;
        Json scene;
        bool walking;     // still walking at the end
        bool onTheBoard;  // the board's child at the end
        float minX, maxX; // where he is then
    };
    Json still = {{"template", "templates/board"}, {"name", "Board"}, {"position", {1.5f, -2.15f}}};
    still["components"] = Json::array({{{"type", "MovingBoard"},
                                        {"Position1", "@Q"},
                                        {"Position2", "@Q"},
                                        {"StartPosition", "@Q"},
                                        {"MovingSpeed", 1}}});
    Json carrier = {{"template", "templates/board"}, {"name", "Board"}, {"position", {-2, -0.65f}}};
    carrier["tag"] = "MovingBoardLevel2";
    carrier["components"] = Json::array({{{"type", "MovingBoard"},
                                          {"Position1", "@P1"},
                                          {"Position2", "@P2"},
                                          {"StartPosition", "@P2"},
                                          {"MovingSpeed", 1}}});
    const Case cases[] = {
        {"from the ground onto a board at ground height",
         Scene(
             {Marker("Q", 1.5f, -2.15f), still, Slab("Ground", "ground", -5, -2, 10), BoyAt(-2, -2 + 0.05f)}),
         false, true, -1.0f, 3.0f},
        {"from a board onto a ledge",
         Scene({Marker("P1", -2, -0.65f),
                Marker("P2", 3, -0.65f),
                carrier,
                {{"template", "templates/endpoint"}, {"position", {4.0f, -0.65f}}},
                Slab("Ledge", "Level2", 10.5f, -0.5f, 12.0f),
                BoyAt(-1.4f, 0.3f)}),
         true, false, 8.0f, 20.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        Load(w, "walk_and_board", c.scene);
        Boy* boy = Boy::Instance.get();
        w.Run(7.0f);
        ASSERT_EQ(Boy::Instance.get(), boy);
        EXPECT_EQ(boy->shouldPlayerMove(), c.walking);
        EXPECT_EQ(boy->object().parent() == w.FindObject("Board"), c.onTheBoard);
        EXPECT_GT(boy->object().position().x, c.minX);
        EXPECT_LT(boy->object().position().x, c.maxX);
    }
}

// The debug view's guide: the path from Position1 to Position2, only when both are set.
TEST(MovingBoard, GuideLineShowsThePathWhenBothWaypointsAreSet) {
    for (const char* tmpl : {"templates/board", "templates/carrier"}) {
        for (bool both : {true, false}) {
            World w;
            const char* type = std::string(tmpl) == "templates/board" ? "MovingBoard" : "MovingPlayer";
            Json mover = {{"template", tmpl}, {"name", "Mover"}};
            Json rules = {{"type", type}, {"Position1", "@P1"}, {"StartPosition", "@P1"}};
            if (both) rules["Position2"] = "@P2";
            mover["components"] = Json::array({rules});
            Load(w, "guides", Scene({Marker("P1", -2, 1), Marker("P2", 3, -1), mover}));
            Guides g;
            for (Behaviour* b : w.FindComponents<Behaviour>())
                b->OnDrawGuides(g);
            SCOPED_TRACE(std::string(tmpl) + (both ? " with both waypoints" : " without Position2"));
            ASSERT_EQ(g.lines().size(), both ? 1u : 0u);
            if (both) {
                EXPECT_EQ(g.lines()[0].a, Vec2(-2, 1));
                EXPECT_EQ(g.lines()[0].b, Vec2(3, -1));
            }
        }
    }
}

TEST(MovingPlayer, RopesBecomeChildrenAndTravelAlong) {
    World w;
    Json carrier = {{"template", "templates/carrier"}, {"name", "Carrier"}, {"position", {-2, 3}}};
    carrier["components"] = Json::array({{{"type", "MovingPlayer"},
                                          {"Position1", "@P1"},
                                          {"Position2", "@P2"},
                                          {"StartPosition", "@P2"},
                                          {"MovingSpeed", 2},
                                          {"Rope2", "@ropeA"},
                                          {"Rope5", "@ropeB"}}});
    Load(w, "carrier",
         Scene({Marker("P1", -2, 3), Marker("P2", 4, 3), carrier, Marker("ropeA", -2, 2),
                Marker("ropeB", -1, 2)}));
    Object* c = w.FindObject("Carrier");
    w.Run(1.0f);
    EXPECT_EQ(w.FindObject("ropeA")->parent(), c);
    EXPECT_EQ(w.FindObject("ropeB")->parent(), c);
    EXPECT_NEAR(c->position().x, 0.0f, 0.05f);
    EXPECT_NEAR(w.FindObject("ropeA")->position().x, c->position().x, 1e-4f);
    EXPECT_NEAR(w.FindObject("ropeB")->position().x, c->position().x + 1.0f, 1e-4f);
}

} // namespace
} // namespace rs::test
