#pragma once
// A volume slider of the settings dialog: it shows a stored volume (percent, default 100) and
// stores it again when the player lets go of it (or closes the dialog while still holding it).
// The music follows the drag at once; effects read the value each time one plays.
#include "engine/core/Component.h"

#include <string>

namespace rs {

template <class T> class TypeBuilder;

class VolumeSlider : public Behaviour {
  public:
    /// The preference key it stands for ("MusicVolume" or "EffectsVolume").
    std::string key;
    static void Describe(TypeBuilder<VolumeSlider>& t);
    void Start() override;
    void Update() override;
    /// The dialog closes (Back, Escape) with the slider perhaps still held: the value the
    /// player dragged it to is kept, as it is shown.
    void OnDisable() override;

  private:
    /// Writes the slider's value when it differs from the stored one.
    void Store();
    int stored_ = 100;
    int heard_ = -1; // the music volume the drag let the player hear last
};

} // namespace rs
