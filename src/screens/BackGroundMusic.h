#pragma once
// The one background-music player of a run: it survives every scene load and follows the
// music setting. Its object also carries the AudioSource that plays the track.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace rs {

template <class T> class TypeBuilder;

class BackGroundMusic : public Behaviour {
  public:
    static void Describe(TypeBuilder<BackGroundMusic>& t);

    /// The living player, or null; only the class sets it.
    static BackGroundMusic* Instance() { return instance_.get(); }

    /// Keeps the first player of a run; a later one removes itself at once.
    void OnCreate() override;

    /// Starts the audio when "BackGroundMusicON" reads 1, stops it otherwise.
    void TogggleBackGroundMusic();
    /// Start / stop the living player's audio, whatever the setting.
    void Play();
    void Stop();
    /// Plays at the scene's volume times the stored music volume (percent, default 100).
    void ApplyVolume();
    /// The living player's tune at this playback rate (a chapter's key and tempo); a tune
    /// that is playing starts again at it. The same rate again changes nothing.
    static void SetPitch(float pitch);
    /// Plays at the scene's volume times `percent` without storing it: the music follows a
    /// volume slider while the player drags it.
    void PreviewVolume(int percent);

  private:
    static inline Ref<BackGroundMusic> instance_;
    /// The clip's own volume, as the scene gives it.
    float sceneVolume_ = -1.0f;
};

} // namespace rs
