#include "engine/audio/Audio.h"

#include "engine/core/Registry.h"
#include "engine/core/Trace.h"

namespace rs {

namespace {
AudioBackend* gBackend = nullptr;
}

void SetAudioBackend(AudioBackend* backend) {
    gBackend = backend;
}
AudioBackend* GetAudioBackend() {
    return gBackend;
}
void PlaySoundEffect(const std::string& clip, float volume) {
    if (gBackend) gBackend->PlayEffect(clip, volume);
}

void AudioSource::Describe(TypeBuilder<AudioSource>& t) {
    t.field("clip", &AudioSource::clip, AssetKind::Sound)
        .field("loop", &AudioSource::loop)
        .field("volume", &AudioSource::volume, FieldRange{0, 1})
        .field("playOnAwake", &AudioSource::playOnAwake)
        .field("music", &AudioSource::music);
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
    if (gBackend) gBackend->Stop(*this);
}

void AudioSource::OnDestroy() {
    if (playing_ && gBackend) gBackend->Stop(*this);
    playing_ = false;
}

} // namespace rs
