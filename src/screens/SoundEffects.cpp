// The game's sound effects (clicks, shots, cuts, springs, the outcome jingles) follow the
// player's sound switch and the effects volume: a player who turns Sound off hears none.
#include "engine/audio/Audio.h"
#include "engine/services/PreferenceStore.h"
#include "rules/Const.h"
#include "rules/SettingKeys.h"

#include <algorithm>

namespace rs {
namespace {

float EffectsGainFromSettings() {
    if (prefs::GetInt(Const::SoundKey, 1) != 1) return 0.0f;
    return static_cast<float>(std::clamp(prefs::GetInt(SettingKeys::EffectsVolume, 100), 0, 100)) / 100.0f;
}

[[maybe_unused]] const bool kEffectsFollowSettings = [] {
    SetEffectsGain(EffectsGainFromSettings);
    return true;
}();

} // namespace
} // namespace rs
