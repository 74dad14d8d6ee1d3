#pragma once
// The sound effects a test's game played, in order: an audio backend that only writes them down.
#include "engine/audio/Audio.h"

#include <algorithm>
#include <string>
#include <vector>

namespace rs::testing {

class RecordedSounds : public AudioBackend {
  public:
    RecordedSounds() { SetAudioBackend(this); }
    ~RecordedSounds() override { SetAudioBackend(nullptr); }
    RecordedSounds(const RecordedSounds&) = delete;
    RecordedSounds& operator=(const RecordedSounds&) = delete;

    void Play(AudioSource&) override {}
    void Stop(AudioSource&) override {}
    void PlayEffect(const std::string& clip, float) override { effects.push_back(clip); }

    /// How often `clip` ("audio/saw.ogg") was played.
    int Count(const std::string& clip) const {
        return static_cast<int>(std::count(effects.begin(), effects.end(), clip));
    }
    std::vector<std::string> effects;
};

} // namespace rs::testing
