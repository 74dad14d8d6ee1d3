// A level plays the same, frame for frame, however the player comes to it: loaded directly,
// through Next on the level before, through Replay, or from the level map. The same input,
// counted from the level's first frame, must end in the same place at the same frame; a level
// whose clock started a frame early or late on one road would not (its board would stand
// elsewhere when the arrow arrives).
#include "ScreenTestSupport.h"

#include "engine/core/Object.h"
#include "engine/sim/Run.h"
#include "engine/sim/Timeline.h"

namespace rs {
namespace {

using namespace rs::testing;

/// Level 11's layout: a board shuttles under the boy, and only a cut in the right moment drops
/// him onto it rather than onto the spikes.
Json BoardLevel() {
    return {{"include", {"templates/level/base", "templates/level/ui"}},
            {"objects",
             {{{"template", "templates/level/bow"}, {"name", "BowRig"}, {"position", {-7.0, -3.0}}},
              {{"template", "templates/terrain/ground"}, {"name", "Ground"}},
              {{"name", "BoardFrom"}, {"id", "BoardFrom"}, {"position", {-3.9, -0.65}}},
              {{"name", "BoardTo"}, {"id", "BoardTo"}, {"position", {2.4, -0.65}}},
              {{"template", "templates/board"},
               {"name", "Board"},
               {"tag", "MovingBoardLevel2"},
               {"position", {-3.9, -0.65}},
               {"components",
                {{{"type", "MovingBoard"},
                  {"Position1", "@BoardFrom"},
                  {"Position2", "@BoardTo"},
                  {"StartPosition", "@BoardTo"},
                  {"MovingSpeed", 1}}}}},
              {{"template", "templates/endpoint"}, {"name", "EndPoint"}, {"position", {3.4, -0.65}}},
              {{"template", "templates/terrain/ledge_level2"},
               {"name", "Level2"},
               {"position", {6.3, -0.75}},
               {"components",
                {{{"type", "SpriteRenderer"}, {"size", {4.6, 0.5}}},
                 {{"type", "BoxCollider2D"}, {"size", {4.6, 0.5}}}}}},
              {{"template", "templates/spikes"}, {"name", "Spikes"}, {"position", {0.6, -3.75}}},
              {{"template", "templates/boy"}, {"id", "boy"}, {"name", "Boy"}, {"position", {-0.75, 1.646}}},
              {{"template", "templates/rope"},
               {"name", "Rope"},
               {"position", {-0.75, 3.5}},
               {"components", {{{"type", "Rope"}, {"boy", "@boy"}, {"links", 7}, {"RopeDistance", 2.0}}}}},
              {{"template", "templates/goal"}, {"name", "Goal"}, {"position", {6.5, 0.3}}}}}};
}

/// The board level's pass: a release that drops him onto the board.
const Json kPass = {{"events", {{{"t", 0.5}, {"shot", {-7.8732, -4.4973}}}}}};

class LevelEntryTest : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        w.scenes().AddScene("Level1", BoardLevel());
        w.scenes().AddScene("Level2", BoardLevel());
    }
    /// Plays the pass from the frame after now; with a scene, that scene is loaded first.
    SimResult Play(const std::string& scene = "") {
        SimOptions o;
        o.scene = scene;
        o.prefs = SimOptions::Prefs::Keep;
        o.seconds = 14.0;
        o.stopAfterOutcome = 0.0;
        o.positionInterval = 0.0;
        return RunSimulation(w, o, InputTimeline::Parse(kPass, "pass"));
    }
    /// Where the boy and the board stand: the level's own pieces (objects that survive scene
    /// loads, such as the music player, differ by road and are left out).
    std::vector<Vec3> Pieces() {
        std::vector<Vec3> out;
        for (const char* name : {"Boy", "Board"})
            if (Object* o = w.FindObject(name)) out.push_back(o->position());
        return out;
    }
    bool RunUntil(const std::function<bool()>& pred, float seconds) {
        for (float t = 0; t < seconds; t += w.options().fixedFrameTime) {
            if (pred()) return true;
            w.Step(1);
        }
        return pred();
    }
};

TEST_F(LevelEntryTest, TheLevelPlaysTheSameWhicheverWayItIsEntered) {
    const SimResult direct = Play("Level2");
    ASSERT_EQ(direct.result, "pass") << "the fixture's pass must pass when loaded directly";
    const std::vector<Vec3> directEnd = Pieces();
    ASSERT_EQ(directEnd.size(), 2u);

    struct Road {
        const char* what;
        std::function<void()> enter; // leaves Level2 replaced in at the end of the last frame
    };
    const std::vector<Road> roads = {
        {"Next on the level before",
         [&] {
             ASSERT_EQ(Play("Level1").result, "pass");
             ASSERT_TRUE(RunUntil([&] { return Clickable("Next"); }, 3.0f));
             Click("Next");
         }},
        {"Replay in the level itself, a while after its start",
         [&] {
             LoadNow("Level2");
             w.Step(75);
             Click("Replay");
         }},
        {"its button on the level map",
         [&] {
             LoadNow("LevelMap");
             Click("LevelButton2");
         }},
    };
    for (const Road& road : roads) {
        road.enter();
        ASSERT_EQ(w.activeSceneName(), "Level2") << road.what;
        const SimResult r = Play();
        EXPECT_EQ(r.result, direct.result) << road.what;
        EXPECT_EQ(r.score, direct.score) << road.what;
        EXPECT_EQ(r.frames, direct.frames) << road.what << ": the outcome came on another frame";
        EXPECT_EQ(Pieces(), directEnd) << road.what << ": the level ended in another place";
    }
}

TEST_F(LevelEntryTest, AReplayPlaysTheSameWhateverMomentItWasPressed) {
    const SimResult direct = Play("Level2");
    ASSERT_EQ(direct.result, "pass");
    // The world's clock runs on across loads, so each wait starts the level at another offset.
    for (int wait : {0, 1, 2, 10, 29, 30, 60, 75}) {
        LoadNow("Level2");
        w.Step(wait);
        Click("Replay");
        const SimResult r = Play();
        EXPECT_EQ(r.result, direct.result) << "Replay after " << wait << " frames";
        EXPECT_EQ(r.frames, direct.frames) << "Replay after " << wait << " frames";
    }
}

} // namespace
} // namespace rs
