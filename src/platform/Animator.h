#pragma once
// Animation controllers are data (content/animations/<name>.json: states with sprite frames or
// poses, and transitions on float and bool parameters). Behaviours only set parameters; the
// animator picks the state and the frame, and its SpriteRenderer shows it.
#include "platform/Component.h"

#include <map>
#include <string>

namespace rs {

template <class T> class TypeBuilder;

class Animator : public Component {
public:
    /// Controller path under content/, e.g. "animations/boy".
    std::string controller;
    static void Describe(TypeBuilder<Animator>& t);

    void SetFloat(const std::string& name, float value);
    void SetBool(const std::string& name, bool value);
    float GetFloat(const std::string& name) const;
    bool GetBool(const std::string& name) const;
    /// Name of the current state ("" without a controller).
    const std::string& state() const { return state_; }
    /// Seconds since the current state was entered.
    float stateTime() const { return stateTime_; }

    /// Advances states and frames; the renderer or the world's animation pass calls it.
    void Advance(float dt);
    /// Sprite of the current frame ("" when the controller gives none).
    const std::string& currentSprite() const { return sprite_; }

    void OnCreate() override;

private:
    std::map<std::string, float> floats_;
    std::map<std::string, bool> bools_;
    std::string state_;
    float stateTime_ = 0.0f;
    std::string sprite_;
    std::shared_ptr<const struct AnimationController> ctrl_;
    void Evaluate();
};

} // namespace rs
