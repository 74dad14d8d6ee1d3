#pragma once
// Audio players. A clip is a file under content/audio/. In simulation mode nothing is heard but
// the player still records whether it plays, so tests can ask.
#include "engine/core/Component.h"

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
    static void Describe(TypeBuilder<AudioSource>& t);

    void Play();
    void Stop();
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
};
void SetAudioBackend(AudioBackend* backend);
AudioBackend* GetAudioBackend();
/// A short effect, e.g. "audio/cut.ogg"; silent without a backend.
void PlaySoundEffect(const std::string& clip, float volume = 1.0f);

} // namespace rs
