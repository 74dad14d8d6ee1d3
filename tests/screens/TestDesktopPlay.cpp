// A level played at a desktop: the pause (Escape, the pause button, the window losing the focus),
// the sound switch that silences every effect, and the game-complete message after the last
// level, each driven by the player's input on real templates.
#include "ScreenTestSupport.h"

#include "bow/Bow.h"
#include "engine/audio/Audio.h"
#include "engine/core/Object.h"
#include "engine/draw/Camera.h"
#include "engine/sim/Run.h"
#include "engine/sim/Timeline.h"
#include "rules/SettingKeys.h"
#include "screens/GameCompleteMessage.h"

namespace rs {
namespace {

using namespace rs::testing;

/// Hears every effect the game plays, with the volume it asks for.
struct EarBackend : AudioBackend {
    // Kept in the order played, as clip path and asked volume, so a test can check both silence
    // and loudness.
    std::vector<std::pair<std::string, float>> effects;
    // Music and other sources started through Play leave no entry, so the list holds one-shot
    // effects only.
    void Play(AudioSource&) override {}
    void Stop(AudioSource&) override {}
    void PlayEffect(const std::string& clip, float volume) override { effects.emplace_back(clip, volume); }
    // True if the clip was played at least once, at whatever volume, so the loudness needs its own
    // check.
    bool Heard(const std::string& clip) const {
        return std::any_of(effects.begin(), effects.end(), [&](auto& e) { return e.first == clip; });
    }
};

/// A level with the real bow rig, the in-level buttons and the pause, and a box falling from
/// high up (its height tells whether game time ran).
Json PlayableLevel() {
    // The ground's top is at -4.5 + 0.5 = -4 and the box's underside starts at 12 - 0.25 = 11.75,
    // so the box has 15.75 units to fall and is still moving when the tests compare heights.
    return Json::array(
        {{{"template", "templates/level/bow"}, {"position", {-7, -3}}},
         {{"name", "Ground"},
          {"tag", "ground"},
          {"position", {0, -4.5}},
          {"components", {{{"type", "BoxCollider2D"}, {"size", {40, 1}}}}}},
         {{"name", "Box"},
          {"position", {3, 12}},
          {"components", {{{"type", "Rigidbody2D"}}, {{"type", "BoxCollider2D"}, {"size", {0.5, 0.5}}}}}}});
}

// Loads the playable level and drives it frame by frame through the pointer and the keys. The
// helpers read the loaded scene, so a test calls LoadNow before it shoots, pauses or asks for a
// height.
class DesktopPlayTest : public ScreenTest {
  protected:
    // MainMenu is added empty: it only has to exist for the pause's Menu button to have a scene to
    // go to.
    void SetUp() override {
        ScreenTest::SetUp();
        AddLevel("Level3", PlayableLevel());
        AddLevel("MainMenu");
    }
    // The backend is a local of the test that set it, so a test left early by a failed ASSERT has
    // already destroyed it; it is detached before the base class tears down.
    void TearDown() override {
        SetAudioBackend(nullptr);
        ScreenTest::TearDown();
    }
    static Vec2 Screen(Vec2 p) { return Vec2(Camera::WorldToScreen(Vec3(p, 0.0f))); }
    // Gives the same pointer state for each of the frames. A press or a release is the change of
    // held between one call and the next, so a drag takes several calls.
    void Pointer(Vec2 screen, bool held, int frames = 1) {
        InputFrame in;
        in.pointer = screen;
        in.pointerHeld = held;
        for (int i = 0; i < frames; ++i)
            w.Frame(in);
    }
    /// Press on the bow, pull, let go.
    void Shoot() {
        // The press lands on the bow's own position in PlayableLevel; moving the bow there means
        // changing this point too.
        Pointer(Screen({-7, -3}), true);
        Pointer(Screen({-8, -3.5f}), true, 3);
        // Let go where the pull ended, one unit left and half a unit down of the bow, which sends
        // the arrow up and to the right.
        Pointer(Screen({-8, -3.5f}), false);
    }
    float BoxHeight() { return Find("Box")->position().y; }
    // Both must hold: a dialog over a running world, or a stopped world without its dialog, is not
    // a pause.
    bool Paused() { return Shown("PauseDialog") && w.paused(); }

    enum class Way { Escape, Button, FocusLost };
    void PauseBy(Way way) {
        if (way == Way::Escape) PressKey(Key::Escape);
        if (way == Way::Button) Click("Pause");
        if (way == Way::FocusLost) {
            InputFrame f;
            f.focusLost = true;
            w.Frame(f);
        }
    }
    // FocusLost has no way back here, so a case that pauses by it must name Escape or Button to
    // resume.
    void ResumeBy(Way way) {
        if (way == Way::Escape) PressKey(Key::Escape);
        if (way == Way::Button) Click("Resume");
    }
};

TEST_F(DesktopPlayTest, EscapeAndTheFocusPauseTheLevelAndResumeKeepsItsState) {
    struct Case {
        const char* name;
        Way pause, resume;
    };
    const Case cases[] = {
        {"Escape, Escape again", Way::Escape, Way::Escape},
        {"pause button, Resume", Way::Button, Way::Button},
        {"focus lost, Resume", Way::FocusLost, Way::Button},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadNow("Level3");
        Shoot();
        ASSERT_EQ(Bow::Instance->GetRemainingShootCount(), 4);
        // Lets the box gather speed first, so that a fall going on in the pause would show in its
        // height.
        w.Step(20);
        PauseBy(c.pause);
        ASSERT_TRUE(Paused());
        EXPECT_EQ(w.activeSceneName(), "Level3") << "the attempt is not lost";
        // Compared exactly below, without a tolerance, because a paused world should not take even
        // one small step.
        const float height = BoxHeight(), time = w.time();
        w.Step(60);
        EXPECT_EQ(BoxHeight(), height) << "nothing falls while paused";
        EXPECT_EQ(w.time(), time) << "game time stands still";
        // A full press, pull and release on the bow. The count is checked now and again after
        // resuming, so a shot held back until the pause ends would be caught as well.
        Shoot();
        EXPECT_EQ(Bow::Instance->GetRemainingShootCount(), 4) << "the world takes no input";
        ResumeBy(c.resume);
        EXPECT_FALSE(Paused());
        EXPECT_FALSE(Shown("PauseDialog"));
        EXPECT_EQ(Bow::Instance->GetRemainingShootCount(), 4) << "the level goes on as it was";
        w.Step(10);
        EXPECT_LT(BoxHeight(), height) << "time runs again";
        Shoot();
        EXPECT_EQ(Bow::Instance->GetRemainingShootCount(), 3);
    }
}

TEST_F(DesktopPlayTest, AScriptedRunGoesOnThroughAPauseToTheKeyThatEndsIt) {
    // Game time stands still in the pause, so the timeline counts frames played: the second
    // Escape comes, the shot after it flies, and the run ends on time.
    const InputTimeline timeline = InputTimeline::Parse(Json{{"events",
                                                              {{{"t", 0.5}, {"key", "Escape"}},
                                                               {{"t", 1.5}, {"key", "Escape"}},
                                                               {{"t", 2.0}, {"shot", {-8, -3.5}}}}}},
                                                        "pause.json");
    SimOptions o;
    o.scene = "Level3";
    o.seconds = 3.0;
    o.prefs = SimOptions::Prefs::Keep;
    const SimResult r = RunSimulation(w, o, timeline);
    // The result's time counts the paused second too, unlike the world's own clock checked at the
    // end.
    EXPECT_NEAR(r.time, 3.0, 1e-3);
    const auto paused = r.EventsOfType("paused");
    ASSERT_EQ(paused.size(), 2u);
    // Pausing and resuming each leave a "paused" event, stamped in game time. The clock stood
    // still between them, so both carry the same t though a second of frames was played.
    EXPECT_NEAR(paused[1]["t"].get<double>(), paused[0]["t"].get<double>(), 1e-6);
    EXPECT_EQ(r.shots, 1);
    // 3.0 seconds played less the pause from 0.5 to 1.5 leaves 2.0 of game time.
    EXPECT_NEAR(w.timeExact(), 2.0, 0.05) << "a second of the run was paused";
}

TEST_F(DesktopPlayTest, TheArrowKeysAimTheBowWithThePreviewAndSpaceShoots) {
    LoadNow("Level3");
    Bow& bow = *Bow::Instance;
    // Counts the preview dots on show; a reference whose dot is gone counts as none.
    auto dots = [&] {
        int shown = 0;
        for (const Ref<Object>& d : bow.points())
            shown += d.get() && d->activeSelf() ? 1 : 0;
        return shown;
    };
    auto angle = [&] { return bow.object().eulerAngles().z; };
    PressKey(Key::Up);
    EXPECT_EQ(dots(), 15) << "the same preview as a drag";
    const float first = angle();
    PressKey(Key::Up);
    EXPECT_GT(angle(), first) << "Up lifts the shot";
    // The first Down takes back the second Up, and the second goes below the angle noted after the
    // first Up.
    PressKey(Key::Down);
    PressKey(Key::Down);
    EXPECT_LT(angle(), first);
    std::vector<trace::Json> shots;
    const int sink = trace::AddSink([&](const trace::Json& e) {
        if (e["type"] == "shot") shots.push_back(e);
    });
    PressKey(Key::Space);
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(bow.GetRemainingShootCount(), 4);
    EXPECT_GT(shots[0]["vx"].get<float>(), 0.0f) << "away from the pull, to the right";
    // The first Space used up the aim, so with no arrow key since then this one must do nothing.
    PressKey(Key::Space);
    EXPECT_EQ(shots.size(), 1u) << "Space alone shoots only what the keys aimed";

    // The keyboard's ring or a dialog has the keys: the bow hears none of them.
    w.Run(2.5f); // the dots of the shot are gone
    PressKey(Key::Tab);
    ASSERT_NE(ui::FocusedButton(w), nullptr);
    PressKey(Key::Up);
    EXPECT_EQ(dots(), 0);
    InputFrame mouse;
    // An unpressed pointer near the screen's corner: mouse movement alone takes the ring away,
    // without clicking anything.
    mouse.pointer = {5, 5};
    w.Frame(mouse); // the mouse again: the ring goes
    ASSERT_EQ(ui::FocusedButton(w), nullptr);
    PressKey(Key::Escape);
    ASSERT_TRUE(Paused());
    PressKey(Key::Up);
    PressKey(Key::Space);
    EXPECT_EQ(shots.size(), 1u);
    EXPECT_EQ(bow.GetRemainingShootCount(), 4);
    trace::RemoveSink(sink);
}

TEST_F(DesktopPlayTest, ThePausesButtonsRetryGoToTheMenuAndSwitchSound) {
    LoadNow("Level3");
    PressKey(Key::Escape);
    Click("sound_button");
    EXPECT_EQ(Saved()["SoundON"], 0);
    EXPECT_FALSE(Shown("sound_check"));
    Click("background_sound_button");
    EXPECT_EQ(Saved()["BackGroundMusicON"], 0);
    // Forgets the load made at the start, so the list compared below holds just what Retry loaded:
    // the same level, once.
    scenesLoaded.clear();
    Click("Retry");
    w.Step(1);
    EXPECT_EQ(scenesLoaded, (std::vector<std::string>{"Level3"}));
    EXPECT_FALSE(w.paused()) << "a fresh attempt is not paused";
    PressKey(Key::Escape);
    Click("Menu");
    w.Step(1);
    EXPECT_EQ(w.activeSceneName(), "MainMenu");
    EXPECT_FALSE(w.paused());
}

TEST_F(DesktopPlayTest, TheSoundSwitchAndVolumeGovernEveryEffect) {
    struct Case {
        const char* name;
        // nullopt leaves the key unset, which is not the same as storing 0: an unset switch counts
        // as on and an unset volume as full.
        std::optional<int> soundOn, volume;
        float heardAt; // 0: silent
    };
    // The expected loudness is the volume divided by 100 when the switch is unset or exactly 1,
    // and silence otherwise: 50 with the switch on gives 0.5.
    const Case cases[] = {
        {"nothing stored", std::nullopt, std::nullopt, 1.0f},
        {"switched off", 0, std::nullopt, 0.0f},
        {"any value but 1 is off", 5, std::nullopt, 0.0f},
        {"on at half volume", 1, 50, 0.5f},
        {"on at volume 0", 1, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh store for each case, or a key set by one case would still be there for a later
        // one that expects it unset.
        prefs::OpenInMemory();
        if (c.soundOn) prefs::SetInt("SoundON", *c.soundOn);
        if (c.volume) prefs::SetInt(SettingKeys::EffectsVolume, *c.volume);
        EarBackend ear;
        // Set before the level loads, so effects played while loading are judged too.
        SetAudioBackend(&ear);
        LoadNow("Level3");
        Shoot();
        Click("Pause");
        // Silence means that no effect reaches the backend at all; one played at volume 0 would
        // fail. The message's front() is evaluated only on failure, when the list has an entry.
        if (c.heardAt == 0.0f) {
            EXPECT_TRUE(ear.effects.empty()) << ear.effects.front().first;
        } else {
            ASSERT_TRUE(ear.Heard("audio/shoot.ogg"));
            ASSERT_TRUE(ear.Heard("audio/click.ogg"));
            for (auto& [clip, volume] : ear.effects)
                EXPECT_NEAR(volume, c.heardAt, 1e-4f) << clip;
        }
        // ear goes out of scope at the end of this pass, so it is detached first.
        SetAudioBackend(nullptr);
    }
}

TEST_F(DesktopPlayTest, TheVolumeSlidersStoreTheirValueOnReleaseAndTheMusicFollows) {
    // The source's own 0.6 is the loudest the music gets; the slider scales it, so a quarter gives
    // 0.6 * 0.25 = 0.15.
    w.scenes().AddScene(
        "SettingsTest",
        {{"objects",
          {{{"name", "Music"},
            {"components",
             {{{"type", "AudioSource"}, {"clip", "audio/music.ogg"}, {"music", true}, {"volume", 0.6}},
              {{"type", "BackGroundMusic"}}}}},
           {{"template", "templates/ui/settings"}}}}});
    LoadNow("SettingsTest");
    AudioSource* music = Find("Music")->GetComponent<AudioSource>();
    EXPECT_FLOAT_EQ(music->volume, 0.6f) << "full volume at first";
    struct Case {
        const char* slider;
        float at; // share of the slider's width
        const char* key;
        int stored;
    };
    const Case cases[] = {{"music_volume", 0.25f, "MusicVolume", 25},
                          {"effects_volume", 0.5f, "EffectsVolume", 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slider);
        const UIRect r = *ui::ScreenRectOf(w, *Find(c.slider));
        // z is the width and w the height, so this is the given share along the bar at mid-height.
        const Vec2 p{r.x + r.z * c.at, r.y + r.w * 0.5f};
        InputFrame held;
        // Pressed 40 pixels to the right of the target and then moved onto it, so the final value
        // must come from the drag and not from the press.
        held.pointer = p + Vec2(40, 0);
        held.pointerHeld = true;
        w.Frame(held);
        held.pointer = p;
        w.Frame(held);
        EXPECT_FALSE(Saved().count(c.key)) << "nothing stored while the player still holds it";
        if (std::string(c.key) == "MusicVolume") {
            EXPECT_NEAR(music->volume, 0.6f * c.at, 0.01f) << "the music follows the drag as it goes";
        }
        InputFrame up;
        up.pointer = p;
        w.Frame(up);
        w.Step(1);
        // One percent of slack, as the value comes from a pointer position on the bar.
        EXPECT_NEAR(Saved()[c.key], c.stored, 1);
    }
    // Checked again after the effects slider was dragged, which must leave the music alone.
    EXPECT_NEAR(music->volume, 0.6f * 0.25f, 0.01f);

    // The keyboard: Tab brings the ring to the effects slider, Right moves it a tenth.
    for (int i = 0; i < 20; ++i) {
        const Object* at = ui::FocusedButton(w);
        if (at && at->name == "effects_volume") break;
        PressKey(Key::Tab);
    }
    ASSERT_NE(ui::FocusedButton(w), nullptr);
    ASSERT_EQ(ui::FocusedButton(w)->name, "effects_volume");
    PressKey(Key::Right);
    PressKey(Key::Right);
    w.Step(1);
    // The drag left 50 and each Right adds 10, so two give 70; keys store the value with no
    // release to wait for.
    EXPECT_EQ(Saved()["EffectsVolume"], 70);
}

TEST_F(DesktopPlayTest, NextAfterTheLastLevelSaysHowManyLevelsArePassed) {
    struct Case {
        int passed;
        const char* message;
    };
    const Case cases[] = {
        {1, "Last level done: 1 of 280 passed."},
        {37, "Last level done: 37 of 280 passed."},
        {280, "Every level is passed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.passed);
        // The message counts levels with a stored score, not the highest one reached: with passed
        // at 1 only level 280 has a score, and with 37 it is levels 244 to 280.
        prefs::OpenInMemory();
        // Level 280 and the levels before it, as many as passed.
        for (int level = 280; level > 280 - c.passed; --level)
            prefs::SetInt("Score_Level" + std::to_string(level), 100);
        // Stands in for the real last level with just a Next button wired to LoadNextLevel, and a
        // size so that a click can hit it.
        w.scenes().AddScene(
            "Level280",
            {{"objects",
              {{{"name", "Holder"},
                {"components",
                 {{{"type", "Canvas"}},
                  {{"type", "LevelUIManager"}, {"LevelCompleteTemplate", "templates/ui/game_complete"}}}},
                {"children",
                 {{{"name", "Next"},
                   {"components",
                    {{{"type", "RectTransform"}, {"size", {200, 100}}},
                     {{"type", "Button"}, {"onClick", {"LevelUIManager.LoadNextLevel"}}}}}}}}}}}});
        LoadNow("Level280");
        Click("Next");
        w.Step(1);
        ASSERT_TRUE(AnyShown("GameCompleteDialog"));
        // Objects named Message may also exist hidden, so only an active one is taken.
        const Object* message = nullptr;
        for (Object* o : w.AllObjects())
            if (o->name == "Message" && o->activeInHierarchy()) message = o;
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->GetComponent<Text>()->text, c.message);
    }
}

} // namespace
} // namespace rs
