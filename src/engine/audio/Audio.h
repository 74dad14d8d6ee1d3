#pragma once
// Audio players. A clip is a file under content/audio/. In simulation mode nothing is heard but
// the player still records whether it plays, so tests can ask.
#include "engine/core/Component.h"

#include <functional>
#include <string>

namespace rs {

template <class T> class TypeBuilder;

class AudioSource : public Component {
  public:
    /// Path under content/, e.g. "audio/music.ogg".
    std::string clip;
    bool loop = false;
    float volume = 1.0f;
    bool playOnAwake = false;
    /// Music streams (one at a time); other clips are short effects.
    bool music = false;
    /// Playback rate of music, as a tape played faster or slower: 2^(k/12) moves the tune k
    /// semitones up and its tempo with it. Takes effect at the next Play.
    float pitch = 1.0f;
    static void Describe(TypeBuilder<AudioSource>& t);

    void Play();
    void Stop();
    /// Changes the volume (0 to 1), at once if it is playing.
    void SetVolume(float v);
    bool isPlaying() const { return playing_; }

    void OnCreate() override;
    void OnDestroy() override;

  private:
    bool playing_ = false;
};

/// The audio backend (SDL_mixer) plugs in here; without one, playing is only recorded.
struct AudioBackend {
    virtual ~AudioBackend() = default;
    virtual void Play(AudioSource& s) = 0;
    virtual void Stop(AudioSource& s) = 0;
    /// One-shot effect by clip path.
    virtual void PlayEffect(const std::string& clip, float volume) = 0;
    /// The source's volume changed while it may be playing.
    virtual void VolumeChanged(AudioSource& s) { (void)s; }
};
void SetAudioBackend(AudioBackend* backend);
AudioBackend* GetAudioBackend();
/// A short effect, e.g. "audio/cut.ogg", at `volume` times the effects' gain; silent without a
/// backend or at a gain of 0.
void PlaySoundEffect(const std::string& clip, float volume = 1.0f);
/// How loud effects play, 0 (silent) to 1, asked at every effect. The game ties it to its
/// settings; without one it is 1.
void SetEffectsGain(std::function<float()> gain);
float EffectsGain();

} // namespace rs
