/*
 * Plays the game with random input and counts what happened. Run() builds a World through
 * StartWorld(), then feeds it one InputFrame per frame from NextInput(); a quit request starts a
 * new World within the same frame budget. Presses and touches span frames, so their state lives in
 * members, and StartWorld() clears the held flags and fingers. Random choices draw from one seeded
 * generator, so adding or reordering a draw changes the input that follows for a given seed.
 */
#include "engine/sim/Monkey.h"

#include "engine/core/Content.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/World.h"
#include "engine/draw/Camera.h"
#include "engine/draw/UI.h"
#include "engine/services/PreferenceStore.h"

#include <algorithm>
#include <string_view>

namespace rs {

namespace {

constexpr Key kKeys[] = {Key::Escape, Key::Enter, Key::Space,  Key::Left,     Key::Right,
                         Key::Up,     Key::Down,  Key::PageUp, Key::PageDown, Key::Home,
                         Key::End,    Key::Tab,   Key::F1,     Key::F11,      Key::Debug};

} // namespace

// The seed is read from options_, since the parameter has been moved from; this relies on options_
// being declared before rng_.
Monkey::Monkey(MonkeyOptions options) : options_(std::move(options)), rng_(options_.seed) {}

Monkey::~Monkey() {
    if (observer_) prefs::RemoveWriteObserver(observer_);
}

float Monkey::Uniform(float lo, float hi) {
    return std::uniform_real_distribution<float>(lo, hi)(rng_);
}
// Returns 0 to n - 1. For n of 1 or less it returns 0 without a draw, so callers must rule out an
// empty list before indexing with it.
int Monkey::Below(int n) {
    return n <= 1 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(rng_);
}
bool Monkey::Chance(double p) {
    return std::bernoulli_distribution(p)(rng_);
}

Vec2 Monkey::RandomScreenPoint() {
    const auto& o = world_->options();
    // Now and then a point just off the screen: a drag that leaves the window.
    const float margin = Chance(0.05) ? 80.0f : 0.0f;
    return {Uniform(-margin, float(o.screenWidth) + margin),
            Uniform(-margin, float(o.screenHeight) + margin)};
}

std::string Monkey::RandomScene() {
    const std::vector<std::string> all =
        options_.scenes.empty() ? world_->scenes().SceneNames() : options_.scenes;
    return all.empty() ? std::string() : all[std::size_t(Below(int(all.size())))];
}

void Monkey::StartWorld() {
    // Destroys the old World before the new one is built; plain assignment would have both alive
    // at once.
    world_.reset();
    world_ = std::make_unique<World>();
    if (options_.setupWorld) options_.setupWorld(*world_);
    std::string start = options_.startScene;
    if (start.empty()) {
        if (world_->scenes().Resolve(kStartupScene)) {
            start = kStartupScene;
        } else {
            const auto names = world_->scenes().SceneNames();
            if (names.empty()) throw ContentError("random play: no scene is registered");
            start = names.front();
        }
    }
    world_->LoadSceneNow(start);
    held_ = false;
    releaseNext_ = false;
    fingers_.clear();
}

bool Monkey::PressOnShownUi(InputFrame& in) {
    if (!world_->hooks.uiScreenPointOf) return false;
    std::vector<Object*> buttons;
    for (Object* o : world_->AllObjects())
        if (o->activeInHierarchy() && !o->destroyPending() && o->GetComponent<Button>()) buttons.push_back(o);
    // Asking where a button is lays out the whole UI, so ask about a few random ones rather than
    // every button of a level map; the ones hidden behind a dialog or scrolled away say nullopt.
    std::optional<Vec2> point;
    for (int tries = 0; tries < 4 && !buttons.empty() && !point; ++tries) {
        const std::size_t pick = std::size_t(Below(int(buttons.size())));
        point = world_->hooks.uiScreenPointOf(*world_, buttons[pick]->name);
        buttons.erase(buttons.begin() + std::ptrdiff_t(pick));
    }
    if (!point) return false;
    pointer_ = *point;
    in.pointer = pointer_;
    in.pointerHeld = true;
    held_ = true;
    // Makes the next frame release at the same point, a one-frame click, whatever holdFramesLeft_
    // still holds.
    releaseNext_ = true;
    ++report_.clicks;
    return true;
}

void Monkey::PressSomewhere(InputFrame& in) {
    // At an object to aim from (the bow), so that drags become shots...
    std::vector<Object*> targets;
    if (Camera::Main())
        for (const std::string& tag : options_.aimTags)
            for (Object* o : world_->AllObjects())
                if (o->tag == tag && o->activeInHierarchy()) targets.push_back(o);
    if (!targets.empty() && Chance(0.5)) {
        const Vec3 s = Camera::WorldToScreen(targets[std::size_t(Below(int(targets.size())))]->position());
        pointer_ = Vec2(s.x, s.y) + Vec2(Uniform(-20, 20), Uniform(-20, 20));
        // ...pulled back and down-left mostly, the way a player aims to the right.
        dragVelocity_ = {Uniform(-25, 10), Uniform(-25, 20)};
    } else {
        pointer_ = RandomScreenPoint();
        dragVelocity_ = {Uniform(-30, 30), Uniform(-30, 30)};
    }
    in.pointer = pointer_;
    in.pointerHeld = true;
    held_ = true;
    // Usually 1 to 45 frames, one time in five 1 to 240. A value of 3 stays down on the press
    // frame and two more, then releases.
    holdFramesLeft_ = 1 + Below(Chance(0.2) ? 240 : 45);
    ++report_.presses;
}

InputFrame Monkey::NextInput() {
    InputFrame in;

    // ---- pointer: press, drag, release ----
    if (held_) {
        if (releaseNext_ || --holdFramesLeft_ <= 0) {
            held_ = false;
            releaseNext_ = false;
        } else {
            dragVelocity_ += Vec2(Uniform(-4, 4), Uniform(-4, 4));
            if (Chance(0.15)) dragVelocity_ = {0, 0}; // hold still a moment
            pointer_ += dragVelocity_;
        }
    } else if (Chance(1.0 / 40)) {
        if (!PressOnShownUi(in)) PressSomewhere(in);
    } else if (Chance(1.0 / 25)) {
        PressSomewhere(in);
    } else if (Chance(0.1)) {
        pointer_ = RandomScreenPoint(); // hover
    }
    in.pointer = pointer_;
    in.pointerHeld = held_;

    // ---- touches: every phase, up to three fingers ----
    std::vector<Finger> still;
    // A live finger yields one touch per frame. Only those copied to `still` carry on, so an id
    // that ended or was cancelled sends nothing more.
    for (Finger& f : fingers_) {
        Touch t;
        t.fingerId = f.id;
        if (--f.framesLeft <= 0) {
            t.phase = Chance(0.8) ? TouchPhase::Ended : TouchPhase::Canceled;
        } else if (Chance(0.3)) {
            t.phase = TouchPhase::Stationary;
            still.push_back(f);
        } else {
            f.position += Vec2(Uniform(-25, 25), Uniform(-25, 25));
            t.phase = TouchPhase::Moved;
            still.push_back(f);
        }
        t.position = f.position;
        in.touches.push_back(t);
    }
    fingers_ = std::move(still);
    // Counts the survivors, so a finger ending now frees its slot at once: with three down and one
    // lifting, in.touches can hold four entries.
    if (fingers_.size() < 3 && Chance(1.0 / 60)) {
        Finger f{nextFingerId_++, RandomScreenPoint(), 1 + Below(90)};
        in.touches.push_back(Touch{f.id, f.position, TouchPhase::Began});
        fingers_.push_back(f);
        ++report_.touches;
    }

    // ---- keys and the wheel ----
    if (Chance(1.0 / 90)) {
        // Escape is picked directly 40% of the time and is also one of the 15 keys, so its share
        // is 0.4 + 0.6 / 15 = 0.44.
        in.keysPressed.push_back(Chance(0.4) ? Key::Escape : kKeys[Below(int(std::size(kKeys)))]);
        ++report_.keys;
    }
    if (Chance(1.0 / 120)) in.wheel = Uniform(-3, 3);
    return in;
}

MonkeyReport Monkey::Run() {
    report_ = {};
    observer_ = prefs::AddWriteObserver([this](std::string_view key, int value) {
        std::lock_guard lock(writesMutex_);
        report_.prefWrites.emplace_back(std::string(key), value);
    });
    // Failed loads are recognised by log wording, so changing either phrase at its source would
    // silently leave them out of the report.
    const int sink = Log::AddSink([this](bool isError, std::string_view line) {
        if (isError && (line.find("engine: unknown scene") != std::string_view::npos ||
                        line.find("content: ") != std::string_view::npos))
            report_.failedLoads.emplace_back(line);
    });
    try {
        StartWorld();
        lastScene_.clear();
        for (std::int64_t frame = 0; frame < options_.frames; ++frame) {
            // Counts a change of name seen between frames; reloading the same scene adds nothing
            // unless a restart cleared lastScene_.
            if (lastScene_ != world_->activeSceneName()) {
                lastScene_ = world_->activeSceneName();
                ++report_.scenesEntered[lastScene_];
            }
            // A value of 500 forces a load at frames 500, 1000 and so on; zero or less turns this
            // off.
            if (options_.forceLoadEvery > 0 && frame > 0 && frame % options_.forceLoadEvery == 0) {
                const std::string scene = RandomScene();
                if (!scene.empty()) {
                    ++report_.forcedLoads;
                    world_->LoadScene(scene);
                }
            }
            world_->Frame(NextInput());
            ++report_.frames;
            if (world_->quitRequested()) {
                ++report_.restarts;
                StartWorld();
                lastScene_.clear();
            }
        }
    } catch (...) {
        // Sink and observer capture `this`, so both are removed before the exception leaves;
        // zeroing observer_ keeps the destructor from removing it again.
        Log::RemoveSink(sink);
        prefs::RemoveWriteObserver(observer_);
        observer_ = 0;
        world_.reset();
        throw;
    }
    // The World goes first here, so preference writes and matching errors during its teardown
    // still reach the report.
    world_.reset();
    Log::RemoveSink(sink);
    prefs::RemoveWriteObserver(observer_);
    observer_ = 0;
    std::lock_guard lock(writesMutex_);
    return report_;
}

} // namespace rs
