#include "screens/VolumeSlider.h"

#include "engine/core/Object.h"
#include "engine/core/Registry.h"
#include "engine/draw/UI.h"
#include "engine/input/Input.h"
#include "engine/services/PreferenceStore.h"
#include "rules/SettingKeys.h"
#include "screens/BackGroundMusic.h"

#include <algorithm>
#include <cmath>

namespace rs {

void VolumeSlider::Describe(TypeBuilder<VolumeSlider>& t) {
    t.field("key", &VolumeSlider::key);
}
RS_REGISTER_COMPONENT(VolumeSlider)

void VolumeSlider::Start() {
    stored_ = std::clamp(prefs::GetInt(key, 100), 0, 100);
    if (Slider* s = object().GetComponent<Slider>()) s->value = static_cast<float>(stored_) / 100.0f;
}

void VolumeSlider::Update() {
    // One write when the player lets go, not one for every frame of the drag: each write is
    // its own synced transaction. The music follows the drag as it goes.
    if (!Input::PointerHeld()) {
        Store();
        return;
    }
    const Slider* s = object().GetComponent<Slider>();
    if (!s || key != SettingKeys::MusicVolume) return;
    const int percent = static_cast<int>(std::lround(std::clamp(s->value, 0.0f, 1.0f) * 100.0f));
    if (percent == heard_) return;
    heard_ = percent;
    if (BackGroundMusic* music = BackGroundMusic::Instance()) music->PreviewVolume(percent);
}

void VolumeSlider::OnDisable() {
    if (started()) Store();
}

void VolumeSlider::Store() {
    const Slider* s = object().GetComponent<Slider>();
    if (!s) return;
    const int percent = static_cast<int>(std::lround(std::clamp(s->value, 0.0f, 1.0f) * 100.0f));
    if (percent == stored_) return;
    stored_ = percent;
    prefs::SetInt(key, percent);
    if (key == SettingKeys::MusicVolume)
        if (BackGroundMusic* music = BackGroundMusic::Instance()) music->ApplyVolume();
}

} // namespace rs
