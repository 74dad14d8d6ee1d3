#pragma once
// Animation controllers are data (content/animations/<name>.json: states with sprite frames or
// poses, and transitions on float and bool parameters). Behaviours only set parameters; the
// animator picks the state and the frame, and its SpriteRenderer shows it.
//
//   {"initial": "idle",
//    "states": {"idle": {"frames": ["art/boy_idle"]},
//               "walk": {"frames": ["art/boy_walk1", "art/boy_walk2"], "fps": 8, "loop": true},
//               "spin": {"frames": ["art/saw_spin1"], "spin": -540}},
//    "transitions": [{"from": "*", "to": "dead", "when": [{"param": "isDead", "op": "==", "value": true}]}]}
//
// Transitions are tried in file order and the first whose conditions all hold is taken ("from"
// "*" means any other state); a parameter never set reads as 0 / false.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace rs {

template <class T> class TypeBuilder;

/// Reads every controller under `contentDir`/animations and checks that each frame's picture
/// exists; one message per bad file, naming the file and the field.
std::vector<std::string> CheckAnimationControllers(const std::filesystem::path& contentDir);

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
    /// Extra turn of the picture in degrees (counter-clockwise) from states that spin (a saw's
    /// "spin" in degrees per second); the renderer adds it to the object's own rotation.
    float spinAngle() const { return spinAngle_; }
    /// Every picture the controller can show, each once (empty without a controller): the
    /// renderer makes them all at a sprite's size together, so a state entered later does not
    /// rasterise in the middle of play.
    const std::vector<std::string>& allFrames() const;

    void OnCreate() override;

  private:
    std::map<std::string, float> floats_;
    std::map<std::string, bool> bools_;
    std::string state_;
    float stateTime_ = 0.0f;
    float spinAngle_ = 0.0f;
    std::string sprite_;
    std::shared_ptr<const struct AnimationController> ctrl_;
    // The description of `state_` in the controller (null while it names none), and the
    // picture the frames go to: both looked up once, not on every advance.
    const struct AnimationState* stateDesc_ = nullptr;
    Ref<class SpriteRenderer> renderer_;
    void EnterState(const std::string& name);
    void Evaluate();
};

} // namespace rs
