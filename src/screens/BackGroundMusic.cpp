/*
 * Keeps one music object alive across scene loads and drives its AudioSource from the stored
 * switch and volume. OnCreate claims the shared instance_ and then applies the settings to its own
 * source. Play, Stop and SetPitch go through instance_ instead, so calling Play on a duplicate
 * still reaches the player that survives.
 */
#include "screens/BackGroundMusic.h"

#include "engine/audio/Audio.h"
#include "engine/core/Registry.h"
#include "engine/services/PreferenceStore.h"
#include "rules/Const.h"
#include "rules/SettingKeys.h"

#include <algorithm>

namespace rs {

void BackGroundMusic::Describe(TypeBuilder<BackGroundMusic>& t) {
    t.action("Play", &BackGroundMusic::Play)
        .action("Stop", &BackGroundMusic::Stop)
        .action("TogggleBackGroundMusic", &BackGroundMusic::TogggleBackGroundMusic)
        .action("ApplyVolume", &BackGroundMusic::ApplyVolume);
}
RS_REGISTER_COMPONENT(BackGroundMusic)

void BackGroundMusic::OnCreate() {
    // Returning before instance_ is assigned leaves the first player in charge, and the duplicate
    // starts no second track.
    if (BackGroundMusic* living = instance_.get(); living && living != this) {
        Destroy(&object());
        return;
    }
    instance_ = this;
    object().DontDestroyOnLoad();
    TogggleBackGroundMusic();
}

void BackGroundMusic::ApplyVolume() {
    PreviewVolume(prefs::GetInt(SettingKeys::MusicVolume, 100));
}

void BackGroundMusic::PreviewVolume(int percent) {
    AudioSource* audio = object().GetComponent<AudioSource>();
    if (!audio) return;
    // Read once, while -1 still marks it as unset, so percentages do not compound: a scene volume
    // of 0.8 gives 0.4 at 50 percent and 0.8 again at 100.
    if (sceneVolume_ < 0.0f) sceneVolume_ = audio->volume;
    audio->SetVolume(sceneVolume_ * static_cast<float>(std::clamp(percent, 0, 100)) / 100.0f);
}

void BackGroundMusic::TogggleBackGroundMusic() {
    AudioSource* audio = object().GetComponent<AudioSource>();
    if (!audio) return;
    ApplyVolume();
    if (prefs::GetInt(Const::BackGroundMusicKey, 1) == 1) {
        // Already playing stays as it is: the track does not start over.
        if (!audio->isPlaying()) audio->Play();
    } else {
        audio->Stop();
    }
}

void BackGroundMusic::Play() {
    if (BackGroundMusic* living = instance_.get())
        if (AudioSource* audio = living->object().GetComponent<AudioSource>()) audio->Play();
}

void BackGroundMusic::SetPitch(float pitch) {
    BackGroundMusic* living = instance_.get();
    AudioSource* audio = living ? living->object().GetComponent<AudioSource>() : nullptr;
    if (!audio || audio->pitch == pitch) return;
    audio->pitch = pitch;
    if (audio->isPlaying()) audio->Play();
}

void BackGroundMusic::Stop() {
    if (BackGroundMusic* living = instance_.get())
        if (AudioSource* audio = living->object().GetComponent<AudioSource>()) audio->Stop();
}

} // namespace rs
