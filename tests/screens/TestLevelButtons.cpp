// The buttons around play: rating icons, Next / Replay / Main menu / Next available level with
// their analytics events, the game-complete dialog, and the level caption.
#include "ScreenTestSupport.h"

#include "engine/services/Analytics.h"

namespace rs {
namespace {

using namespace rs::testing;

// Loads small scenes, clicks their buttons by name or with raw pointer frames, and compares the
// result with what the base fixture has recorded in scenesLoaded, events and dialogsShown.
// scenesLoaded keeps growing across loads, so tests that count loads clear it after entering the
// level. Dialogs are instantiated from their templates, switched off, given a frame and then
// switched on, because the checks concern what happens at the moment of showing. LevelActionTest
// reuses the fixture for a table of button actions, each row run in a scene built by hand around
// one button.
class LevelButtonsTest : public ScreenTest {
  protected:
    /// Creates the level-passed dialog hidden and shows it, as the end of a passed level does.
    void ShowPassedDialog() {
        Object* d = w.Instantiate(w.scenes().GetTemplate("templates/ui/level_passed"), std::nullopt,
                                  std::nullopt, nullptr);
        // Switched off before a frame has run, so the dialog comes up through SetActive(true)
        // after a hidden frame, not through its creation.
        d->SetActive(false);
        w.Step(1);
        d->SetActive(true);
        w.Step(1);
    }
    // Gives one character per icon from left to right, a star for a shown one and a dot for a
    // hidden one: with the left and centre icons shown the result is "**.".
    std::string Icons() {
        std::string s;
        for (const char* n : {"cherry_left_select", "cherry_center_select", "cherry_right_select"})
            s += Shown(n) ? "*" : ".";
        return s;
    }
};

TEST_F(LevelButtonsTest, RatingIconsFollowTheLatestScoreOfTheLevel) {
    struct Case {
        const char* scene;
        int tempScore;
        const char* icons; // left, centre, right
    };
    // The scores pin both sides of a limit: 200 still earns two icons and 199 only one. 100 earns
    // one, 300 all three.
    const Case cases[] = {{"Level5", 300, "***"},
                          {"Level5", 250, "**."},
                          {"Level5", 200, "**."},
                          {"Level5", 199, "*.."},
                          {"Level5", 100, "*.."},
                          {"Level5", 0, "..."},
                          // The map's name contains "Level", but there the step does nothing.
                          {"LevelMap", 0, "***"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scene) + " " + std::to_string(c.tempScore));
        // The LevelMap row writes a 0 here too, so its three shown icons prove that the score was
        // not applied there.
        prefs::SetInt("Score_Level_Temp5", c.tempScore);
        w.scenes().AddScene(c.scene, {{"objects", Json::array()}});
        LoadNow(c.scene);
        ShowPassedDialog();
        w.Run(1.0f); // the earned ones fill in turn
        EXPECT_EQ(Icons(), c.icons);
    }
}

TEST_F(LevelButtonsTest, TheEarnedCherriesFillOneByOneFromTheLeft) {
    struct Case {
        int tempScore;
        // The samples fall between the fills, so each column may gain at most one icon over the
        // column before it.
        std::vector<const char*> seen; // at 0, 0.35, 0.65 and 0.95 s after the dialog shows
    };
    const Case cases[] = {{300, {"...", "*..", "**.", "***"}},
                          {200, {"...", "*..", "**.", "**."}},
                          {100, {"...", "*..", "*..", "*.."}},
                          {0, {"...", "...", "...", "..."}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tempScore);
        prefs::SetInt("Score_Level_Temp5", c.tempScore);
        AddLevel("Level5");
        LoadNow("Level5");
        ShowPassedDialog();
        std::vector<std::string> seen{Icons()};
        // These are waits between samples, not times: 0.35, then 0.65, then 0.95 s in total.
        for (float t : {0.35f, 0.3f, 0.3f}) {
            w.Run(t);
            seen.push_back(Icons());
        }
        // The expected texts are turned into std::string so that the comparison is by content and
        // not by pointer.
        EXPECT_EQ(seen, std::vector<std::string>(c.seen.begin(), c.seen.end()));
    }
}

TEST_F(LevelButtonsTest, ThePassedDialogShowsNextOnlyOnceItIsShown) {
    AddLevel("Level3");
    LoadNow("Level3");
    Object* d = w.Instantiate(w.scenes().GetTemplate("templates/ui/level_passed"), std::nullopt, std::nullopt,
                              nullptr);
    d->SetActive(false);
    w.Step(2);
    // activeSelf is the object's own switch, so a hidden parent does not explain the false: Next
    // itself must be off until the dialog is shown.
    EXPECT_FALSE(Find("Next")->activeSelf());
    EXPECT_TRUE(dialogsShown.empty());
    d->SetActive(true);
    w.Step(1);
    EXPECT_TRUE(Shown("Next"));
    // Exactly one entry: the two hidden frames reported nothing and the showing reported once.
    EXPECT_EQ(dialogsShown, (std::vector<std::string>{"LevelPassedDialog"}));
    // The game-complete dialog waits hidden.
    ASSERT_TRUE(Find("GameCompleteDialog"));
    EXPECT_FALSE(Shown("GameCompleteDialog"));
}

struct ActionCase {
    const char* name;
    const char* action;
    const char* scene;
    int currentLevel;  // -1: never saved
    const char* loads; // "" when nothing is loaded
    const char* event; // "" when no event goes out
    const char* eventLevel;
    // Compared only in rows that load nothing; where a scene is loaded the value is not looked at.
    bool gameComplete;
};

// Joins the fixture's helpers with a row of the table, which the test body reads through
// GetParam().
class LevelActionTest : public LevelButtonsTest, public ::testing::WithParamInterface<ActionCase> {};

TEST_P(LevelActionTest, LoadsTheRightSceneAndReports) {
    const ActionCase& c = GetParam();
    // With -1 the preference is left unwritten, so the row covers a player who has no saved
    // progress.
    if (c.currentLevel >= 0) prefs::SetInt("currentLevel", c.currentLevel);
    // Registers the scenes that actions may load. The row's own scene is among them and is
    // replaced just below by the handmade one.
    for (const char* level : {"Level1", "Level12", "Level279", "Level280"})
        AddLevel(level);
    // The holder carries both LevelUIManager and ButtonEvents, so the action text of a row can
    // name a method of either, and the single button Act calls it.
    w.scenes().AddScene(
        c.scene, {{"objects",
                   {{{"name", "Holder"},
                     {"components",
                      {{{"type", "Canvas"}},
                       {{"type", "LevelUIManager"}, {"LevelCompleteTemplate", "templates/ui/game_complete"}},
                       {{"type", "ButtonEvents"}, {"LevelCompleteTemplate", "templates/ui/game_complete"}}}},
                     {"children",
                      {{{"name", "Act"},
                        {"components",
                         {{{"type", "RectTransform"}, {"size", {200, 100}}},
                          {{"type", "Button"}, {"onClick", {c.action}}}}}}}}}}}});
    LoadNow(c.scene);
    // Kept to tell a rebuilt scene from an untouched one, since after a reload the scene name and
    // the object names are the same as before.
    const std::uint64_t before = Find("Act")->id();
    // Entering the scene is a load too and would otherwise count as the button's. The events are
    // not cleared, so entering must not send one.
    scenesLoaded.clear();
    Click("Act");
    w.Step(1);
    if (*c.loads) {
        EXPECT_EQ(scenesLoaded, (std::vector<std::string>{c.loads}));
        EXPECT_EQ(w.activeSceneName(), c.loads);
    } else {
        EXPECT_TRUE(scenesLoaded.empty());
        EXPECT_EQ(w.activeSceneName(), c.scene);
    }
    // Loading the same scene again rebuilds it: the old objects are gone.
    if (std::string(c.loads) == c.scene) {
        EXPECT_NE(Find("Act")->id(), before);
    }
    if (!*c.loads) {
        EXPECT_EQ(AnyShown("GameCompleteDialog"), c.gameComplete);
    }
    if (*c.event) {
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].name, c.event);
        // level_up names the level after the current one, even past the end: from Level280 it
        // reports Level281 although nothing is loaded. The other event carries the current level
        // and a life count under different parameter names.
        if (events[0].name == Analytics::EventLevelUp) {
            EXPECT_EQ(TextParam(events[0], Analytics::ParameterLevelName), c.eventLevel);
        } else {
            EXPECT_EQ(TextParam(events[0], "CurrentLevel"), c.eventLevel);
            EXPECT_EQ(IntParam(events[0], "GetLifeCount"), 6);
        }
    } else {
        EXPECT_TRUE(events.empty());
    }
}

// Next adds one to the level in the scene name, so Level279 leads to Level280, while Level280 has
// no successor and brings up the game-complete dialog. Next available goes by the saved
// currentLevel instead: 11 leads to Level12, a missing value to Level1, and 280 to the dialog. The
// Plain rows call ButtonEvents, which does the same work without sending an event.
INSTANTIATE_TEST_SUITE_P(
    Actions, LevelActionTest,
    ::testing::Values(
        ActionCase{"NextInLevel279", "LevelUIManager.LoadNextLevel", "Level279", -1, "Level280", "level_up",
                   "Level280", false},
        ActionCase{"NextInLevel280", "LevelUIManager.LoadNextLevel", "Level280", -1, "", "level_up",
                   "Level281", true},
        ActionCase{"PlainNextInLevel279", "ButtonEvents.LoadNextLevel", "Level279", -1, "Level280", "", "",
                   false},
        ActionCase{"PlainNextInLevel280", "ButtonEvents.LoadNextLevel", "Level280", -1, "", "", "", true},
        ActionCase{"NextAvailableFresh", "LevelUIManager.GotoNextAvailableLevel", "Level12", -1, "Level1", "",
                   "", false},
        ActionCase{"NextAvailableAfter11", "LevelUIManager.GotoNextAvailableLevel", "Level12", 11, "Level12",
                   "", "", false},
        ActionCase{"NextAvailableAllPassed", "LevelUIManager.GotoNextAvailableLevel", "Level12", 280, "", "",
                   "", true},
        ActionCase{"Replay", "LevelUIManager.ReLoadLevel", "Level12", -1, "Level12", "ReLoading_Level",
                   "Level12", false},
        ActionCase{"PlainReplay", "ButtonEvents.ReLoad", "Level12", -1, "Level12", "", "", false},
        ActionCase{"MenuWithLowerCaseName", "LevelUIManager.GotoMainMenu", "Level12", -1, "MainMenu", "", "",
                   false},
        ActionCase{"PlainMenu", "ButtonEvents.GoToMainMenu", "Level12", -1, "MainMenu", "", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LevelButtonsTest, TheCaptionNamesTheLevelWithTwoDigitsAtLeast) {
    // One digit is padded to two, while two and three digits stay as they are.
    const std::pair<const char*, const char*> cases[] = {
        {"Level7", "Level 07"}, {"Level10", "Level 10"}, {"Level123", "Level 123"}};
    for (auto& [scene, caption] : cases) {
        AddLevel(scene);
        LoadNow(scene);
        EXPECT_EQ(Find("Caption")->GetComponent<Text>()->text, caption);
    }
}

TEST_F(LevelButtonsTest, InLevelButtonsReplayAndLeaveAndEscPausesFirst) {
    AddLevel("Level9");
    LoadNow("Level9");
    Click("Replay");
    EXPECT_EQ(w.activeSceneName(), "Level9");
    // The scene name is the same before and after a replay, so the event is what shows that the
    // click did something.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "ReLoading_Level");
    w.Step(1);
    // Esc no longer throws the attempt away: it pauses, and the pause's Menu leaves.
    PressKey(Key::Escape);
    EXPECT_EQ(w.activeSceneName(), "Level9");
    EXPECT_TRUE(Shown("PauseDialog"));
    Click("Menu");
    w.Step(1);
    EXPECT_EQ(w.activeSceneName(), "MainMenu");
}

TEST_F(LevelButtonsTest, TheFailedDialogOffersReplayAndMenu) {
    AddLevel("Level4");
    LoadNow("Level4");
    Object* d = w.Instantiate(w.scenes().GetTemplate("templates/ui/level_failed"), std::nullopt, std::nullopt,
                              nullptr);
    d->SetActive(false);
    w.Step(1);
    d->SetActive(true);
    w.Step(1);
    // The earlier frame with the dialog switched off must not have reported it.
    EXPECT_EQ(dialogsShown, (std::vector<std::string>{"LevelFailedDialog"}));
    // The in-level buttons under the dialog are out of reach; the dialog's own are not.
    const auto point = w.hooks.uiScreenPointOf(w, "Replay");
    ASSERT_TRUE(point);
    // Both the level's row and the dialog have a button named Replay. Searching under LevelUI
    // picks the row's one, and the point found by name alone must lie outside its rectangle; z is
    // the width and w the height.
    const UIRect inLevel = *ui::ScreenRectOf(w, *Find("LevelUI")->Find("Replay"));
    EXPECT_FALSE(point->x >= inLevel.x && point->x <= inLevel.x + inLevel.z && point->y >= inLevel.y &&
                 point->y <= inLevel.y + inLevel.w);
    Click("Replay");
    EXPECT_EQ(w.activeSceneName(), "Level4");
    // The dialog belonged to the failed attempt, so the reload must take it away.
    EXPECT_FALSE(Find("LevelFailedDialog"));
}

} // namespace
} // namespace rs

namespace rs {
namespace {

using namespace rs::testing;

TEST_F(LevelButtonsTest, ADoubleClickOnReplayOrTheHintStartsTheLevelOnce) {
    AddLevel("Level12");
    for (const char* button : {"Replay", "Hint"}) {
        SCOPED_TRACE(button);
        LoadNow("Level12");
        w.Run(1.0f);
        scenesLoaded.clear();
        events.clear();
        // Found once and used for all four frames, so the second click lands on the same spot even
        // if the level has been rebuilt in between.
        const Vec2 at = *w.hooks.uiScreenPointOf(w, button);
        // Down, up, down, up: a frame each, as fast as a mouse sends them.
        for (bool held : {true, false, true, false}) {
            InputFrame f;
            f.pointer = at;
            f.pointerHeld = held;
            w.Frame(f);
        }
        // Leaves time for a second load to turn up late, before the loads are counted.
        w.Run(1.0f);
        EXPECT_EQ(scenesLoaded, (std::vector<std::string>{"Level12"}));
        int reloads = 0;
        for (const auto& e : events)
            reloads += e.name == "ReLoading_Level" ? 1 : 0;
        // Both buttons restart the level, but the hint button must not report it as a replay.
        EXPECT_EQ(reloads, std::string(button) == "Replay" ? 1 : 0);
        // A later click does it again.
        Click(button);
        w.Step(1);
        // The first load is still in the list, so two entries mean that this single click was
        // accepted and the button is not blocked for good.
        EXPECT_EQ(scenesLoaded.size(), 2u);
    }
}

} // namespace
} // namespace rs
