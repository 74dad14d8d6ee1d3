/*
 * Passes sounds on to a backend plugged in at run time, while each AudioSource keeps its own
 * playing flag and trace events, so that playback can be followed without one.
 */
#include "engine/audio/Audio.h"

#include "engine/core/Registry.h"
#include "engine/core/Trace.h"

#include <algorithm>

namespace rs {

namespace {
// Not owned: whoever sets it keeps it alive until it is replaced or set to null.
AudioBackend* gBackend = nullptr;
std::function<float()>& Gain() {
    // Set from static initialisers of the game: made on first use, whatever the order.
    static std::function<float()> gain;
    return gain;
}
} // namespace

void SetEffectsGain(std::function<float()> gain) {
    Gain() = std::move(gain);
}
float EffectsGain() {
    // Clamped, so a gain function can only make effects quieter, never louder than their own
    // volume.
    return Gain() ? std::clamp(Gain()(), 0.0f, 1.0f) : 1.0f;
}

void SetAudioBackend(AudioBackend* backend) {
    gBackend = backend;
}
AudioBackend* GetAudioBackend() {
    return gBackend;
}
void PlaySoundEffect(const std::string& clip, float volume) {
    if (!gBackend) return;
    const float gain = EffectsGain();
    if (gain > 0.0f) gBackend->PlayEffect(clip, volume * gain);
}

void AudioSource::Describe(TypeBuilder<AudioSource>& t) {
    t.field("clip", &AudioSource::clip, AssetKind::Sound)
        .field("loop", &AudioSource::loop)
        .field("volume", &AudioSource::volume, FieldRange{0, 1})
        .field("playOnAwake", &AudioSource::playOnAwake)
        .field("music", &AudioSource::music)
        .field("pitch", &AudioSource::pitch, FieldRange{0.5f, 2.0f});
}
RS_REGISTER_COMPONENT(AudioSource)

void AudioSource::OnCreate() {
    if (playOnAwake) Play();
}

void AudioSource::Play() {
    playing_ = true;
    trace::Emit("audio", {{"clip", clip}, {"playing", true}});
    if (gBackend) gBackend->Play(*this);
}

void AudioSource::Stop() {
    if (playing_) trace::Emit("audio", {{"clip", clip}, {"playing", false}});
    playing_ = false;
    // Reaches the backend even if the source was not playing; only the trace event depends on the
    // flag.
    if (gBackend) gBackend->Stop(*this);
}

void AudioSource::SetVolume(float v) {
    volume = std::clamp(v, 0.0f, 1.0f);
    if (playing_ && gBackend) gBackend->VolumeChanged(*this);
}

void AudioSource::OnDestroy() {
    // The backend was handed a reference to this source, so it is told to stop before the source
    // goes away. No trace event is emitted here.
    if (playing_ && gBackend) gBackend->Stop(*this);
    playing_ = false;
}

} // namespace rs
