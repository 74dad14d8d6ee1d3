// The SDL_mixer backend with SDL's dummy audio driver (a real mixer, no speakers needed), and
// the game running silent when there is no audio device at all.
#include "engine/audio/Audio.h"
#include "engine/core/Content.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/World.h"
#include "engine/sdl/SdlAudio.h"
#include "engine/services/PreferenceStore.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace rs {
namespace {

/// Sets SDL's audio driver for one test and puts the old value back.
class AudioDriver {
  public:
    // The old value is copied into saved_ before setenv runs, because setenv may invalidate the
    // pointer getenv returned. Tests declare this object before their SdlAudio, so the driver name
    // is in place when Open runs and is restored only after the audio object is destroyed.
    explicit AudioDriver(const char* name) {
        if (const char* old = std::getenv("SDL_AUDIODRIVER")) saved_ = old;
        setenv("SDL_AUDIODRIVER", name, 1);
    }
    ~AudioDriver() {
        // An empty saved_ stands for a variable that was not set, so it is removed rather than set
        // to an empty string.
        if (saved_.empty())
            unsetenv("SDL_AUDIODRIVER");
        else
            setenv("SDL_AUDIODRIVER", saved_.c_str(), 1);
    }

  private:
    std::string saved_;
};

// One player takes the music path and the other is a looping effect, so a single scene exercises
// both. The music's volume of 0.6 is the number the volume checks below work from.
const Json kMusicScene = Json::parse(R"({"objects": [
    {"name": "Music", "components": [{"type": "AudioSource", "clip": "audio/music.ogg", "loop": true, "volume": 0.6,
                                      "music": true, "playOnAwake": true}]},
    {"name": "Buzz", "components": [{"type": "AudioSource", "clip": "audio/saw.ogg", "loop": true, "playOnAwake": true}]}]})");

class AudioTest : public ::testing::Test {
  protected:
    void SetUp() override { prefs::OpenInMemory(); }
    void TearDown() override {
        // A failed ASSERT leaves a test before its own reset, and the backend is a local of that
        // test, so the pointer is cleared here too.
        SetAudioBackend(nullptr);
        prefs::Close();
    }
};

TEST_F(AudioTest, NoDeviceMeansSilentPlayAndOneLogLine) {
    AudioDriver driver("no_such_audio_driver");
    int lines = 0;
    // The sink captures the local counter by reference, so it has to be removed before the test
    // returns.
    const int sink = Log::AddSink([&](bool, std::string_view line) {
        if (line.find("audio") != std::string_view::npos) ++lines;
    });
    {
        SdlAudio audio;
        EXPECT_FALSE(audio.Open());
        SetAudioBackend(&audio);
        World world;
        world.scenes().AddScene("Music", kMusicScene);
        world.LoadSceneNow("Music");
        world.Step(3);
        // The game still knows what plays (the settings dialog and the tests rely on it).
        EXPECT_TRUE(world.FindObject("Music")->GetComponent<AudioSource>()->isPlaying());
        PlaySoundEffect("audio/click.ogg");
        // The component's playing state and the backend's current music are separate: the first
        // stays true while the second has nothing to point at.
        EXPECT_EQ(audio.currentMusic(), nullptr);
        SetAudioBackend(nullptr);
    }
    Log::RemoveSink(sink);
    // One line covers the failed Open, both players of the scene and the click; a line for each
    // sound would raise the count.
    EXPECT_EQ(lines, 1);
}

TEST_F(AudioTest, MusicAndLoopingEffectsPlayUntilStoppedOrDestroyed) {
    AudioDriver driver("dummy");
    SdlAudio audio;
    ASSERT_TRUE(audio.Open()) << SDL_GetError();
    SetAudioBackend(&audio);
    {
        World world;
        world.scenes().AddScene("Music", kMusicScene);
        world.LoadSceneNow("Music");
        world.Step(1);
        auto* music = world.FindObject("Music")->GetComponent<AudioSource>();
        EXPECT_EQ(audio.currentMusic(), music);
        EXPECT_TRUE(Mix_PlayingMusic());
        // An argument of -1 asks for the volume without changing it. With MIX_MAX_VOLUME at 128,
        // 0.6 gives 76.8, and adding 0.5 before the cast rounds it to 77.
        EXPECT_EQ(Mix_VolumeMusic(-1), static_cast<int>(0.6f * MIX_MAX_VOLUME + 0.5f));
        EXPECT_EQ(Mix_Playing(-1), 1); // the saw's buzz

        // In the background everything pauses and comes back.
        audio.SetPaused(true);
        EXPECT_TRUE(Mix_PausedMusic());
        // SDL_mixer still counts a paused channel as playing, so equal counts mean that no effect
        // was left running.
        EXPECT_EQ(Mix_Paused(-1), Mix_Playing(-1));
        audio.SetPaused(false);
        EXPECT_FALSE(Mix_PausedMusic());

        music->Stop();
        EXPECT_FALSE(Mix_PlayingMusic());
        EXPECT_EQ(audio.currentMusic(), nullptr);
        music->Play();
        EXPECT_TRUE(Mix_PlayingMusic());

        // Destroying a player silences it.
        Destroy(world.FindObject("Buzz"));
        world.Step(1);
        EXPECT_EQ(Mix_Playing(-1), 0);
        PlaySoundEffect("audio/click.ogg", 0.5f);
        // The buzz was gone just before, so the one busy channel is the click.
        EXPECT_EQ(Mix_Playing(-1), 1);
    }
    // The world went away with its music player: the stream it owned is stopped.
    EXPECT_FALSE(Mix_PlayingMusic());
    EXPECT_EQ(audio.currentMusic(), nullptr);
    SetAudioBackend(nullptr);
}

// At a pitch other than 1 the tune is not streamed through Mix_Music but played as a chunk of a
// different length on channel 0. The test moves between the two paths and checks that the one left
// behind falls silent.
TEST_F(AudioTest, MusicAtAPitchOfItsOwnPlaysSlowerOrFasterAndBackAsWritten) {
    AudioDriver driver("dummy");
    SdlAudio audio;
    ASSERT_TRUE(audio.Open()) << SDL_GetError();
    SetAudioBackend(&audio);
    {
        World world;
        world.scenes().AddScene("Music", kMusicScene);
        world.LoadSceneNow("Music");
        world.Step(1);
        auto* music = world.FindObject("Music")->GetComponent<AudioSource>();
        // Mix_LoadWAV converts to the opened device's format, so this needs Open first, and its
        // byte length can then be compared directly with that of the chunk on channel 0.
        Mix_Chunk* written = Mix_LoadWAV((world.scenes().contentDir() / "audio/music.ogg").string().c_str());
        ASSERT_NE(written, nullptr) << Mix_GetError();

        // pitch -> how much longer the tune lasts
        for (float pitch : {0.8f, 1.25f}) {
            SCOPED_TRACE(pitch);
            music->pitch = pitch;
            music->Play();
            EXPECT_FALSE(Mix_PlayingMusic());
            EXPECT_EQ(audio.currentMusic(), music);
            ASSERT_EQ(Mix_Playing(0), 1) << "the music's own channel";
            const double ratio = static_cast<double>(Mix_GetChunk(0)->alen) / written->alen;
            // Pitch 0.8 should give 1.25 times the bytes, and pitch 1.25 should give 0.8 times.
            EXPECT_NEAR(ratio, 1.0 / pitch, 0.001);
            EXPECT_EQ(Mix_Volume(0, -1), static_cast<int>(0.6f * MIX_MAX_VOLUME + 0.5f));
            // Effects never take the music's channel.
            for (int i = 0; i < 20; ++i)
                PlaySoundEffect("audio/click.ogg", 0.5f);
            // Multiplying the ratio back gives the byte length measured before the clicks, with
            // 0.5 added so that the cast cannot land one short. A click on channel 0 would show
            // its own length instead.
            EXPECT_EQ(Mix_GetChunk(0)->alen, static_cast<Uint32>(ratio * written->alen + 0.5));
        }
        audio.SetPaused(true);
        EXPECT_EQ(Mix_Paused(0), 1);
        audio.SetPaused(false);

        music->pitch = 1.0f;
        music->Play();
        EXPECT_TRUE(Mix_PlayingMusic());
        EXPECT_EQ(Mix_Playing(0), 0) << "one tune at a time";
        music->pitch = 0.9f;
        music->Play();
        // Stop is called while the tune is on channel 0, so both that channel and the music stream
        // must be silent afterwards.
        music->Stop();
        EXPECT_EQ(Mix_Playing(0), 0);
        EXPECT_FALSE(Mix_PlayingMusic());
        Mix_FreeChunk(written);
    }
    SetAudioBackend(nullptr);
}

TEST_F(AudioTest, EveryClipLoadsAndTheMusicLastsOverAMinute) {
    AudioDriver driver("dummy");
    SdlAudio audio;
    ASSERT_TRUE(audio.Open());
    // The world only supplies the content folder here; no scene is loaded and no backend is set.
    World world;
    const auto dir = world.scenes().contentDir() / "audio";
    int clips = 0;
    for (const char* name : {"music", "shoot", "cut", "pass", "fail", "click", "spring", "saw"}) {
        SCOPED_TRACE(name);
        const auto file = dir / (std::string(name) + ".ogg");
        ASSERT_TRUE(std::filesystem::exists(file));
        EXPECT_LT(std::filesystem::file_size(file), 600u * 1024u);
        if (std::string(name) == "music") {
            Mix_Music* m = Mix_LoadMUS(file.string().c_str());
            ASSERT_NE(m, nullptr) << Mix_GetError();
            // SDL_mixer reports a duration it cannot tell as a negative number, which fails this
            // check as well.
            EXPECT_GE(Mix_MusicDuration(m), 60.0);
            Mix_FreeMusic(m);
        } else {
            Mix_Chunk* c = Mix_LoadWAV(file.string().c_str());
            ASSERT_NE(c, nullptr) << Mix_GetError();
            EXPECT_GT(c->alen, 0u);
            Mix_FreeChunk(c);
        }
        ++clips;
    }
    EXPECT_EQ(clips, 8);
}

} // namespace
} // namespace rs
