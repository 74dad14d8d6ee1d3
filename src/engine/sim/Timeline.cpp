/*
 * Reads scripted input from JSON, checks it field by field, and plays it back as one input frame
 * per call. Parsing rejects malformed events with an error naming the source and the event, then
 * sorts the events by time, which the player relies on because it walks them with a single cursor.
 * Shots change form on the way: the JSON gives the release time, while the event in memory holds
 * the press time and the length of the drag. During play an event that cannot share a frame with
 * an earlier change waits for the next frame, and holds back those behind it.
 */
#include "engine/sim/Timeline.h"

#include "engine/core/Content.h"
#include "engine/core/Limits.h"
#include "engine/core/World.h"
#include "engine/draw/Camera.h"
#include "engine/physics/Physics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <sstream>

namespace rs {

namespace {

// Indexed by the value of Key: KeyFromName casts an index to a Key and KeyName goes the other way.
// A new key needs its name at the same place here as in the enum; the assertion below compares
// only the number of names with the value of Key::Debug, not their order.
constexpr std::array<const char*, 20> kKeyNames = {
    "Escape", "Enter", "Space", "Left", "Right", "Up",   "Down",   "PageUp",    "PageDown", "Home",
    "End",    "Tab",   "F1",    "F11",  "Undo",  "Redo", "Delete", "Duplicate", "Grid",     "Debug"};
static_assert(kKeyNames.size() == static_cast<std::size_t>(Key::Debug) + 1, "a key without a name");

// Indexed by the value of TouchPhase, both when an event is parsed and when it is written back, so
// the order must follow that enum.
constexpr std::array<const char*, 5> kPhaseNames = {"began", "moved", "stationary", "ended", "canceled"};

} // namespace

namespace {

/// Pointer and touch positions: the screen is 1920x1080, and a drag may go well past its edges,
/// but not so far that the world point under it leaves the world.
constexpr double kMaxPixels = 100000.0;
constexpr double kMaxFingers = 1000.0;

// The bound is inclusive and applies to either sign. The test runs on the double, before callers
// narrow the value to float or int, and gives false for anything that is not a number.
bool Within(const Json& n, double bound) {
    return n.is_number() && std::abs(n.get<double>()) <= bound;
}

// Keeps the source name so that each error can say where it came from. The first bad field ends
// the parse with an exception; only events out of time order are let through, with a warning.
class TimelineParser {
  public:
    explicit TimelineParser(std::string source) : source_(std::move(source)) {}

    // Never returns, so the code after a failed check may take the checked value for granted, as
    // when ParseEvent dereferences the key it looked up.
    [[noreturn]] void Fail(const std::string& where, const std::string& what) const {
        throw ContentError(source_ + ": " + where + ": " + what);
    }

    // The field must exist: indexing a const Json does not create a missing key, so callers test
    // with contains first.
    Vec2 ReadPos(const Json& e, const std::string& where, const char* key) const {
        const Json& p = e[key];
        if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number())
            Fail(where, std::string("field \"") + key + "\": expected [x, y] in pixels");
        if (!Within(p[0], kMaxPixels) || !Within(p[1], kMaxPixels))
            Fail(where, std::string("field \"") + key + "\": [" + ShortNumber(p[0].get<double>()) + ", " +
                            ShortNumber(p[1].get<double>()) + "] is outside -" + ShortNumber(kMaxPixels) +
                            " to " + ShortNumber(kMaxPixels) + " pixels");
        return {p[0].get<float>(), p[1].get<float>()};
    }

    // A misspelt optional field would otherwise go unnoticed and leave its default in force. "t"
    // and "comment" are accepted for every kind of event.
    void OnlyKeys(const Json& e, const std::string& where, std::initializer_list<const char*> allowed) const {
        for (auto it = e.begin(); it != e.end(); ++it) {
            bool ok = it.key() == "t" || it.key() == "comment";
            for (const char* a : allowed)
                ok = ok || it.key() == a;
            if (!ok) Fail(where, "unknown field \"" + it.key() + "\"");
        }
    }

    SimEvent ParseEvent(const Json& e, int index) const {
        const std::string where = "events[" + std::to_string(index) + "]";
        if (!e.is_object()) Fail(where, "an event must be a JSON object");
        SimEvent ev;
        ev.index = index;
        if (!e.contains("t") || !e["t"].is_number() || !std::isfinite(e["t"].get<double>()) ||
            e["t"].get<double>() < 0)
            Fail(where, "field \"t\": expected a time in seconds, 0 or more");
        ev.t = e["t"].get<double>();
        // A run lasts until its last event: one far away would run for ever.
        if (ev.t > limits::kMaxRunSeconds)
            Fail(where, "field \"t\": " + ShortNumber(ev.t) + " is past the longest run, " +
                            ShortNumber(limits::kMaxRunSeconds) + " seconds");

        // An event with both "key" and "click" counts 2 and one with neither counts 0; both are
        // refused. This is why the last branch below can take the event for a shot without testing
        // for it.
        int kinds = 0;
        for (const char* k : {"pointer", "touch", "key", "click", "shot"})
            kinds += e.contains(k) ? 1 : 0;
        if (kinds != 1)
            Fail(where, "expected exactly one of \"pointer\", \"touch\", \"key\", \"click\", \"shot\"");

        if (e.contains("pointer")) {
            OnlyKeys(e, where, {"pointer", "pos"});
            ev.kind = SimEvent::Kind::Pointer;
            const std::string a = e["pointer"].is_string() ? e["pointer"].get<std::string>() : "";
            if (a == "down")
                ev.pointer = SimEvent::PointerAction::Down;
            else if (a == "move")
                ev.pointer = SimEvent::PointerAction::Move;
            else if (a == "up")
                ev.pointer = SimEvent::PointerAction::Up;
            else
                Fail(where, "field \"pointer\": expected \"down\", \"move\" or \"up\"");
            if (!e.contains("pos")) Fail(where, "field \"pos\" is missing");
            ev.pos = ReadPos(e, where, "pos");
        } else if (e.contains("touch")) {
            OnlyKeys(e, where, {"touch", "id", "pos"});
            ev.kind = SimEvent::Kind::Touch;
            const std::string p = e["touch"].is_string() ? e["touch"].get<std::string>() : "";
            auto it =
                std::find_if(kPhaseNames.begin(), kPhaseNames.end(), [&](const char* n) { return p == n; });
            if (it == kPhaseNames.end())
                Fail(where, "field \"touch\": expected \"began\", \"moved\", \"stationary\", \"ended\" or "
                            "\"canceled\"");
            ev.phase = static_cast<TouchPhase>(it - kPhaseNames.begin());
            // Without an "id" the event keeps finger 0, enough for a script that uses a single
            // finger.
            if (e.contains("id")) {
                if (!e["id"].is_number_integer() || !Within(e["id"], kMaxFingers) ||
                    e["id"].get<double>() < 0)
                    Fail(where,
                         "field \"id\": expected a finger number from 0 to " + ShortNumber(kMaxFingers));
                ev.touchId = e["id"].get<int>();
            }
            if (e.contains("pos")) {
                ev.pos = ReadPos(e, where, "pos");
                // Only "began" and "moved" must give a position. The other phases may leave it
                // out, and the player then keeps the finger's last one.
                ev.hasPos = true;
            } else if (ev.phase == TouchPhase::Began || ev.phase == TouchPhase::Moved) {
                Fail(where, "field \"pos\" is missing");
            }
        } else if (e.contains("key")) {
            OnlyKeys(e, where, {"key"});
            ev.kind = SimEvent::Kind::Key;
            const std::string k = e["key"].is_string() ? e["key"].get<std::string>() : "";
            auto key = KeyFromName(k);
            if (!key) Fail(where, "field \"key\": unknown key \"" + k + "\"");
            ev.key = *key;
        } else if (e.contains("click")) {
            OnlyKeys(e, where, {"click"});
            ev.kind = SimEvent::Kind::Click;
            if (!e["click"].is_string() || e["click"].get<std::string>().empty())
                Fail(where, "field \"click\": expected the name of a UI object");
            ev.target = e["click"].get<std::string>();
        } else {
            OnlyKeys(e, where, {"shot", "hold"});
            ev.kind = SimEvent::Kind::Shot;
            if (!e["shot"].is_array() || e["shot"].size() != 2 || !e["shot"][0].is_number() ||
                !e["shot"][1].is_number())
                Fail(where, "field \"shot\": expected the world point [x, y] to release at");
            if (!Within(e["shot"][0], limits::kWorldExtent) || !Within(e["shot"][1], limits::kWorldExtent))
                Fail(where, "field \"shot\": [" + ShortNumber(e["shot"][0].get<double>()) + ", " +
                                ShortNumber(e["shot"][1].get<double>()) + "] is outside the world, -" +
                                ShortNumber(limits::kWorldExtent) + " to " +
                                ShortNumber(limits::kWorldExtent));
            ev.point = Vec2(e["shot"][0].get<float>(), e["shot"][1].get<float>());
            if (e.contains("hold")) {
                if (!e["hold"].is_number() || e["hold"].get<double>() < 0 ||
                    e["hold"].get<double>() > limits::kMaxRunSeconds)
                    Fail(where,
                         "field \"hold\": expected seconds from 0 to " + ShortNumber(limits::kMaxRunSeconds));
                ev.hold = e["hold"].get<float>();
            }
            // "t" is the release; the press comes `hold` earlier (or at the start of the run).
            const double release = ev.t;
            // A release at 1.0 with a hold of 0.25 gives a press at 0.75. A release at 0.1 with
            // the same hold has no room for it, so the hold shrinks to 0.1 and the press falls at
            // the start of the run.
            ev.hold = static_cast<float>(std::min<double>(ev.hold, release));
            ev.t = release - ev.hold;
        }
        return ev;
    }

    InputTimeline Parse(const Json& j) const {
        if (!j.is_object() || !j.contains("events") || !j["events"].is_array())
            throw ContentError(source_ + ": expected {\"events\": [...]}");
        for (auto it = j.begin(); it != j.end(); ++it)
            if (it.key() != "events" && it.key() != "comment")
                throw ContentError(source_ + ": unknown field \"" + it.key() + "\"");
        InputTimeline tl;
        double latest = 0.0;
        const Json& evs = j["events"];
        for (std::size_t i = 0; i < evs.size(); ++i) {
            SimEvent e = ParseEvent(evs[i], static_cast<int>(i));
            // For a shot the time compared is its press, not the release written in the file: a
            // shot with "t" 1.0 and "hold" 0.25 counts as 0.75.
            if (e.t < latest)
                tl.warnings.push_back(source_ + ": events[" + std::to_string(i) + "]: \"t\" " +
                                      ShortNumber(e.t) + " is earlier than the event before it (" +
                                      ShortNumber(latest) + "); events run in time order");
            // Keeps the latest time so far rather than the last one, so with times 1, 3, 2, 2.5
            // both the third and the fourth event are reported against 3.
            latest = std::max(latest, e.t);
            tl.events.push_back(std::move(e));
        }
        // Must be stable: events with equal times, such as a press and a move at the same "t",
        // have to keep the order of the file. Each event's index is set before this, so messages
        // still name its place in the file.
        std::stable_sort(tl.events.begin(), tl.events.end(),
                         [](const SimEvent& a, const SimEvent& b) { return a.t < b.t; });
        return tl;
    }

  private:
    std::string source_;
};

} // namespace

// The match is exact, upper and lower case included.
std::optional<Key> KeyFromName(const std::string& name) {
    for (std::size_t i = 0; i < kKeyNames.size(); ++i)
        if (name == kKeyNames[i]) return static_cast<Key>(i);
    return std::nullopt;
}

// A value beyond the table gives "?", which KeyFromName does not accept back.
const char* KeyName(Key k) {
    const auto i = static_cast<std::size_t>(k);
    return i < kKeyNames.size() ? kKeyNames[i] : "?";
}

InputTimeline InputTimeline::Parse(const Json& j, const std::string& source) {
    return TimelineParser(source).Parse(j);
}

InputTimeline InputTimeline::Load(const std::filesystem::path& file) {
    const std::string display = file.string();
    return Parse(ReadJsonFile(file, display), display);
}

// Looks at every event, since the last to start need not be the last to end: a shot pressed at
// 0.75 with a hold of 1 ends at 1.75, after a key at 1.0. An empty timeline ends at 0. Only
// scripted times count; a click's release in the following frame, or an event made to wait, shows
// in TimelinePlayer::Finished instead.
double InputTimeline::EndTime() const {
    double end = 0.0;
    for (auto& e : events)
        end = std::max(end, e.t + (e.kind == SimEvent::Kind::Shot ? e.hold : 0.0));
    return end;
}

Json InputTimeline::ToJson() const {
    Json evs = Json::array();
    for (auto& e : events) {
        Json j = {{"t", e.t}};
        switch (e.kind) {
        case SimEvent::Kind::Pointer:
            j["pointer"] = e.pointer == SimEvent::PointerAction::Down   ? "down"
                           : e.pointer == SimEvent::PointerAction::Move ? "move"
                                                                        : "up";
            j["pos"] = {e.pos.x, e.pos.y};
            break;
        case SimEvent::Kind::Touch:
            j["touch"] = kPhaseNames[static_cast<std::size_t>(e.phase)];
            j["id"] = e.touchId;
            if (e.hasPos) j["pos"] = {e.pos.x, e.pos.y};
            break;
        case SimEvent::Kind::Key:
            j["key"] = KeyName(e.key);
            break;
        case SimEvent::Kind::Click:
            j["click"] = e.target;
            break;
        case SimEvent::Kind::Shot:
            // Turns the press time back into the release time that the parser expects. A press at
            // 0.75 held for 0.25 is written as 1.0; writing 0.75 would make the next parse press
            // at 0.5.
            j["t"] = e.t + e.hold;
            j["shot"] = {e.point.x, e.point.y};
            j["hold"] = e.hold;
            break;
        }
        evs.push_back(std::move(j));
    }
    return {{"events", evs}};
}

// Plays from its own copy of the events, so the timeline need not outlive the player.
TimelinePlayer::TimelinePlayer(const InputTimeline& timeline) : events_(timeline.events) {}

bool TimelinePlayer::Finished() const {
    return next_ >= events_.size() && !shotActive_ && !clickRelease_;
}

// Call once per frame, with times that do not go back. A click or shot under way moves on first,
// and only then are newly due events applied, so a gesture started in this frame is first
// continued in the next one.
InputFrame TimelinePlayer::Next(World& world, double frameTime) {
    keys_.clear();
    pointerChanged_ = false;
    touchesChanged_.clear();
    // Lifted fingers leave the list; the others stand still unless an event moves them.
    std::erase_if(touches_, [](const Touch& t) {
        return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    });
    for (auto& t : touches_)
        t.phase = TouchPhase::Stationary;

    // Marking the pointer as changed makes a following pointer event wait another frame; a new
    // press applied now would hide this release.
    if (clickRelease_) {
        pointer_ = *clickRelease_;
        held_ = false;
        pointerChanged_ = true;
        clickRelease_.reset();
    }
    if (shotActive_) {
        const double elapsed = frameTime - shotStart_;
        // A hold of 0.25 s is due 15 frames of 1/60 s after the press. Without the slack, a
        // rounding error just below 0.25 would delay the release by a frame.
        if (elapsed + kSimTimeEpsilon >= shotHold_) {
            // Releases at the exact end of the pull. With a hold of 0.26 the release comes at
            // about 0.267 s, and scaling by elapsed time would overshoot the aim.
            pointer_ = shotFrom_ + shotPull_;
            held_ = false;
            shotActive_ = false;
        } else {
            // The drag runs at an even speed: 0.05 s into a hold of 0.25 the pointer has covered a
            // fifth of the pull.
            const float f = shotHold_ > 0.0f ? static_cast<float>(elapsed / shotHold_) : 1.0f;
            pointer_ = shotFrom_ + shotPull_ * f;
        }
        pointerChanged_ = true;
    }
    while (next_ < events_.size() && events_[next_].t <= frameTime + kSimTimeEpsilon) {
        // Stops at the first event that has to wait, even if later ones could go ahead, so that
        // events take effect in timeline order.
        if (!TryApply(world, events_[next_], frameTime)) break;
        ++next_;
    }

    InputFrame in;
    in.touches = touches_;
    in.pointer = pointer_;
    in.pointerHeld = held_;
    in.keysPressed = keys_;
    return in;
}

// When it returns false it has changed nothing, so Next can offer the same event again in the
// following frame.
bool TimelinePlayer::TryApply(World& world, const SimEvent& e, double frameTime) {
    const std::string where = "events[" + std::to_string(e.index) + "]";
    switch (e.kind) {
    case SimEvent::Kind::Key:
        keys_.push_back(e.key);
        return true;

    case SimEvent::Kind::Pointer:
        // One pointer change per frame, so that a press and its release are both seen.
        if (PointerBusy()) return false;
        pointer_ = e.pos;
        if (e.pointer == SimEvent::PointerAction::Down) held_ = true;
        if (e.pointer == SimEvent::PointerAction::Up) held_ = false;
        pointerChanged_ = true;
        return true;

    case SimEvent::Kind::Touch: {
        // Allows one change per finger and frame: a "began" and an "ended" at the same time show
        // in two successive frames, while different fingers may change together.
        if (std::find(touchesChanged_.begin(), touchesChanged_.end(), e.touchId) != touchesChanged_.end())
            return false;
        auto it = std::find_if(touches_.begin(), touches_.end(),
                               [&](const Touch& t) { return t.fingerId == e.touchId; });
        if (e.phase == TouchPhase::Began) {
            if (it != touches_.end())
                throw SimError(where + ": touch " + std::to_string(e.touchId) +
                               " began while that finger is already down");
            touches_.push_back(Touch{e.touchId, e.pos, TouchPhase::Began});
        } else {
            if (it == touches_.end())
                throw SimError(where + ": touch " + std::to_string(e.touchId) + " is not down");
            it->phase = e.phase;
            if (e.hasPos) it->position = e.pos;
        }
        touchesChanged_.push_back(e.touchId);
        return true;
    }

    case SimEvent::Kind::Click: {
        // Also waits while the pointer is held, since a press would not show as a new one. A
        // scripted "down" therefore needs its "up" before the next click or shot in the timeline.
        if (PointerBusy() || held_) return false;
        if (!world.hooks.uiScreenPointOf)
            throw SimError(where + ": click \"" + e.target + "\": this run has no UI to click (no UI hook)");
        // The object is looked up when the click is applied, not when the player is built, so it
        // must be shown by then.
        auto p = world.hooks.uiScreenPointOf(world, e.target);
        if (!p)
            throw SimError(where + ": click \"" + e.target +
                           "\": no clickable UI object of that name is shown");
        pointer_ = *p;
        held_ = true;
        pointerChanged_ = true;
        // The release reuses the point of the press, wherever the object is a frame later.
        clickRelease_ = *p;
        return true;
    }

    case SimEvent::Kind::Shot: {
        if (PointerBusy() || held_) return false;
        Object* bow = world.FindWithTag("Bow");
        if (!bow) throw SimError(where + ": shot: no active object tagged \"Bow\" in the scene");
        // The pull is aimed with this world's camera, whichever world the thread has current
        // between its frames (in the page the editor's own, while a proof plays its tries).
        World::KeepCurrent current(world);
        const Vec3 s = Camera::WorldToScreen(bow->position());
        shotFrom_ = Vec2(s.x, s.y);
        const Vec3 to = Camera::WorldToScreen(Vec3(e.point, 0.0f));
        // Both ends are fixed in screen pixels at the press. With the bow at (400, 300) and the
        // target at (200, 250) the pull is (-200, -50), and half way through the pointer is at
        // (300, 275).
        shotPull_ = Vec2(to.x, to.y) - shotFrom_;
        shotHold_ = e.hold;
        // Counts from the frame that really presses, not from the event's own time, so a shot that
        // had to wait still gets its full hold.
        shotStart_ = frameTime;
        shotActive_ = true;
        pointer_ = shotFrom_;
        held_ = true;
        pointerChanged_ = true;
        return true;
    }
    }
    return true;
}

} // namespace rs
