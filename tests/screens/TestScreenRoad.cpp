// The whole road a player takes, in one run: startup, main menu, the map's loading screen, the
// map, a level passed, Next, the following level, and back to the menu, with the music player
// alive throughout and the progress saved in the file.
#include "ScreenTestSupport.h"

#include "engine/audio/Audio.h"
#include "screens/BackGroundMusic.h"

namespace rs {
namespace {

using namespace rs::testing;

class ScreenRoadTest : public ScreenTest {
  protected:
    /// A tiny level: the boy drops onto the ground and walks into the goal.
    void AddTinyLevel(const std::string& name) {
        w.scenes().AddScene(name, {{"include", {"templates/level/base", "templates/level/ui"}},
                                   {"objects",
                                    {{{"name", "Ground"},
                                      {"tag", "ground"},
                                      {"position", {0, -4.5}},
                                      {"components", {{{"type", "BoxCollider2D"}, {"size", {40, 1}}}}}},
                                     {{"template", "templates/boy"}, {"position", {-3, -2.6}}},
                                     {{"template", "templates/goal"}, {"position", {-1, -3.2}}}}}});
    }
    bool RunUntil(const std::function<bool()>& pred, float seconds) {
        for (float t = 0; t < seconds; t += w.options().fixedFrameTime) {
            if (pred()) return true;
            w.Step(1);
        }
        return pred();
    }
    bool RunUntilScene(const std::string& name, float seconds = 5.0f) {
        return RunUntil([&] { return w.activeSceneName() == name; }, seconds);
    }
};

TEST_F(ScreenRoadTest, StartupToALevelAndBackToTheMenu) {
    AddTinyLevel("Level1");
    AddTinyLevel("Level2");
    LoadNow("Startup");
    BackGroundMusic* music = BackGroundMusic::Instance();
    ASSERT_TRUE(music);
    AudioSource* audio = music->object().GetComponent<AudioSource>();
    EXPECT_TRUE(audio->isPlaying());

    ASSERT_TRUE(RunUntilScene("MainMenu"));
    w.Step(1);
    Click("LevelMapButton");
    EXPECT_EQ(w.activeSceneName(), "LoadingScreenLevelMap");
    ASSERT_TRUE(RunUntilScene("LevelMap", 10.0f));
    w.Step(1);
    Click("LevelButton1");
    ASSERT_EQ(w.activeSceneName(), "Level1");
    w.Step(1);
    EXPECT_EQ(Find("Caption")->GetComponent<Text>()->text, "Level 01");

    ASSERT_TRUE(RunUntil([&] { return Shown("LevelPassedDialog"); }, 15.0f))
        << "the boy never reached the goal";
    w.Step(1);
    EXPECT_EQ(dialogsShown, (std::vector<std::string>{"LevelPassedDialog"}));
    const std::map<std::string, int> saved = Saved();
    EXPECT_EQ(saved.at("Score_Level_Temp1"), 100); // no arrow used: the lowest score
    EXPECT_EQ(saved.at("currentLevel"), 1);
    w.Run(1.0f); // the earned cherries fill in turn
    EXPECT_TRUE(Shown("cherry_left_select"));
    EXPECT_FALSE(Shown("cherry_center_select"));

    Click("Next");
    ASSERT_EQ(w.activeSceneName(), "Level2");
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(TextParam(events.back(), Analytics::ParameterLevelName), "Level2");
    w.Step(1);
    EXPECT_EQ(Find("Caption")->GetComponent<Text>()->text, "Level 02");
    Click("Menu");
    EXPECT_EQ(w.activeSceneName(), "MainMenu");

    // One music player, the first, played on through every load without starting over.
    EXPECT_EQ(BackGroundMusic::Instance(), music);
    EXPECT_TRUE(audio->isPlaying());
    EXPECT_EQ(scenesLoaded, (std::vector<std::string>{"Startup", "MainMenu", "LoadingScreenLevelMap",
                                                      "LevelMap", "Level1", "Level2", "MainMenu"}));
}

} // namespace
} // namespace rs
