// The level map's page of the player's own levels, played the way a player goes: the map, the
// "My levels" tab, a level's button, its solution, Next, and back on the same page with the
// stars earned, while the shipped levels' progress stays as it was.
#include "editor/MyLevels.h"

#include "screens/ScreenTestSupport.h"

#include "engine/core/ContentDir.h"
#include "engine/draw/UI.h"
#include "engine/sim/Run.h"
#include "rules/Names.h"
#include "screens/LevelButton.h"

#include <gtest/gtest.h>

namespace rs {
namespace {

using namespace rs::editor;

class MyLevelsPageTest : public testing::ScreenTest {
  protected:
    testing::ScopedDataDir data;

    Json LevelOne(const std::string& title) {
        Json j = ReadJsonFile(ContentDir() / "levels" / "Level1.json", "Level1");
        j["meta"]["title"] = title;
        return j;
    }
    std::string TextOf(Object* o) {
        Text* t = o ? o->GetComponent<Text>() : nullptr;
        return t ? t->text : "<no text>";
    }
    std::string Caption(const std::string& button) {
        LevelButton* b = Find(button)->GetComponent<LevelButton>();
        return b->LevelText->text;
    }
    std::string Stars(const std::string& button) {
        LevelButton* b = Find(button)->GetComponent<LevelButton>();
        std::string s;
        for (auto* star : {&b->star1, &b->star2, &b->star3})
            s += (*star)->activeSelf() ? '*' : '.';
        return s;
    }
    bool RunUntil(const std::function<bool()>& done, float seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60) && !done(); ++i)
            w.Step(1);
        return done();
    }
};

TEST_F(MyLevelsPageTest, APlayersLevelPlaysFromItsPageAndNextGoesBackThereWithItsStars) {
    const std::string id = SaveMyLevel(LevelOne("Cut and walk"));
    ASSERT_FALSE(id.empty());
    prefs::SetInt(PrefKeys::CurrentLevel, 7);
    const auto shippedBefore = prefs::Current()->All();

    LoadNow("LevelMap");
    EXPECT_TRUE(Shown("Map"));
    EXPECT_FALSE(Shown("MyMap"));
    Click("MyLevelsTab");
    w.Step(1);
    EXPECT_TRUE(Shown("MyMap"));
    EXPECT_FALSE(Shown("Map"));
    EXPECT_EQ(TextOf(Find("Heading")), "My levels");
    EXPECT_EQ(Caption("MyLevel_" + id), "Cut and walk");
    EXPECT_EQ(Stars("MyLevel_" + id), "...");

    Click("MyLevel_" + id);
    w.Step(1);
    ASSERT_EQ(w.activeSceneName(), "my/" + id);
    // The caption is the level's title, not a number among the 280.
    EXPECT_EQ(TextOf(Find("Caption")), "Cut and walk");

    SimOptions o;
    o.prefs = SimOptions::Prefs::Keep;
    o.seconds = 30.0;
    o.stopAfterOutcome = 0.0;
    const Json solution = LevelOne("")["solution"];
    const SimResult r = RunSimulation(w, o, InputTimeline::Parse(solution, "solution"));
    ASSERT_EQ(r.result, "pass");
    EXPECT_EQ(r.score, 300);
    // Only the level's own keys were written: the furthest level passed, and Level 1's score,
    // are what the shipped levels made them.
    for (const PrefWrite& write : r.prefWrites)
        EXPECT_EQ(write.key.rfind("MyLevel", 0), 0u) << write.key;
    EXPECT_EQ(prefs::GetInt(PrefKeys::MyLevelScore(id), 0), 300);
    EXPECT_EQ(prefs::GetInt(PrefKeys::CurrentLevel, 0), 7);
    EXPECT_FALSE(prefs::Current()->HasKey(PrefKeys::ScoreLevel(1)));

    ASSERT_TRUE(RunUntil([&] { return Clickable("Next"); }, 3.0f));
    Click("Next");
    ASSERT_TRUE(RunUntil([&] { return w.activeSceneName() == "LevelMap"; }, 10.0f)) << w.activeSceneName();
    w.Step(1);
    EXPECT_TRUE(Shown("MyMap"));
    EXPECT_FALSE(Shown("Map"));
    EXPECT_EQ(Stars("MyLevel_" + id), "***");

    // The tab goes back to the chapters, and the map opens there the next time.
    Click("MyLevelsTab");
    w.Step(1);
    EXPECT_TRUE(Shown("Map"));
    LoadNow("LevelMap");
    EXPECT_TRUE(Shown("Map"));
    EXPECT_FALSE(Shown("MyMap"));
    auto after = prefs::Current()->All();
    for (const auto& [key, value] : shippedBefore)
        EXPECT_EQ(after[key], value) << key;
}

TEST_F(MyLevelsPageTest, TheEmptyPageSaysHowToMakeALevelAndADamagedOneCannotBePressed) {
    LoadNow("LevelMap");
    Click("MyLevelsTab");
    w.Step(1);
    EXPECT_TRUE(Shown("MyEmpty"));
    EXPECT_NE(TextOf(Find("MyEmpty")).find("Create"), std::string::npos);

    std::filesystem::create_directories(data / "levels");
    testing::WriteFile(data / "levels" / "broken.json", "{\"objects\": [");
    LoadNow("LevelMap");
    ASSERT_TRUE(Shown("MyMap")) << "the map opens on the page the player left it on";
    EXPECT_FALSE(Shown("MyEmpty"));
    EXPECT_EQ(Caption("MyLevel_broken"), "Damaged");
    EXPECT_FALSE(Find("MyLevel_broken")->GetComponent<Button>()->interactable);
    Click("MyLevel_broken");
    w.Step(1);
    EXPECT_EQ(w.activeSceneName(), "LevelMap");
}

} // namespace
} // namespace rs
