// The main menu: Play, the settings dialog with its three stored settings, the music player
// that lives for the whole run, and the quit dialog.
#include "ScreenTestSupport.h"

#include "engine/audio/Audio.h"
#include "screens/BackGroundMusic.h"
#include "screens/Mainmenu.h"
#include "support/LogCapture.h"

#include <climits>
#include <optional>

namespace rs {
namespace {

using namespace rs::testing;

// Opens the main menu with chosen stored settings, presses its buttons or Esc, and compares the
// scene, the dialogs, the saved values and the music that result. Values the menu should start
// from are stored before it is loaded. The music tests first load a scene that holds the player
// and then the menu, so they also depend on the player outliving a scene change. Cancelling a
// dialog is recognised by the menu being loaded again, which the recorded scene loads show.
class MainMenuTest : public ScreenTest {
  protected:
    // One character per check mark in the order music, sound, alarm: "*.*" means that just the
    // sound is off.
    std::string Checks() {
        std::string s;
        for (const char* n : {"background_sound_check", "sound_check", "alarm_check"})
            s += Shown(n) ? "*" : ".";
        return s;
    }
    /// The menu with a music player beside it, as after the startup screen.
    void LoadMenuWithMusic() {
        // The player gets a scene of its own because the menu replaces that scene: whatever
        // MusicPlaying finds afterwards has survived the load.
        w.scenes().AddScene("MusicHolder",
                            {{"objects",
                              {{{"name", "Music"},
                                {"components",
                                 {{{"type", "AudioSource"}, {"clip", "audio/music.ogg"}, {"loop", true}},
                                  {{"type", "BackGroundMusic"}}}}}}}});
        LoadNow("MusicHolder");
        LoadNow("MainMenu");
    }
    bool MusicPlaying() { return Find("Music")->GetComponent<AudioSource>()->isPlaying(); }
};

// The stored number is the last level passed, and Play goes one further: 41 leads to Level42 and
// 279 to Level280. After 280 there is no next level, so the dialog appears instead. Negative
// values act like 0 and values above 280 like 280.
TEST_F(MainMenuTest, PlayStartsTheLevelAfterTheFurthestPassed) {
    // A stored value that no pass could have written counts as the nearest one that could.
    const std::pair<std::optional<int>, const char*> cases[] = {
        {std::nullopt, "Level1"}, {0, "Level1"},       {41, "Level42"}, {279, "Level280"}, {280, ""},
        {-5, "Level1"},           {INT_MIN, "Level1"}, {1000000, ""},   {INT_MAX, ""}};
    for (const char* l : {"Level1", "Level42", "Level280"})
        AddLevel(l);
    for (auto& [current, level] : cases) {
        SCOPED_TRACE(current.value_or(-1));
        // The case without a stored value has to stay first: the key is not cleared between cases,
        // so further down it would see the value of the case before it.
        if (current) prefs::SetInt("currentLevel", *current);
        LogCapture log;
        LoadNow("MainMenu");
        Click("Play");
        if (*level) {
            EXPECT_EQ(w.activeSceneName(), level);
        } else {
            EXPECT_EQ(w.activeSceneName(), "MainMenu");
            EXPECT_TRUE(Shown("GameCompleteDialog"));
            w.Step(1);
            EXPECT_EQ(dialogsShown, (std::vector<std::string>{"GameCompleteDialog"}));
            // Emptied so that the next case that ends in the dialog is compared with its own
            // dialogs alone.
            dialogsShown.clear();
        }
        // Both 0 and 280 are valid and log nothing; a value beyond either end is reported exactly
        // once.
        const bool outOfRange = current && (*current < 0 || *current > 280);
        EXPECT_EQ(CountLines(log.Errors(), "\"currentLevel\" is"), outOfRange ? 1u : 0u) << log.ErrorText();
    }
}

TEST_F(MainMenuTest, TheMenuCreatesItsDialogsHiddenAndTheMapButtonOpensTheMapLoadingScreen) {
    LoadNow("MainMenu");
    for (const char* d : {"SettingsDialog", "QuitDialog", "GameCompleteDialog"}) {
        // Being present and being shown are checked apart, since a dialog that was never created
        // would also count as not shown.
        ASSERT_TRUE(Find(d)) << d;
        EXPECT_FALSE(Shown(d)) << d;
    }
    EXPECT_TRUE(dialogsShown.empty());
    Click("LevelMapButton");
    EXPECT_EQ(w.activeSceneName(), "LoadingScreenLevelMap");
}

TEST_F(MainMenuTest, SettingsShowTheirStoredValuesAndToggleThem) {
    struct Case {
        const char* name;
        std::map<std::string, int> stored;
        const char* toggle; // button clicked once, or ""
        const char* checks; // music, sound, alarm
        std::map<std::string, int> saved;
    };
    // A setting that was never stored shows as on, while a stored 5 shows as off, so toggling from
    // 5 turns it on and writes 1. `saved` is the whole content expected afterwards: looking at the
    // settings must not write anything.
    const Case cases[] = {
        {"FirstRun", {}, "", "***", {}},
        {"StoredFiveIsOff", {{"SoundON", 5}}, "", "*.*", {{"SoundON", 5}}},
        {"ToggleFromFiveWritesOne", {{"SoundON", 5}}, "sound_button", "***", {{"SoundON", 1}}},
        {"ToggleAlarmOff", {}, "alarm_button", "**.", {{"AlarmON", 0}}},
        {"ToggleAlarmBackOn", {{"AlarmON", 0}}, "alarm_button", "***", {{"AlarmON", 1}}},
        {"ToggleMusicOff", {}, "background_sound_button", ".**", {{"BackGroundMusicON", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from an empty store, as `saved` is compared in full. The database is
        // closed before its file is removed and then opened anew.
        prefs::Close();
        std::filesystem::remove(dir_ / "progress.sqlite");
        prefs::Open(dir_ / "progress.sqlite");
        for (auto& [k, v] : c.stored)
            prefs::SetInt(k, v);
        LoadNow("MainMenu");
        Click("Settings");
        w.Step(1);
        ASSERT_TRUE(Shown("SettingsDialog"));
        if (*c.toggle) Click(c.toggle);
        EXPECT_EQ(Checks(), c.checks);
        EXPECT_EQ(Saved(), c.saved);
    }
}

TEST_F(MainMenuTest, TogglingMusicTwiceStopsAndRestartsIt) {
    LoadMenuWithMusic();
    EXPECT_TRUE(MusicPlaying());
    Click("Settings");
    Click("background_sound_button");
    EXPECT_FALSE(MusicPlaying());
    // The toggle has to do both: act on the player at once and store the choice for the next run.
    EXPECT_EQ(Saved()["BackGroundMusicON"], 0);
    Click("background_sound_button");
    EXPECT_TRUE(MusicPlaying());
    EXPECT_EQ(Saved()["BackGroundMusicON"], 1);
    // The back button closes the dialog by loading the menu afresh; the music goes on.
    Click("Back");
    EXPECT_EQ(w.activeSceneName(), "MainMenu");
    EXPECT_FALSE(Shown("SettingsDialog"));
    EXPECT_TRUE(MusicPlaying());
}

TEST_F(MainMenuTest, MusicFollowsTheStoredSettingWhenThePlayerIsCreated) {
    // Stored before the scene with the player is loaded, because the player takes up the setting
    // when it is created.
    prefs::SetInt("BackGroundMusicON", 0);
    LoadMenuWithMusic();
    EXPECT_FALSE(MusicPlaying());
    // Play and Stop act on the living player whatever the setting.
    BackGroundMusic::Instance()->Play();
    EXPECT_TRUE(MusicPlaying());
    BackGroundMusic::Instance()->Stop();
    EXPECT_FALSE(MusicPlaying());
}

TEST_F(MainMenuTest, ASecondMusicPlayerRemovesItselfAndTheFirstPlaysOn) {
    int plays = 0;
    // Counts the audio events that report something playing, so a second start of the music would
    // show even if it was brief.
    const int sink = trace::AddSink([&](const Json& e) {
        if (e.value("type", "") == "audio" && e.value("playing", false)) ++plays;
    });
    LoadMenuWithMusic();
    BackGroundMusic* first = BackGroundMusic::Instance();
    ASSERT_TRUE(first);
    // Loading the holder again brings in a second "Music" object beside the one that survived; the
    // step after it lets the surplus one go before the objects are counted.
    LoadNow("MusicHolder");
    w.Step(1);
    int players = 0;
    for (Object* o : w.AllObjects())
        if (o->name == "Music") ++players;
    EXPECT_EQ(players, 1);
    EXPECT_EQ(BackGroundMusic::Instance(), first);
    EXPECT_TRUE(first->object().GetComponent<AudioSource>()->isPlaying());
    EXPECT_EQ(plays, 1);
    // The sink refers to the local `plays`, so it has to be gone before the test returns.
    trace::RemoveSink(sink);
}

TEST_F(MainMenuTest, QuitDialogCancelReloadsTheMenuAndOkEndsTheRun) {
    LoadNow("MainMenu");
    Click("Quit");
    EXPECT_TRUE(Shown("QuitDialog"));
    // Behind the dialog the menu's buttons are out of reach.
    EXPECT_FALSE(Clickable("Play"));
    // Cleared so that the list holds just what Cancel loads: the menu, exactly once.
    scenesLoaded.clear();
    Click("Cancel");
    EXPECT_EQ(scenesLoaded, (std::vector<std::string>{"MainMenu"}));
    for (const char* d : {"SettingsDialog", "QuitDialog", "GameCompleteDialog"})
        EXPECT_FALSE(Shown(d)) << d;
    EXPECT_FALSE(w.quitRequested());
    // Cancel has loaded a fresh menu with its dialogs hidden, so the quit dialog must be opened
    // again to reach OK.
    Click("Quit");
    Click("OK");
    EXPECT_TRUE(w.quitRequested());
}

TEST_F(MainMenuTest, EscOpensTheQuitDialogAndEscAgainCancelsIt) {
    LoadNow("MainMenu");
    PressKey(Key::Escape);
    EXPECT_TRUE(Shown("QuitDialog"));
    scenesLoaded.clear();
    // With the dialog open, Esc does the same as Cancel: it loads the menu again and does not ask
    // the run to end.
    PressKey(Key::Escape);
    EXPECT_EQ(scenesLoaded, (std::vector<std::string>{"MainMenu"}));
    EXPECT_FALSE(Shown("QuitDialog"));
    EXPECT_FALSE(w.quitRequested());
}

} // namespace
} // namespace rs
