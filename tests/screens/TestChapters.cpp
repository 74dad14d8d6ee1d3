// The seven chapters as a player meets them: each chapter's levels wear its look, the map opens
// at the chapter the player has reached (coming from the main menu), its strip shows each
// chapter's stars and takes the player there, and Next on a chapter's last level shows the
// chapter-complete card before the next chapter's first level.
#include "ScreenTestSupport.h"

#include "engine/audio/Audio.h"
#include "engine/core/ContentDir.h"
#include "engine/core/Object.h"
#include "engine/draw/Sprite.h"
#include "engine/draw/UISystem.h"
#include "engine/sim/Run.h"
#include "engine/sim/Timeline.h"
#include "screens/BackGroundMusic.h"
#include "screens/ChapterMap.h"
#include "screens/Chapters.h"

#include <fstream>
#include <set>

namespace rs {
namespace {

using namespace rs::testing;

class ChaptersTest : public ScreenTest {
  protected:
    bool RunUntil(const std::function<bool()>& pred, float seconds) {
        for (float t = 0; t < seconds; t += w.options().fixedFrameTime) {
            if (pred()) return true;
            w.Step(1);
        }
        return pred();
    }
    std::string SpriteOf(const std::string& name) {
        Object* o = Find(name);
        SpriteRenderer* sr = o ? o->GetComponent<SpriteRenderer>() : nullptr;
        return sr ? sr->sprite : "(none)";
    }
    std::string TextOf(Object* o) {
        Text* t = o ? o->GetComponent<Text>() : nullptr;
        return t ? t->text : "(none)";
    }
    Object* ChildOf(const std::string& parent, const std::string& name) {
        if (Object* p = Find(parent))
            for (Object* c : p->children())
                if (c->name == name) return c;
        return nullptr;
    }
    /// The button is on screen inside the map's view (not scrolled away above or below it).
    bool InView(const std::string& button) {
        const auto view = ui::ScreenRectOf(w, *Find("Map"));
        const auto r = ui::ScreenRectOf(w, *Find(button));
        return view && r && r->y >= view->y - 1 && r->y + r->w <= view->y + view->w + 1;
    }
    /// From the main menu, as a player goes: the map button, its loading screen, the map.
    void OpenMapFromTheMenu() {
        LoadNow("MainMenu");
        Click("LevelMapButton");
        ASSERT_TRUE(RunUntil([&] { return w.activeSceneName() == "LevelMap"; }, 10.0f));
        w.Step(1);
    }
    ChapterMap* Map() { return w.FindComponent<ChapterMap>(); }
};

TEST_F(ChaptersTest, EveryLevelWearsItsChaptersLook) {
    const auto& chapters = Chapters(w);
    ASSERT_EQ(chapters.size(), 7u);
    std::set<std::string> skies;
    for (const ChapterInfo& c : chapters) {
        EXPECT_EQ(c.lastLevel - c.firstLevel + 1, 40) << c.name;
        skies.insert(c.sky);
    }
    EXPECT_EQ(skies.size(), 7u) << "each chapter has a sky of its own";

    for (int n = 1; n <= 280; ++n) {
        const std::string level = "Level" + std::to_string(n);
        const Json file = ReadJsonFile(ContentDir() / "levels" / (level + ".json"), level);
        const int chapter = file["meta"]["chapter"].get<int>();
        const ChapterInfo& look = chapters[static_cast<std::size_t>(chapter - 1)];
        ASSERT_EQ(look.number, chapter);
        LoadNow(level);
        EXPECT_EQ(SpriteOf("Sky"), look.sky) << level;
        const std::string ground = chapter == 1 ? "art/ground" : look.art.at("art/ground");
        EXPECT_EQ(SpriteOf("Ground"), ground) << level;
        // Every ledge and roof is drawn in its chapter's stone, and ends in a whole tile.
        for (SpriteRenderer* sr : w.FindComponents<SpriteRenderer>()) {
            if (sr->sprite.find("ledge_") == std::string::npos) continue;
            const bool ownLook = chapter == 1
                                     ? sr->sprite.rfind("art/ledge_", 0) == 0
                                     : sr->sprite.rfind("art/ch" + std::to_string(chapter) + "_", 0) == 0;
            EXPECT_TRUE(ownLook) << level << ": " << sr->object().name << " draws " << sr->sprite;
            const float tiles = sr->size.x / sr->TileWidth();
            EXPECT_NEAR(tiles, std::round(tiles), 1e-3) << level << ": " << sr->object().name;
        }
        if (HasFatalFailure()) return;
    }
}

TEST_F(ChaptersTest, EachChapterPlaysTheMusicInItsOwnKey) {
    LoadNow("Startup");
    ASSERT_TRUE(BackGroundMusic::Instance());
    AudioSource* music = BackGroundMusic::Instance()->object().GetComponent<AudioSource>();
    ASSERT_TRUE(music->isPlaying());
    std::set<float> keys;
    for (int level : {161, 1, 241, 81}) {
        LoadNow("Level" + std::to_string(level));
        const ChapterInfo* c = ChapterHolding(w, level);
        ASSERT_TRUE(c);
        EXPECT_FLOAT_EQ(music->pitch, c->music) << "Level" << level;
        EXPECT_TRUE(music->isPlaying());
        keys.insert(music->pitch);
    }
    EXPECT_EQ(keys.size(), 4u) << "four chapters, four keys";
    EXPECT_FLOAT_EQ(Chapters(w)[0].music, 1.0f) << "the first chapter plays the tune as written";
}

TEST_F(ChaptersTest, TheMapOpensAtTheChapterThePlayerHasReached) {
    // furthest level passed -> the chapter of the level after it
    const std::pair<int, int> cases[] = {{0, 1}, {40, 2}, {164, 5}, {279, 7}, {280, 7}, {39, 1}};
    for (auto [furthest, chapter] : cases) {
        prefs::SetInt("currentLevel", furthest);
        OpenMapFromTheMenu();
        const std::string first = "LevelButton" + std::to_string(Chapters(w)[chapter - 1].firstLevel);
        EXPECT_TRUE(InView(first)) << "after level " << furthest << ", " << first << " is in view";
        EXPECT_EQ(Map()->ChapterInView(), chapter) << "after level " << furthest;
        EXPECT_EQ(TextOf(Find("Heading")).rfind("Chapter " + std::to_string(chapter) + ": ", 0), 0u)
            << TextOf(Find("Heading"));
        EXPECT_EQ(SpriteOf("Sky"), Chapters(w)[chapter - 1].sky) << "the map wears the chapter's look";
        for (int c = 1; c <= 7; ++c) {
            Object* here = ChildOf("Chapter" + std::to_string(c), "Here");
            ASSERT_TRUE(here);
            EXPECT_EQ(here->activeInHierarchy(), c == chapter)
                << "chapter " << c << " after level " << furthest;
        }
    }
}

TEST_F(ChaptersTest, TheStripShowsStarsAndTakesThePlayerToAChapterWhichTheMapKeeps) {
    prefs::SetInt("currentLevel", 170);
    prefs::SetInt("Score_Level161", 300);
    prefs::SetInt("Score_Level162", 150);
    prefs::SetInt("Score_Level200", 200);
    prefs::SetInt("Score_Level201", 300); // the next chapter's
    OpenMapFromTheMenu();
    EXPECT_EQ(TextOf(ChildOf("Chapter5", "Stars")), "6/120");
    EXPECT_EQ(TextOf(ChildOf("Chapter6", "Stars")), "3/120");
    EXPECT_EQ(TextOf(ChildOf("Chapter1", "Stars")), "0/120");
    // The chapter's first level is the one that teaches.
    for (int n : {1, 41, 161, 241})
        EXPECT_TRUE(ChildOf("LevelButton" + std::to_string(n), "Teaches")->activeInHierarchy()) << n;
    for (int n : {2, 40, 162, 280})
        EXPECT_FALSE(ChildOf("LevelButton" + std::to_string(n), "Teaches")->activeInHierarchy()) << n;
    // Each chapter's buttons are a band in a touch of its sky.
    auto tint = [&](int n) {
        return Find("LevelButton" + std::to_string(n))->GetComponent<UIImage>()->color;
    };
    for (int n : {1, 40, 41, 160, 161, 280})
        EXPECT_EQ(tint(n), ChapterHolding(w, n)->tint) << n;
    EXPECT_NE(tint(160), tint(161));
    EXPECT_EQ(tint(1), Vec3(1.0f)) << "the first chapter's buttons as painted";

    Click("Chapter3");
    w.Step(1);
    EXPECT_TRUE(InView("LevelButton81"));
    EXPECT_EQ(Map()->ChapterInView(), 3);
    EXPECT_EQ(SpriteOf("Sky"), Chapters(w)[2].sky);

    // By keyboard (or a pad's stick): the ring goes along the strip and Enter takes the map there.
    auto ui = SystemOf(w);
    ASSERT_TRUE(ui);
    auto focused = [&] { return ui->shownFocus() ? ui->shownFocus()->name : std::string(); };
    PressKey(Key::Tab);
    for (int i = 0; i < 12 && focused().rfind("Chapter", 0) != 0; ++i)
        PressKey(Key::Up);
    for (int i = 0; i < 7 && focused() != "Chapter6"; ++i)
        PressKey(focused() < "Chapter6" ? Key::Right : Key::Left);
    ASSERT_TRUE(ui->shownFocus());
    ASSERT_EQ(ui->shownFocus()->name, "Chapter6");
    PressKey(Key::Enter);
    w.Step(1);
    EXPECT_EQ(Map()->ChapterInView(), 6);
    EXPECT_TRUE(InView("LevelButton201"));
    Click("Chapter3");
    w.Step(1);

    // The journey is where the player left it when they come back from a level of it.
    AddLevel("Level85");
    Click("LevelButton85");
    ASSERT_EQ(w.activeSceneName(), "Level85");
    OpenMapFromTheMenu();
    EXPECT_EQ(Map()->ChapterInView(), 3);

    // Scrolling on (End key) the heading follows the chapter in view.
    PressKey(Key::End);
    w.Step(1);
    EXPECT_EQ(Map()->ChapterInView(), 7);
    EXPECT_TRUE(InView("LevelButton280"));
}

TEST_F(ChaptersTest, NextOnAChaptersLastLevelShowsTheCardThenTheNextChapter) {
    prefs::SetInt("Score_Level1", 300);
    prefs::SetInt("Score_Level2", 100);
    const Json file = ReadJsonFile(ContentDir() / "levels" / "Level40.json", "Level40");
    SimOptions o;
    o.scene = "Level40";
    o.prefs = SimOptions::Prefs::Keep;
    o.seconds = 30.0;
    o.stopAfterOutcome = 0.0;
    ASSERT_EQ(RunSimulation(w, o, InputTimeline::Parse(file["solution"], "Level40")).result, "pass");
    ASSERT_TRUE(RunUntil([&] { return Clickable("Next"); }, 3.0f));
    Click("Next");
    ASSERT_EQ(w.activeSceneName(), "ChapterComplete");
    w.Step(1);
    EXPECT_EQ(TextOf(Find("Title")), "Chapter 1 complete");
    EXPECT_EQ(TextOf(Find("Name")), Chapters(w)[0].name);
    // Level 40's own pass (three stars with its one arrow), level 1's three and level 2's one.
    EXPECT_EQ(TextOf(Find("Stars")), "7/120");
    EXPECT_EQ(TextOf(Find("NextName")), "Next: " + Chapters(w)[1].name);
    Click("Continue");
    EXPECT_EQ(w.activeSceneName(), "Level41");
}

} // namespace
} // namespace rs
