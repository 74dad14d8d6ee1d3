// The game's animation controllers (content/animations/*.json) driven the way the behaviours
// drive them: parameters set on an Animator in a running scene, frames stepped in simulation.
#include "engine/core/Content.h"
#include "engine/core/Object.h"
#include "engine/core/World.h"
#include "engine/draw/Animator.h"
#include "engine/draw/Sprite.h"
#include "engine/services/PreferenceStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace rs {
namespace {

// Drives the shipped animation controllers through a running world and checks which state and
// picture each one ends in. The fixture tests build a scene holding one figure, set parameters on
// its Animator, step the world and compare the state name or clock, the spin angle or the sprite
// on the neighbouring SpriteRenderer. A scene has to be loaded before the sprite is read, because
// the figure is looked up by name in the current scene. The final test runs no animation: it reads
// the controller files themselves and checks that the names in them resolve.
struct Setting {
    const char* param;
    float value; // bools as 0 / 1
    bool isBool;
};

struct Case {
    const char* controller;
    std::vector<Setting> settings; // applied in order, one frame apart
    const char* state;
    const char* sprite; // first frame of that state
};

class AnimTest : public ::testing::Test {
  protected:
    // The fixture's world is a member, so it is built before this opens the store and destroyed
    // after TearDown closes it.
    void SetUp() override { prefs::OpenInMemory(); }
    void TearDown() override { prefs::Close(); }

    // The controller name is spliced into the JSON text unescaped, so it must hold no quotes or
    // backslashes. Calling this again replaces the figure, so use the newly returned pointer from
    // then on.
    Animator* Load(const std::string& controller) {
        world.scenes().AddScene("AnimScene", Json::parse(R"({"objects": [{"name": "Figure", "components": [
            {"type": "SpriteRenderer", "size": [1, 2]},
            {"type": "Animator", "controller": ")" + controller +
                                                         R"("}]}]})"));
        world.LoadSceneNow("AnimScene");
        // This step counts towards the animation clock: a caller's Animator has already run for
        // 1/60 s.
        world.Step(1);
        return world.FindObject("Figure")->GetComponent<Animator>();
    }
    // Looks the figure up on every call, so it follows scene reloads. The result refers to the
    // live sprite name; copy it to keep a picture across steps.
    const std::string& Shown() { return world.FindObject("Figure")->GetComponent<SpriteRenderer>()->sprite; }

    World world;
};

TEST_F(AnimTest, ParametersTheBehavioursSetReachTheirStates) {
    const std::vector<Case> cases = {
        {"animations/boy", {}, "hang", "art/boy_hang"},
        {"animations/boy", {{"isIdle", 1, true}}, "idle", "art/boy_idle"},
        {"animations/boy", {{"isIdle", 1, true}, {"speed", 2.5f, false}}, "walk", "art/boy_walk1"},
        {"animations/boy", {{"speed", 2.5f, false}}, "walk", "art/boy_walk1"},
        {"animations/boy",
         {{"isIdle", 1, true}, {"speed", 2.5f, false}, {"speed", 0, false}},
         "idle",
         "art/boy_idle"},
        {"animations/boy", {{"speed", 2.5f, false}, {"isJump", 1, true}}, "jump", "art/boy_jump"},
        {"animations/boy", {{"isDead", 1, true}}, "dead", "art/boy_dead"},
        // Dead is final: a later jump, landing or walk does not bring him back.
        {"animations/boy",
         {{"isDead", 1, true}, {"isJump", 1, true}, {"isIdle", 1, true}, {"speed", 3, false}},
         "dead",
         "art/boy_dead"},
        {"animations/boy", {{"isJump", 1, true}, {"isDead", 1, true}}, "dead", "art/boy_dead"},
        {"animations/gunman", {}, "idle", "art/gunman_walk1"},
        {"animations/gunman", {{"speed", 1.5f, false}}, "walk", "art/gunman_walk1"},
        {"animations/gunman",
         {{"speed", 1.5f, false}, {"speed", 0, false}, {"isShoot", 1, true}},
         "shoot",
         "art/gunman_shoot"},
        {"animations/gunman", {{"isShoot", 1, true}, {"isDead", 1, true}}, "dead", "art/gunman_dead"},
        {"animations/bear", {{"speed", 1, false}}, "walk", "art/bear_walk1"},
        {"animations/bear", {{"speed", 1, false}, {"isAttack", 1, true}}, "attack", "art/bear_attack"},
        // The bear never sets its speed back; attack and death take over from the walk.
        {"animations/bear",
         {{"speed", 1, false}, {"isAttack", 1, true}, {"isDead", 1, true}},
         "dead",
         "art/bear_dead"},
        {"animations/board_spring", {}, "big", "art/spring_big"},
        {"animations/board_spring", {{"isSmallSpring", 1, true}}, "small", "art/spring_small"},
        {"animations/board_spring",
         {{"isSmallSpring", 1, true}, {"isSmallSpring", 0, true}},
         "big",
         "art/spring_big"},
        {"animations/saw", {}, "spin", "art/saw_spin1"},
        {"animations/saw", {{"stopRotate", 1, true}}, "stopped", "art/saw_stopped"},
        {"animations/walker", {}, "walk", "art/walker1"},
    };
    for (const Case& c : cases) {
        // Names the row in failure messages, for example "animations/boy isIdle=1.000000".
        std::string label = c.controller;
        for (const auto& s : c.settings)
            label += std::string(" ") + s.param + "=" + std::to_string(s.value);
        SCOPED_TRACE(label);
        Animator* a = Load(c.controller);
        // A missing Animator ends the whole test, while the EXPECT checks below let the remaining
        // rows run.
        ASSERT_NE(a, nullptr);
        for (const auto& s : c.settings) {
            if (s.isBool)
                a->SetBool(s.param, s.value != 0);
            else
                a->SetFloat(s.param, s.value);
            // Gives each value a frame of its own before the next replaces it, so isSmallSpring
            // going 1 then 0 tests the way back to "big" and not just the starting state.
            world.Step(1);
        }
        EXPECT_EQ(a->state(), c.state);
        // Entered within the last few frames: its first picture shows.
        EXPECT_EQ(Shown(), c.sprite);
    }
}

TEST_F(AnimTest, WalkCycleRunsThroughItsFramesInSimulation) {
    Animator* a = Load("animations/boy");
    a->SetFloat("speed", 2.0f);
    std::vector<std::string> seen;
    for (int i = 0; i < 60; ++i) { // one second at 8 frames a second: every frame twice round
        // Records changes only: a picture held for several steps is stored once. The empty check
        // must come first, since back() needs an element.
        if (seen.empty() || seen.back() != Shown()) seen.push_back(Shown());
        world.Step(1);
    }
    // At 7.5 steps a picture, 60 samples span eight of them. Stopping here on fewer also protects
    // the fixed indexes below.
    ASSERT_GE(seen.size(), 8u);
    EXPECT_EQ(seen[0], "art/boy_walk1");
    EXPECT_EQ(seen[1], "art/boy_walk2");
    EXPECT_EQ(seen[2], "art/boy_walk3");
    EXPECT_EQ(seen[3], "art/boy_walk4");
    EXPECT_EQ(seen[4], "art/boy_walk1");
}

TEST_F(AnimTest, SawSpinsUntilStopped) {
    Animator* a = Load("animations/saw");
    const float before = a->spinAngle();
    world.Step(10);
    const float spinning = a->spinAngle();
    // Ten steps are a sixth of a second, so this asks for more than 180 a second, in either
    // direction.
    EXPECT_GT(std::abs(spinning - before), 30.0f);
    a->SetBool("stopRotate", true);
    world.Step(10);
    const float stopped = a->spinAngle();
    world.Step(10);
    EXPECT_EQ(a->spinAngle(), stopped);
    EXPECT_EQ(Shown(), "art/saw_stopped");
}

TEST_F(AnimTest, InactiveFiguresDoNotAnimate) {
    Animator* a = Load("animations/walker");
    world.FindObject("Figure")->SetActive(false);
    world.Step(30);
    // Only the step made while loading has counted; the 30 inactive ones added nothing.
    EXPECT_FLOAT_EQ(a->stateTime(), 1.0f / 60.0f);
    world.FindObject("Figure")->SetActive(true);
    world.Step(30);
    // The clock resumes where it stood: 1 + 30 steps. A restart on activation would give 30/60.
    EXPECT_NEAR(a->stateTime(), 31.0f / 60.0f, 1e-4f);
}

TEST(AnimControllerFiles, EveryFrameNamesAnExistingPicture) {
    World w;
    const auto dir = w.scenes().contentDir();
    int controllers = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "animations")) {
        if (entry.path().extension() != ".json") continue;
        ++controllers;
        std::ifstream in(entry.path());
        const Json j = Json::parse(in);
        // Leaves before the lookups below, as operator[] on a const Json requires the key to
        // exist.
        ASSERT_TRUE(j.contains("states")) << entry.path();
        ASSERT_TRUE(j["states"].contains(j.value("initial", ""))) << entry.path();
        for (auto it = j["states"].begin(); it != j["states"].end(); ++it)
            for (const auto& f : it.value()["frames"])
                EXPECT_TRUE(std::filesystem::exists(dir / (f.get<std::string>() + ".svg")))
                    << entry.path() << ": " << f;
        for (const auto& t : j["transitions"]) {
            EXPECT_TRUE(j["states"].contains(t["to"].get<std::string>())) << entry.path() << ": " << t;
            // A transition without "from" is treated as "*", which need not be a state's name.
            const std::string from = t.value("from", "*");
            EXPECT_TRUE(from == "*" || j["states"].contains(from)) << entry.path() << ": " << t;
        }
    }
    // Keeps the test from passing on an empty folder, where the loop would check nothing. Six is
    // the number of different controllers in the table above.
    EXPECT_GE(controllers, 6);
}

} // namespace
} // namespace rs
