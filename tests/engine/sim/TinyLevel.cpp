/*
 * Gives the solver and level-check tests a tiny level to play, with the helpers that build its
 * scene, its worlds, its expected result and its timelines. On each pointer release the level
 * compares the pointer with the bow on screen, and the direction of the pull decides the outcome.
 * It reports through trace events and, on a pass, saved preferences, whose keys and values match
 * those the expectation helper lists. Scenes must be named "Level" plus a number, since the level
 * reads its number from the active scene's name.
 */
#include "TinyLevel.h"

#include "engine/core/Registry.h"
#include "engine/core/Trace.h"
#include "engine/core/World.h"
#include "engine/draw/Camera.h"
#include "engine/input/Input.h"
#include "engine/services/PreferenceStore.h"
#include "support/Scenes.h"

#include <cmath>

namespace rs {
namespace {

/// A stand-in level. Every release is an arrow ("shot"); the pull (pointer minus the bow on
/// screen) decides what it does: up cuts a rope, left wins once `cutsNeeded` ropes are cut,
/// right kills the boy. A pass saves progress as the game does. `passIdle` passes with no input.
class TinyLevel : public Behaviour {
  public:
    // The defaults give a level that a single left pull wins. A nonzero `currentLevelOffset` makes
    // the saved "currentLevel" differ from what Expect lists.
    int cutsNeeded = 0;
    bool passIdle = false;
    bool saveProgress = true;
    int currentLevelOffset = 0;
    float earliestWin = 0.0f;
    static void Describe(TypeBuilder<TinyLevel>& t) {
        t.field("cutsNeeded", &TinyLevel::cutsNeeded)
            .field("passIdle", &TinyLevel::passIdle)
            .field("saveProgress", &TinyLevel::saveProgress)
            .field("currentLevelOffset", &TinyLevel::currentLevelOffset)
            .field("earliestWin", &TinyLevel::earliestWin);
    }
    void Update() override {
        // An idle pass has no shots and so scores 300. It sets `done_`, so a release in the same
        // frame is ignored.
        if (passIdle && !done_ && Time::time() >= 1.0f) Finish(true);
        if (!Input::PointerReleasedThisFrame() || done_) return;
        // Counted before the direction is judged, so a pull that does nothing still lowers the
        // score.
        ++shots_;
        trace::Emit("shot", {{"left", 5 - shots_}});
        // The scene must contain an object tagged "Bow", as the result is used unchecked.
        const Vec3 bow = Camera::WorldToScreen(world().FindWithTag("Bow")->position());
        const Vec2 pull = Input::pointerPosition() - Vec2(bow);
        // In degrees from -180 to 180. Left lies at both ends, hence the double abs below: -175
        // becomes 175, 5 away from 180. A release exactly on the bow gives 0, which counts as
        // right and fails.
        const float angle = std::atan2(pull.y, pull.x) * kRad2Deg;
        if (std::abs(angle - 90.0f) < 10.0f) {
            ++cuts_;
            trace::Emit("rope_cut", {{"rope", "Rope" + std::to_string(cuts_)}});
        } else if (std::abs(std::abs(angle) - 180.0f) < 10.0f && cuts_ >= cutsNeeded &&
                   Time::time() >= earliestWin) {
            Finish(true);
        } else if (std::abs(angle) < 10.0f) {
            Finish(false);
        }
    }

  private:
    void Finish(bool pass) {
        done_ = true;
        // "Level5" gives 5; stoi throws if no number follows the first five characters.
        const int n = std::stoi(Scenes::ActiveName().substr(5));
        const int score = shots_ <= 1 ? 300 : shots_ == 2 ? 200 : 100;
        if (pass && saveProgress) {
            prefs::SetInt("Score_Level" + std::to_string(n), score);
            prefs::SetInt("Score_Level_Temp" + std::to_string(n), score);
            prefs::SetInt("Level" + std::to_string(n + 1), 1);
            prefs::SetInt("currentLevel", n + currentLevelOffset);
        }
        trace::Emit("outcome",
                    {{"result", pass ? "passed" : "failed"}, {"score", pass ? score : 0}, {"level", n}});
    }
    int shots_ = 0;
    int cuts_ = 0;
    bool done_ = false;
};
RS_REGISTER_COMPONENT(TinyLevel)

} // namespace

namespace testing {

Json TinyLevelScene(const Json& fields) {
    Json level = fields;
    // Set after the copy, so it wins over any "type" in `fields`.
    level["type"] = "TinyLevel";
    return {{"objects", Json::array({CameraObject(),
                                     {{"name", "Bow"}, {"tag", "Bow"}, {"position", {-6, -2}}},
                                     {{"name", "Level"}, {"components", {level}}}})}};
}

WorldFactory TinyLevels(const std::map<std::string, Json>& scenes) {
    // Captures the scenes by value, so the factory can outlive its argument, and each call builds
    // a new world.
    return [scenes] {
        auto w = std::make_unique<World>();
        for (auto& [name, j] : scenes)
            w->scenes().AddScene(name, j);
        return w;
    };
}

LevelExpectation Expect(int n, int best, int shots) {
    LevelExpectation e;
    e.scene = "Level" + std::to_string(n);
    e.score = best;
    e.maxShots = shots;
    e.prefs = {{"Score_Level" + std::to_string(n), best},
               {"Score_Level_Temp" + std::to_string(n), best},
               {"Level" + std::to_string(n + 1), 1},
               {"currentLevel", n}};
    // Longer than the 1 s after which `passIdle` passes, so an idle run of this length reaches
    // that pass.
    e.idleSeconds = 3;
    return e;
}

InputTimeline Shots(const std::string& events) {
    return InputTimeline::Parse(Json::parse("{\"events\":" + events + "}"), "solution");
}

} // namespace testing
} // namespace rs
