#pragma once
// What the two loading screens share: load the target scene in the background while a bar, a
// percentage and a small walking figure show that something happens, and let the target
// replace the screen once it is fully loaded. `Loading` and `LevelMapLoading` differ only in
// the target and the wait between progress updates.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Registry.h"
#include "engine/draw/UI.h"

#include <string>

namespace rs {

class LoadingScreen : public Behaviour {
  public:
    /// Shows "Loading " followed by the percentage and "%".
    Ref<Text> _progressText;
    /// The progress bar, 0 to 1.
    Ref<Slider> _slider;
    /// The figure's walking speed, world units per second.
    float playerSpeed = 2.0f;
    /// The mark: the figure walks while its world x is at most the mark's.
    Ref<Object> position;
    /// The walking figure.
    Ref<Object> player;

    /// Starts the loading routine.
    void Start() override;
    /// Walks the figure.
    void Update() override;

  protected:
    LoadingScreen(std::string target, float waitSeconds) : target_(std::move(target)), wait_(waitSeconds) {}
    template <class T> static void DescribeFields(TypeBuilder<T>& t) {
        t.template field<Ref<Text>>("_progressText", &T::_progressText)
            .template field<Ref<Slider>>("_slider", &T::_slider)
            .template field<float>("playerSpeed", &T::playerSpeed)
            .template field<Ref<Object>>("position", &T::position)
            .template field<Ref<Object>>("player", &T::player);
    }

  private:
    Routine LoadSceneAsync();
    void ShowProgress(float sliderValue, const std::string& text);

    std::string target_;
    float wait_;
};

} // namespace rs
