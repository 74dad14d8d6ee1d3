#pragma once
// Scripted input: the timeline format (documented in docs/simulation.md) and the player that
// turns a timeline into one InputFrame a frame. The same scene with the same timeline is the
// same run, frame for frame.
#include "engine/core/InputFrame.h"
#include "engine/core/Math.h"
#include "engine/core/Registry.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace rs {

class World;

/// One scripted input event. Times are seconds of game time from the start of the run.
struct SimEvent {
    enum class Kind { Pointer, Touch, Key, Click, Shot };
    enum class PointerAction { Down, Move, Up };

    Kind kind = Kind::Pointer;
    double t = 0.0;
    /// Screen pixels, y up, on the virtual 1920x1080 screen (pointer and touch).
    Vec2 pos{0, 0};
    PointerAction pointer = PointerAction::Down;
    TouchPhase phase = TouchPhase::Began;
    int touchId = 0;
    /// A touch event gave a position (otherwise the finger stays where it was).
    bool hasPos = false;
    Key key = Key::Escape;
    /// The UI object a click lands on.
    std::string target;
    /// Shot shorthand: the world point the pointer is released at, and the seconds the drag
    /// takes. `t` is when the press starts: the release comes at `t + hold`, the time written
    /// in the file.
    Vec2 point{0, 0};
    float hold = 0.25f;
    /// Position in the file ("events[3]"), for messages.
    int index = 0;
};

/// Scripted input: events in time order.
struct InputTimeline {
    std::vector<SimEvent> events;
    /// Problems that did not stop the parse (events out of time order, which are then run in
    /// time order); one message each, naming the file and the event.
    std::vector<std::string> warnings;

    /// Parses {"events": [...]}; `source` names the file in messages. Throws ContentError.
    static InputTimeline Parse(const Json& j, const std::string& source);
    static InputTimeline Load(const std::filesystem::path& file);
    /// Game time at which the last event is over (a shot's release counts).
    double EndTime() const;
    Json ToJson() const;
};

/// Name of a key as written in timelines ("Escape", "F11", ...); nullopt for unknown names.
std::optional<Key> KeyFromName(const std::string& name);
const char* KeyName(Key k);

/// A problem met while running a timeline (a click on a UI object that is not shown, a shot
/// with no bow in the scene). The message names the event.
class SimError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/// Plays a timeline against a world frame by frame: call Apply before each World::Frame with
/// the game time that frame will have. Used by Run and by tests that step frames themselves.
class TimelinePlayer {
  public:
    explicit TimelinePlayer(const InputTimeline& timeline);
    /// The input of the frame at game time `frameTime`. Throws SimError.
    InputFrame Next(World& world, double frameTime);
    /// All events applied and no shot or click still in progress.
    bool Finished() const;

  private:
    /// Applies one due event; false when it has to wait for the next frame (the pointer
    /// already changed in this frame, or a shot or click is still in progress).
    bool TryApply(World& world, const SimEvent& e, double frameTime);
    bool PointerBusy() const { return pointerChanged_ || shotActive_ || clickRelease_.has_value(); }

    std::vector<SimEvent> events_;
    std::size_t next_ = 0;
    // Pointer and touch state carried from frame to frame.
    Vec2 pointer_{0, 0};
    bool held_ = false;
    bool pointerChanged_ = false;
    std::vector<Touch> touches_;
    std::vector<int> touchesChanged_;
    std::vector<Key> keys_;
    // A shot shorthand in progress: pressed at shotFrom_ at shotStart_, released at
    // shotFrom_ + shotPull_ once shotHold_ seconds have passed.
    bool shotActive_ = false;
    double shotStart_ = 0.0;
    float shotHold_ = 0.0f;
    Vec2 shotFrom_{0, 0};
    Vec2 shotPull_{0, 0};
    // The release half of a click, due in the frame after its press.
    std::optional<Vec2> clickRelease_;
};

/// Slack when comparing game times: frames land on multiples of 1/60 s only approximately.
inline constexpr double kSimTimeEpsilon = 1e-6;

} // namespace rs
