/*
 * Loads the target scene in the background and keeps the screen alive meanwhile. Start launches a
 * routine that reports progress until the load is ready and then lets the new scene in; Update
 * walks the figure on its own, independent of the progress.
 */
#include "screens/LoadingScreen.h"

#include "engine/core/World.h"
#include "engine/draw/UI.h"

#include <algorithm>
#include <cmath>

namespace rs {

void LoadingScreen::Start() {
    StartRoutine(LoadSceneAsync());
}

void LoadingScreen::ShowProgress(float sliderValue, const std::string& text) {
    if (Slider* s = _slider.get()) s->value = sliderValue;
    if (Text* t = _progressText.get()) t->text = text;
}

Routine LoadingScreen::LoadSceneAsync() {
    co_await NextFrame{};
    std::shared_ptr<AsyncLoad> load = Scenes::LoadAsync(target_);
    // Set before the first wait, so that the target cannot replace this screen before the full bar
    // has been shown.
    load->allowSceneActivation = false;
    while (true) {
        if (load->isDone()) co_return;
        const float progress = load->progress();
        const float p = std::clamp(progress / 0.9f, 0.0f, 1.0f);
        // The bar takes the raw progress and the text the scaled one: at 0.45 the bar stands at
        // 0.45 and the text says 50%.
        ShowProgress(progress, "Loading " + std::to_string(static_cast<int>(std::ceil(p * 100.0f))) + "%");
        // The long wait applies only while progress is above 0 and below about 0.81; after that
        // the load is polled each frame. Progress is read afresh below because it may have moved
        // during the wait.
        if (p > 0.0f && p < 0.9f) co_await WaitSeconds{wait_};
        // The platform holds the progress at exactly 0.9 until activation is allowed.
        if (load->progress() == 0.9f) {
            ShowProgress(1.0f, "Loading 100%");
            load->allowSceneActivation = true;
        }
        co_await NextFrame{};
    }
}

void LoadingScreen::Update() {
    Object* figure = player.get();
    Object* mark = position.get();
    if (!figure || !mark) return;
    // Once past the mark the figure stands still; it never walks back.
    if (figure->position().x <= mark->position().x)
        figure->TranslateSelf({playerSpeed * Time::deltaTime(), 0.0f, 0.0f});
}

} // namespace rs
