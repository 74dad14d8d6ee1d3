// The level map: one button per entry, stars from the saved best scores, all open, in list
// order, each loading its level.
#include "ScreenTestSupport.h"

#include "engine/sim/Click.h"

#include "screens/LevelButton.h"
#include "screens/LevelManager.h"

namespace rs {
namespace {

using namespace rs::testing;

// Builds either a small map from captions of its own or loads the real "LevelMap" scene, then
// reads the resulting buttons back and presses them. LoadMap registers and shows the small scene,
// while Captions and Stars turn what the Spacer holds into plain strings that a test can compare.
// Scores go into the prefs before the map is loaded, and a level scene is added before its button
// is pressed. Lookups go by object name, "LevelButton" plus the caption the button was created
// with.
class LevelMapTest : public ScreenTest {
  protected:
    /// A small map with the real button template and these captions.
    void LoadMap(const std::vector<std::string>& captions) {
        // An explicit array, so that LoadMap({}) still hands the manager an empty list.
        Json list = Json::array();
        for (auto& c : captions)
            list.push_back({{"LevelText", c}});
        // A test may call this more than once; the later scene then takes the place of the earlier
        // one under the same name. "@spacer" points at the object with the id "spacer", which
        // receives the buttons.
        w.scenes().AddScene("SmallMap",
                            {{"objects",
                              {{{"name", "UI"},
                                {"components", {{{"type", "Canvas"}}}},
                                {"children",
                                 {{{"name", "Spacer"},
                                   {"id", "spacer"},
                                   {"components", {{{"type", "GridLayout"}, {"cellSize", {170, 170}}}}}}}}},
                               {{"name", "Map"},
                                {"components",
                                 {{{"type", "LevelManager"},
                                   {"levelButton", "templates/ui/level_button"},
                                   {"Spacer", "@spacer"},
                                   {"LevelList", list}}}}}}}});
        LoadNow("SmallMap");
    }
    // Follows the child order of the Spacer, so comparing the result checks the order as well as
    // the captions.
    std::vector<std::string> Captions() {
        std::vector<std::string> out;
        for (Object* b : Find("Spacer")->children())
            out.push_back(b->GetComponent<LevelButton>()->LevelText->text);
        return out;
    }
    // One character per star from star1 to star3, "*" for lit and "." for dark: two stars read
    // "**.". The caption must be on the loaded map.
    std::string Stars(const std::string& caption) {
        LevelButton* b = Find("LevelButton" + caption)->GetComponent<LevelButton>();
        std::string s;
        for (Object* star : {b->star1.get(), b->star2.get(), b->star3.get()})
            s += star->activeInHierarchy() ? "*" : ".";
        return s;
    }
};

TEST_F(LevelMapTest, StarsFollowTheBestSavedScore) {
    const std::pair<int, const char*> cases[] = {{-1, "..."},  {0, "..."},   {100, "*.."}, {199, "*.."},
                                                 {200, "**."}, {250, "**."}, {299, "**."}, {300, "***"}};
    std::vector<std::string> captions;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        captions.push_back(std::to_string(i + 1));
        // Captions count from 1, so the fifth case, 200, is stored as "Score_Level5". The case
        // with -1 stores nothing, which keeps a missing score apart from a stored 0.
        if (cases[i].first >= 0) prefs::SetInt("Score_Level" + captions.back(), cases[i].first);
    }
    // The latest score of a pass is not what the map shows.
    prefs::SetInt("Score_Level_Temp1", 300);
    // Level 1 has no saved best score, so its expected "..." would turn into stars if the map read
    // the key set just above.
    LoadMap(captions);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Stars(captions[i]), cases[i].second) << "saved " << cases[i].first;
}

TEST_F(LevelMapTest, ButtonsComeInListOrderAllOpen) {
    // Neither sorting by number nor sorting as text gives this order, so a map that sorts its list
    // fails here.
    LoadMap({"12", "3", "250", "1"});
    EXPECT_EQ(Captions(), (std::vector<std::string>{"12", "3", "250", "1"}));
    for (Object* b : Find("Spacer")->children()) {
        EXPECT_TRUE(b->GetComponent<Button>()->interactable);
        EXPECT_EQ(b->GetComponent<LevelButton>()->unlocked, 1);
    }
    // LoadMap gives the entries nothing but a LevelText, so the open state seen here does not come
    // from the scene's data.
    for (auto& entry : Find("Map")->GetComponent<LevelManager>()->LevelList) {
        EXPECT_TRUE(entry.IsInterarable);
        EXPECT_EQ(entry.UnLocked, 1);
    }
    LoadMap({});
    EXPECT_EQ(Find("Spacer")->childCount(), 0);
}

TEST_F(LevelMapTest, TheRealMapListsEveryLevelAndAButtonLoadsItsLevel) {
    prefs::SetInt("Score_Level12", 250);
    AddLevel("Level12");
    AddLevel("Level280");
    LoadNow("LevelMap");
    Object* spacer = Find("Spacer");
    ASSERT_EQ(spacer->childCount(), 280);
    EXPECT_EQ(Captions().front(), "1");
    EXPECT_EQ(Captions().back(), "280");
    EXPECT_EQ(Stars("12"), "**.");
    EXPECT_EQ(Stars("13"), "...");
    Click("LevelButton12");
    EXPECT_EQ(w.activeSceneName(), "Level12");

    // Far down the list: the map scrolls (End key) and the last button loads the last level.
    LoadNow("LevelMap");
    // The last row has to be scrolled into view before its button can be pressed.
    PressKey(Key::End);
    EXPECT_GT(Find("Map")->GetComponent<ScrollView>()->scroll, 0.0f);
    Click("LevelButton280");
    EXPECT_EQ(w.activeSceneName(), "Level280");
}

TEST_F(LevelMapTest, TheWheelMovesWholeRowsAndTheMapIsWhereThePlayerLeftIt) {
    AddLevel("Level1");
    AddLevel("Level17");
    LoadNow("LevelMap");
    ScrollView* map = Find("Map")->GetComponent<ScrollView>();
    const UIRect view = *ui::ScreenRectOf(w, *Find("Map"));
    // One frame with the wheel turned while the pointer rests on the middle of the map. Negative
    // steps move down the list and make `scroll` grow.
    auto notch = [&](float steps) {
        InputFrame f;
        f.wheel = steps;
        f.pointer = {view.x + view.z * 0.5f, view.y + view.w * 0.5f};
        w.Frame(f);
    };
    const float row = 170 + 24; // a button and the space below it
    notch(-1);
    EXPECT_FLOAT_EQ(map->scroll, row);
    // Two more down and one up: 194, then 388, 582 and back to 388, which is two rows.
    notch(-1);
    notch(-1);
    notch(1);
    EXPECT_FLOAT_EQ(map->scroll, 2 * row);

    // The first row is now above the map: a press where its buttons would be opens nothing.
    const UIRect first = *ui::ScreenRectOf(w, *Find("LevelButton1"));
    // A quarter of the way up the button, as y grows upwards. The two checks below make sure that
    // the point is outside the map yet still on the 1080 high screen.
    const Vec2 where{first.x + first.z * 0.5f, first.y + first.w * 0.25f};
    ASSERT_GT(where.y, view.y + view.w) << "the press lands above the map";
    ASSERT_LT(where.y, 1080.0f);
    ClickAt(w, where);
    w.Step(1);
    EXPECT_EQ(w.activeSceneName(), "LevelMap");

    // A level and back: the map shows the same rows.
    const UIRect before = *ui::ScreenRectOf(w, *Find("LevelButton17"));
    Click("LevelButton17");
    EXPECT_EQ(w.activeSceneName(), "Level17");
    LoadNow("LevelMap");
    const UIRect after = *ui::ScreenRectOf(w, *Find("LevelButton17"));
    EXPECT_FLOAT_EQ(after.y, before.y);
    // The ScrollView is looked up again because `map` belongs to the scene that was left for
    // Level17.
    EXPECT_FLOAT_EQ(Find("Map")->GetComponent<ScrollView>()->scroll, 2 * row);
}

TEST_F(LevelMapTest, TheCaptionIsReadWhenPressed) {
    AddLevel("Level44");
    LoadMap({"4"});
    // Changing the text leaves the object's name alone, so the button is still found as
    // "LevelButton4" but has to load Level44.
    Find("LevelButton4")->GetComponent<LevelButton>()->LevelText->text = "44";
    Click("LevelButton4");
    EXPECT_EQ(w.activeSceneName(), "Level44");
}

TEST_F(LevelMapTest, BackAndEscLeaveForTheMainMenu) {
    LoadNow("LevelMap");
    Click("Back");
    EXPECT_EQ(w.activeSceneName(), "MainMenu");
    LoadNow("LevelMap");
    PressKey(Key::Escape);
    EXPECT_EQ(w.activeSceneName(), "MainMenu");
}

} // namespace
} // namespace rs
