#pragma once
// Random play: a seeded monkey that plays the game in simulation mode the way a careless player
// would. Every frame it may press, drag and release the pointer (at random screen points or at
// objects it is told to aim at), put fingers down, move them and lift or cancel them, press keys,
// turn the wheel, and click one of the UI objects that are shown right now. The game's own buttons
// move it between scenes; every so often it also loads a random scene itself, so that scenes the
// buttons rarely reach get visited. When the game asks to quit, the monkey starts the game again
// in a fresh World (the preference store carries over, as it would between two runs).
//
// The same seed with the same content is the same run, frame for frame.
#include "engine/core/InputFrame.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace rs {

class World;

struct MonkeyOptions {
    std::uint64_t seed = 1;
    /// Frames to play in all (across restarts).
    std::int64_t frames = 10000;
    /// The scene each run starts in; empty: the startup scene when it is registered, else the
    /// first registered scene.
    std::string startScene;
    /// Frames between the monkey's own loads of a random scene; 0: never.
    int forceLoadEvery = 900;
    /// Scenes the monkey's own loads choose from; empty: every registered scene.
    std::vector<std::string> scenes;
    /// Objects with these tags are pressed and dragged from about half the time (the bow), so
    /// that the game gets real shots as well as noise.
    std::vector<std::string> aimTags;
    /// Runs on every fresh World before its first scene is loaded (tests register scenes here).
    std::function<void(World&)> setupWorld;
};

struct MonkeyReport {
    std::int64_t frames = 0;
    /// How many times each scene became the active one.
    std::map<std::string, int> scenesEntered;
    int presses = 0;
    /// Presses on a UI object that said it was shown and clickable.
    int clicks = 0;
    int touches = 0;
    int keys = 0;
    int forcedLoads = 0;
    /// The engine's error line for every scene load (forced or by the game) it refused.
    std::vector<std::string> failedLoads;
    /// The game asked to quit and was started again.
    int restarts = 0;
    /// Every preference write, in order.
    std::vector<std::pair<std::string, int>> prefWrites;
};

class Monkey {
  public:
    explicit Monkey(MonkeyOptions options);
    ~Monkey();
    Monkey(const Monkey&) = delete;
    Monkey& operator=(const Monkey&) = delete;

    /// Plays `options.frames` frames and tells what happened. A scene that cannot be loaded at
    /// the start throws ContentError.
    MonkeyReport Run();

  private:
    struct Finger {
        int id = 0;
        Vec2 position{0, 0};
        int framesLeft = 0;
    };

    void StartWorld();
    InputFrame NextInput();
    void PressSomewhere(InputFrame& in);
    bool PressOnShownUi(InputFrame& in);
    Vec2 RandomScreenPoint();
    std::string RandomScene();
    float Uniform(float lo, float hi);
    int Below(int n);
    bool Chance(double p);

    MonkeyOptions options_;
    std::mt19937_64 rng_;
    std::unique_ptr<World> world_;
    MonkeyReport report_;
    std::string lastScene_;

    // Pointer state carried between frames.
    Vec2 pointer_{960, 540};
    bool held_ = false;
    int holdFramesLeft_ = 0;
    Vec2 dragVelocity_{0, 0};
    bool releaseNext_ = false; // a UI click releases in the frame after its press
    std::vector<Finger> fingers_;
    int nextFingerId_ = 1;

    std::mutex writesMutex_;
    int observer_ = 0;
};

} // namespace rs
