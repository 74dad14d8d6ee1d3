#pragma once
// The SDL_mixer audio backend: music streams (one at a time) and short effects on mixer
// channels. With no audio device the game runs silent: Open fails with one log line and the
// game keeps its players' state as if heard. SDL types stay in SdlAudio.cpp.
#include "engine/audio/Audio.h"

#include <map>
#include <memory>
#include <string>

namespace rs {

class SdlAudio : public AudioBackend {
  public:
    SdlAudio();
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    /// Opens the audio device (starting SDL's audio subsystem if needed). False, with one log
    /// line, when there is none; the backend then stays silent.
    bool Open();
    bool isOpen() const { return open_; }

    void Play(AudioSource& s) override;
    void Stop(AudioSource& s) override;
    void PlayEffect(const std::string& clip, float volume) override;
    void VolumeChanged(AudioSource& s) override;

    /// Everything paused (the window went to the background) or playing again.
    void SetPaused(bool paused);
    bool paused() const { return paused_; }
    /// The AudioSource whose music is streaming now, if any (tests).
    const AudioSource* currentMusic() const { return musicOwner_.lock() ? musicSource_ : nullptr; }

  private:
    struct Clip;
    Clip* LoadChunk(const std::string& clip);
    void* LoadMusic(const std::string& clip);
    /// The clip decoded and played back at `pitch`; only the latest such copy is kept.
    Clip* LoadPitched(const std::string& clip, float pitch);
    void HaltMusic();

    bool open_ = false;
    bool startedSubsystem_ = false;
    bool paused_ = false;
    std::map<std::string, std::unique_ptr<Clip>> chunks_;
    std::map<std::string, void*> music_; // Mix_Music* by clip
    const AudioSource* musicSource_ = nullptr;
    std::weak_ptr<Lifetime> musicOwner_;
    /// Music at a pitch of its own plays from memory on this reserved channel (-1: none now).
    int musicChannel_ = -1;
    std::string pitchedKey_;
    std::unique_ptr<Clip> pitched_;
    /// Looping effects (not music) hold a mixer channel until stopped.
    std::map<const AudioSource*, std::pair<int, const void*>> channels_; // channel, chunk
};

} // namespace rs
