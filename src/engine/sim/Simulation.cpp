/*
 * Turns a JSON input timeline into per-frame pointer, touch and key input, plays it in a World,
 * and builds level checking and a shot search on top. Parsing yields events sorted by start time;
 * the player applies them frame by frame, holding one back when it cannot go yet. RunSimulation
 * steps the world with that input while observers turn service calls into trace events, and those
 * events fill the result's score, shots and outcome. The level check and the solver repeat such
 * runs, each in a world of its own from the factory, so nothing in the scene leaks from one run to
 * the next.
 */
#include "engine/sim/Simulation.h"

#include "engine/core/Content.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Trace.h"
#include "engine/core/World.h"
#include "engine/draw/Camera.h"
#include "engine/physics/Physics.h"
#include "engine/services/Analytics.h"
#include "engine/services/Paths.h"
#include "engine/services/PreferenceStore.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace rs {

// ---------------------------------------------------------------------------------------------
// [SECTION] timeline format

namespace {

// Slack in seconds for comparing clock values that are sums of many frame times. Sixty steps of
// 1/60 can add up to just under 1.0, and without the slack an event at 1.0 would slip to the next
// frame.
constexpr double kTimeEpsilon = 1e-6;

// Names indexed by the numeric value of Key: KeyFromName casts the index to a Key and KeyName goes
// the other way. The order must follow the enum. The assert below checks only the count, so two
// swapped names would still compile.
constexpr std::array<const char*, 15> kKeyNames = {"Escape", "Enter", "Space",  "Left",     "Right",
                                                   "Up",     "Down",  "PageUp", "PageDown", "Home",
                                                   "End",    "Tab",   "F1",     "F11",      "Debug"};
static_assert(kKeyNames.size() == static_cast<std::size_t>(Key::Debug) + 1, "a key without a name");

// Indexed by TouchPhase in both directions (ParseEvent and ToJson), so this order must follow that
// enum too. No assert guards it.
constexpr std::array<const char*, 5> kPhaseNames = {"began", "moved", "stationary", "ended", "canceled"};

// Stream formatting keeps messages short: 2.5 prints as "2.5", where std::to_string would give
// "2.500000".
std::string Num(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

// Strict reader for one timeline. The first malformed event ends the parse with a ContentError;
// events out of time order only add a warning. source_ serves the messages alone.
class TimelineParser {
  public:
    explicit TimelineParser(std::string source) : source_(std::move(source)) {}

    // Being noreturn, it lets callers use a value right after the check that guards it, as
    // ParseEvent does when it dereferences the key it looked up.
    [[noreturn]] void Fail(const std::string& where, const std::string& what) const {
        throw ContentError(source_ + ": " + where + ": " + what);
    }

    // The field must exist, since indexing a const Json object with a missing key is not allowed.
    // Callers test contains() first.
    Vec2 ReadPos(const Json& e, const std::string& where, const char* key) const {
        const Json& p = e[key];
        if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number())
            Fail(where, std::string("field \"") + key + "\": expected [x, y] in pixels");
        return {p[0].get<float>(), p[1].get<float>()};
    }

    // Makes a misspelt field an error instead of a silently ignored one. "t" and "comment" are
    // accepted in every kind of event, so callers list only the fields of their own kind.
    void OnlyKeys(const Json& e, const std::string& where, std::initializer_list<const char*> allowed) const {
        for (auto it = e.begin(); it != e.end(); ++it) {
            bool ok = it.key() == "t" || it.key() == "comment";
            for (const char* a : allowed)
                ok = ok || it.key() == a;
            if (!ok) Fail(where, "unknown field \"" + it.key() + "\"");
        }
    }

    // index is the event's place in the file. It stays with the event through sorting, so an error
    // raised while playing still names the entry the author wrote.
    SimEvent ParseEvent(const Json& e, int index) const {
        const std::string where = "events[" + std::to_string(index) + "]";
        if (!e.is_object()) Fail(where, "an event must be a JSON object");
        SimEvent ev;
        ev.index = index;
        // The type is tested before get() runs, as get() throws the library's own error on a wrong
        // type. The order of these conditions matters.
        if (!e.contains("t") || !e["t"].is_number() || !std::isfinite(e["t"].get<double>()) ||
            e["t"].get<double>() < 0)
            Fail(where, "field \"t\": expected a time in seconds, 0 or more");
        ev.t = e["t"].get<double>();

        // An event with both "pointer" and "key" counts 2 and one with neither counts 0; both are
        // refused. After this check the order of the branches below does not matter, and the last
        // else can only be a shot.
        int kinds = 0;
        for (const char* k : {"pointer", "touch", "key", "click", "shot"})
            kinds += e.contains(k) ? 1 : 0;
        if (kinds != 1)
            Fail(where, "expected exactly one of \"pointer\", \"touch\", \"key\", \"click\", \"shot\"");

        if (e.contains("pointer")) {
            OnlyKeys(e, where, {"pointer", "pos"});
            ev.kind = SimEvent::Kind::Pointer;
            // A value that is not a string becomes "", which matches no action and so ends in the
            // same error as an unknown word.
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
            // The position in kPhaseNames is the enum value: "moved" is at 1 and becomes the phase
            // with value 1.
            ev.phase = static_cast<TouchPhase>(it - kPhaseNames.begin());
            if (e.contains("id")) {
                if (!e["id"].is_number_integer() || e["id"].get<int>() < 0)
                    Fail(where, "field \"id\": expected a finger number, 0 or more");
                ev.touchId = e["id"].get<int>();
            }
            // Only "began" and "moved" need a position. For the other phases hasPos stays unset
            // when it is left out, and TryApply then leaves the finger where it was.
            if (e.contains("pos")) {
                ev.pos = ReadPos(e, where, "pos");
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
            ev.point = Vec2(e["shot"][0].get<float>(), e["shot"][1].get<float>());
            if (e.contains("hold")) {
                if (!e["hold"].is_number() || e["hold"].get<double>() < 0 ||
                    !std::isfinite(e["hold"].get<double>()))
                    Fail(where, "field \"hold\": expected seconds, 0 or more");
                ev.hold = e["hold"].get<float>();
            }
            // "t" is the release; the press comes `hold` earlier (or at the start of the run).
            const double release = ev.t;
            // The release time is kept and the hold is cut to fit. Release 2.0 with hold 0.5 gives
            // a press at 1.5; release 0.2 with hold 0.5 gives a press at 0 and a hold of 0.2. From
            // here on, ev.t is the press.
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
            // Start times are compared, so a shot counts from its press. latest is the highest
            // time so far and not just the previous one: for 1, 3, 2, 2.5 both the 2 and the 2.5
            // are reported.
            if (e.t < latest)
                tl.warnings.push_back(source_ + ": events[" + std::to_string(i) + "]: \"t\" " + Num(e.t) +
                                      " is earlier than the event before it (" + Num(latest) +
                                      "); events run in time order");
            latest = std::max(latest, e.t);
            tl.events.push_back(std::move(e));
        }
        // The sort must be stable: a "down" and an "up" with the same time have to stay in file
        // order, or the release could come before its press.
        std::stable_sort(tl.events.begin(), tl.events.end(),
                         [](const SimEvent& a, const SimEvent& b) { return a.t < b.t; });
        return tl;
    }

  private:
    std::string source_;
};

} // namespace

// Exact, case-sensitive match; an unknown name gives nullopt, which the parser turns into an
// error.
std::optional<Key> KeyFromName(const std::string& name) {
    for (std::size_t i = 0; i < kKeyNames.size(); ++i)
        if (name == kKeyNames[i]) return static_cast<Key>(i);
    return std::nullopt;
}

// An out-of-range value gives "?", a name that KeyFromName does not accept back.
const char* KeyName(Key k) {
    const auto i = static_cast<std::size_t>(k);
    return i < kKeyNames.size() ? kKeyNames[i] : "?";
}

InputTimeline InputTimeline::Parse(const Json& j, const std::string& source) {
    return TimelineParser(source).Parse(j);
}

InputTimeline InputTimeline::Load(const std::filesystem::path& file) {
    const std::string display = file.string();
    std::ifstream in(file, std::ios::binary);
    if (!in) throw ContentError(display + ": cannot open the file");
    std::stringstream ss;
    ss << in.rdbuf();
    Json j;
    try {
        // The arguments after the text mean no callback, exceptions on, and comments in the JSON
        // ignored.
        j = Json::parse(ss.str(), nullptr, true, true);
    } catch (const Json::parse_error& e) {
        // Rethrown as ContentError so that callers handle bad syntax and bad events in the same
        // way, with the file name in front.
        throw ContentError(display + ": not valid JSON: " + e.what());
    }
    return Parse(j, display);
}

// For a shot the end is the release, t plus hold; for other events it is t itself. An empty
// timeline ends at 0.
double InputTimeline::EndTime() const {
    double end = 0.0;
    for (auto& e : events)
        end = std::max(end, e.t + (e.kind == SimEvent::Kind::Shot ? e.hold : 0.0));
    return end;
}

// Writes the form that Parse reads. Warnings and event indexes are left out, as parsing works them
// out again.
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
            // Back to the file's meaning of "t", the release: a stored press at 1.5 with hold 0.5
            // is written as 2.0. Writing e.t as it is would move the shot earlier with every load
            // and save.
            j["t"] = e.t + e.hold;
            j["shot"] = {e.point.x, e.point.y};
            j["hold"] = e.hold;
            break;
        }
        evs.push_back(std::move(j));
    }
    return {{"events", evs}};
}

// ---------------------------------------------------------------------------------------------
// [SECTION] playing a timeline

TimelinePlayer::TimelinePlayer(const InputTimeline& timeline) : events_(timeline.events) {}

// Having no events left is not enough: a click's release or the rest of a drag is still played in
// later frames.
bool TimelinePlayer::Finished() const {
    return next_ >= events_.size() && !shotActive_ && !clickRelease_;
}

// Builds the input for the frame that ends at frameTime, in seconds from the start of the run.
// Call it once per frame with rising times, because drags, click releases and touch phases advance
// with each call. Actions already under way go first, then the events now due.
InputFrame TimelinePlayer::Next(World& world, double frameTime) {
    // Keys and the change markers last one frame. The pointer position, held_ and the touches
    // carry over.
    keys_.clear();
    pointerChanged_ = false;
    touchesChanged_.clear();
    // Lifted fingers leave the list; the others stand still unless an event moves them.
    std::erase_if(touches_, [](const Touch& t) {
        return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    });
    for (auto& t : touches_)
        t.phase = TouchPhase::Stationary;

    // Second half of a click: the press went out in the previous frame, and the release happens at
    // the same stored point even if the object has moved since.
    if (clickRelease_) {
        pointer_ = *clickRelease_;
        held_ = false;
        pointerChanged_ = true;
        clickRelease_.reset();
    }
    if (shotActive_) {
        const double elapsed = frameTime - shotStart_;
        // At the end the pointer is set to the exact aim point, so the release does not depend on
        // where the last frame fell. With a hold of 0, the press and the release still take two
        // frames, as this branch is first reached in the frame after TryApply.
        if (elapsed + kTimeEpsilon >= shotHold_) {
            pointer_ = shotFrom_ + shotPull_;
            held_ = false;
            shotActive_ = false;
        } else {
            // Straight line at constant speed: 0.25 s into a hold of 0.5 s gives f = 0.5, half of
            // the pull.
            const float f = shotHold_ > 0.0f ? static_cast<float>(elapsed / shotHold_) : 1.0f;
            pointer_ = shotFrom_ + shotPull_ * f;
        }
        // Set in the release frame too, when shotActive_ is already false, so that the frame still
        // counts as one with a pointer change.
        pointerChanged_ = true;
    }
    // Stops at the first event that cannot go yet and tries it again next frame. Those behind it
    // wait as well, even keys, which keeps the order. A "down" and an "up" both at 1.0 therefore
    // land in two successive frames.
    while (next_ < events_.size() && events_[next_].t <= frameTime + kTimeEpsilon) {
        if (!TryApply(world, events_[next_], frameTime)) break;
        ++next_;
    }

    InputFrame in;
    // Fingers that ended this frame are still in the list, so the game sees the final phase once;
    // the next call removes them.
    in.touches = touches_;
    in.pointer = pointer_;
    in.pointerHeld = held_;
    in.keysPressed = keys_;
    return in;
}

// Returns false when the event must wait, always before changing any state, so that it can be
// retried. Throws SimError when the event makes no sense in the current scene, such as moving a
// finger that is not down.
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
        // A move leaves held_ alone: it is a drag while the pointer is pressed and a hover
        // otherwise.
        if (e.pointer == SimEvent::PointerAction::Down) held_ = true;
        if (e.pointer == SimEvent::PointerAction::Up) held_ = false;
        pointerChanged_ = true;
        return true;

    case SimEvent::Kind::Touch: {
        // One change per finger and frame; different fingers may change together. When a finger
        // ends and begins again at the same time, the second event waits until Next has removed
        // the ended touch, and so does not hit the "already down" error.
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
        // A pointer that is still held also makes the click wait, since pressing again would not
        // be seen as a new press.
        if (PointerBusy() || held_) return false;
        if (!world.hooks.uiScreenPointOf)
            throw SimError(where + ": click \"" + e.target + "\": this run has no UI to click (no UI hook)");
        // Looked up when the click is played and not when the timeline is read, so the object has
        // to be shown by then.
        auto p = world.hooks.uiScreenPointOf(world, e.target);
        if (!p)
            throw SimError(where + ": click \"" + e.target +
                           "\": no clickable UI object of that name is shown");
        pointer_ = *p;
        held_ = true;
        pointerChanged_ = true;
        clickRelease_ = *p;
        return true;
    }

    case SimEvent::Kind::Shot: {
        if (PointerBusy() || held_) return false;
        Object* bow = world.FindWithTag("Bow");
        if (!bow) throw SimError(where + ": shot: no active object tagged \"Bow\" in the scene");
        // Bow and aim point are both projected at the press, and the pull is kept in pixels. A
        // camera that moves during the drag does not change the pointer's path.
        const Vec3 s = Camera::WorldToScreen(bow->position());
        shotFrom_ = Vec2(s.x, s.y);
        const Vec3 to = Camera::WorldToScreen(Vec3(e.point, 0.0f));
        shotPull_ = Vec2(to.x, to.y) - shotFrom_;
        shotHold_ = e.hold;
        // Taken from the frame and not from e.t: a shot that had to wait keeps its full hold, and
        // its release moves later by the same amount.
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

// ---------------------------------------------------------------------------------------------
// [SECTION] running a scene

std::vector<Json> SimResult::EventsOfType(const std::string& type) const {
    std::vector<Json> out;
    for (auto& e : events)
        if (e.value("type", "") == type) out.push_back(e);
    return out;
}

std::optional<int> SimResult::LastWrite(const std::string& key) const {
    // The loop overwrites v with each match, so the last write wins; a key never written gives
    // nullopt.
    std::optional<int> v;
    for (auto& w : prefWrites)
        if (w.key == key) v = w.value;
    return v;
}

namespace {

/// Observers of the engine's services for the length of one run; removed however the run ends.
/// Services may call from other threads (the push client logs from its own): only calls on the
/// running thread are traced, as the trace belongs to this run's frames.
class RunObservers {
  public:
    // The service observers only emit trace events; those come back through the trace sink to
    // OnEvent, the one place that stores them. The sink is therefore added first. The lambdas
    // capture this, which is why the class cannot be copied and must remove them all when it goes.
    RunObservers(SimResult& result, std::ostream* out)
        : result_(result), out_(out), thread_(std::this_thread::get_id()) {
        traceId_ = trace::AddSink([this](const Json& e) { OnEvent(e); });
        prefsId_ = prefs::AddWriteObserver([this](std::string_view key, int value) {
            if (std::this_thread::get_id() != thread_) return;
            // Kept twice: typed in prefWrites, for LastWrite, and as a trace event that shows its
            // place among the others.
            result_.prefWrites.push_back({std::string(key), value});
            trace::Emit("pref_write", {{"key", key}, {"value", value}});
        });
        analyticsId_ =
            Analytics::AddObserver([this](std::string_view name, const std::vector<AnalyticsParam>& params) {
                if (std::this_thread::get_id() != thread_) return;
                Json p = Json::object();
                for (auto& param : params)
                    std::visit([&](auto&& v) { p[param.name] = v; }, param.value);
                trace::Emit("analytics", {{"event", name}, {"params", p}});
            });
        logId_ = Log::AddSink([this](bool isError, std::string_view line) {
            // inLog_ stops recursion: a line logged while the trace handles this one would
            // otherwise come straight back here.
            if (std::this_thread::get_id() != thread_ || inLog_) return;
            inLog_ = true;
            trace::Emit("log", {{"level", isError ? "error" : "info"}, {"line", line}});
            inLog_ = false;
        });
    }
    ~RunObservers() {
        Log::RemoveSink(logId_);
        Analytics::RemoveObserver(analyticsId_);
        prefs::RemoveWriteObserver(prefsId_);
        trace::RemoveSink(traceId_);
    }
    RunObservers(const RunObservers&) = delete;
    RunObservers& operator=(const RunObservers&) = delete;

    std::optional<double> outcomeTime;

  private:
    // Counts shots, reads the outcome and stores the event. A later outcome replaces result and
    // score, but outcomeTime keeps the first, from which stopAfterOutcome counts.
    void OnEvent(const Json& e) {
        if (std::this_thread::get_id() != thread_) return;
        const std::string type = e.value("type", "");
        if (type == "shot") ++result_.shots;
        if (type == "outcome") {
            const std::string r = e.value("result", "none");
            // Words other than "passed" and "failed" go through unchanged.
            result_.result = r == "passed" ? "pass" : r == "failed" ? "fail" : r;
            result_.score = e.value("score", 0);
            if (!outcomeTime) outcomeTime = e.value("t", 0.0);
        }
        result_.events.push_back(e);
        if (out_) (*out_) << e.dump() << '\n';
    }

    SimResult& result_;
    std::ostream* out_;
    std::thread::id thread_;
    int traceId_ = 0, prefsId_ = 0, analyticsId_ = 0, logId_ = 0;
    bool inLog_ = false;
};

} // namespace

SimResult RunSimulation(World& world, const SimOptions& options, const InputTimeline& timeline) {
    switch (options.prefs) {
    case SimOptions::Prefs::InMemory:
        prefs::OpenInMemory();
        break;
    case SimOptions::Prefs::DataDir:
        paths::SetDataDir(options.dataDir);
        prefs::Open(options.dataDir / "progress.sqlite");
        break;
    case SimOptions::Prefs::Keep:
        break;
    }

    // Declared before obs, which holds a reference to it, so that it outlives the observers.
    SimResult result;
    RunObservers obs(result, options.traceOut);
    for (auto& w : timeline.warnings)
        trace::Emit("log", {{"level", "error"}, {"line", w}});
    // Loaded with the observers already in place, so that what the scene writes or logs while
    // loading is in the result.
    if (!options.scene.empty()) world.LoadSceneNow(options.scene);

    TimelinePlayer player(timeline);
    // Timeline times count from the start of this run, which need not be the world's start.
    const double start = world.timeExact();
    const std::int64_t startFrame = world.frameCount();
    const double dt = world.options().fixedFrameTime;
    double nextPosition = start + options.positionInterval;
    // With 1/60 s frames, 1.0 second is 60 frames; the epsilon prevents a 61st when the clock
    // stands a hair below 1.0.
    while (world.timeExact() - start + kTimeEpsilon < options.seconds) {
        // The time this frame will reach, not the one it starts from, so an event at 0 is played
        // in the first frame.
        const double frameTime = world.timeExact() + dt - start;
        InputFrame in = player.Next(world, frameTime);
        world.Frame(in);

        if (options.positionInterval > 0 && world.timeExact() + kTimeEpsilon >= nextPosition) {
            // Advances by the interval and not from the current time, so that the samples do not
            // drift: 0.5, 1.0, 1.5. Without an object tagged "Player" the sample is skipped.
            nextPosition += options.positionInterval;
            if (Object* boy = world.FindWithTag("Player")) {
                const Vec3 p = boy->position();
                trace::Emit("boy_position", {{"x", std::round(p.x * 1000.0) / 1000.0},
                                             {"y", std::round(p.y * 1000.0) / 1000.0}});
            }
        }
        if (world.quitRequested()) {
            result.quit = true;
            trace::Emit("quit");
            break;
        }
        // A value of 0 stops right after the frame with the outcome; no value at all plays the
        // full time.
        if (options.stopAfterOutcome && obs.outcomeTime &&
            world.timeExact() + kTimeEpsilon >= *obs.outcomeTime + *options.stopAfterOutcome)
            break;
    }
    result.frames = world.frameCount() - startFrame;
    result.time = world.timeExact() - start;
    // Emitted while obs is alive, so it becomes the last entry in events and in the trace output.
    trace::Emit("end", {{"frames", result.frames},
                        {"t", std::round(result.time * 10000.0) / 10000.0},
                        {"result", result.result},
                        {"score", result.score},
                        {"shots", result.shots}});
    return result;
}

SimResult RunSimulation(const SimOptions& options, const InputTimeline& timeline) {
    // The world is gone when this returns. A caller that wants to inspect it afterwards needs the
    // overload that takes a World.
    auto world = MakeContentWorld();
    return RunSimulation(*world, options, timeline);
}

std::unique_ptr<World> MakeContentWorld() {
    WorldOptions o;
    o.simulation = true;
    return std::make_unique<World>(o);
}

std::uint64_t HashWorldState(const World& world) {
    // The hash depends on the order of AllObjects and on the exact bits of each float, so 0.0 and
    // -0.0 differ. It tests for identical runs, not for nearly equal ones.
    std::uint64_t h = 1469598103934665603ull; // FNV-1a
    auto mix = [&h](const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) {
            h ^= b[i];
            h *= 1099511628211ull;
        }
    };
    for (Object* o : world.AllObjects()) {
        mix(o->name.data(), o->name.size());
        const bool active = o->activeInHierarchy();
        mix(&active, sizeof active);
        const Vec3 p = o->position();
        const Quat q = o->rotation();
        const Vec3 s = o->lossyScale();
        // Copied to a plain array so that the bytes hashed have a fixed component order, whatever
        // the memory layout of the vector and quaternion types.
        const float v[] = {p.x, p.y, p.z, q.w, q.x, q.y, q.z, s.x, s.y, s.z};
        mix(v, sizeof v);
    }
    return h;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] level check

std::vector<std::string> CheckLevel(const LevelExpectation& expect,
                                    const std::optional<InputTimeline>& solution,
                                    const WorldFactory& makeWorld) {
    // Stays empty for a level in order. Problems that do not hinder the later checks are
    // collected, so that one call reports them together.
    std::vector<std::string> failures;
    const std::string& name = expect.scene;
    auto fail = [&](const std::string& m) { failures.push_back(name + ": " + m); };

    try {
        auto world = makeWorld();
        SimOptions o;
        o.scene = name;
        // First run, with no input: only a pass counts against the level. Failing or reaching no
        // outcome is fine here.
        o.seconds = expect.idleSeconds;
        o.stopAfterOutcome = 0.0;
        o.positionInterval = 0.0;
        SimResult idle = RunSimulation(*world, o);
        if (idle.result == "pass")
            fail("passes with no input (after " + Num(std::round(idle.time * 100) / 100) + " s)");
    } catch (const std::exception& e) {
        fail(std::string("idle run: ") + e.what());
        return failures;
    }

    if (!solution) {
        fail("no \"solution\" in the level file");
        return failures;
    }
    // Playing tolerates events out of order; a level's stored solution may not have them.
    for (auto& w : solution->warnings)
        fail("solution: " + w);
    try {
        auto world = makeWorld();
        SimOptions o;
        o.scene = name;
        // Leaves 20 s after the last input for arrows still in flight. The run then goes on for
        // half a second past the outcome, in which saves can still reach the store read below.
        o.seconds = solution->EndTime() + 20.0;
        o.stopAfterOutcome = 0.5;
        o.positionInterval = 0.0;
        SimResult r = RunSimulation(*world, o, *solution);
        if (r.result != "pass") {
            fail("the solution does not pass (result \"" + r.result + "\" after " +
                 Num(std::round(r.time * 100) / 100) + " s, " + std::to_string(r.shots) + " arrows)");
            // Score, arrows and saves mean little for a run that did not pass, so they are not
            // checked.
            return failures;
        }
        if (r.score != expect.score)
            fail("the solution scores " + std::to_string(r.score) + ", the best score is " +
                 std::to_string(expect.score));
        if (r.shots > expect.maxShots)
            fail("the solution uses " + std::to_string(r.shots) + " arrows; the best score needs at most " +
                 std::to_string(expect.maxShots));
        // The store of the solution run: the options left prefs at InMemory, so each run opened a
        // fresh one and nothing saved by the idle run can satisfy these checks.
        PreferenceStore* store = prefs::Current();
        for (auto& [key, value] : expect.prefs) {
            // Asked first because GetInt falls back to 0: a missing key with an expected value of
            // 0 would otherwise look saved.
            if (!store->HasKey(key))
                fail("\"" + key + "\" was not saved (expected " + std::to_string(value) + ")");
            else if (store->GetInt(key, 0) != value)
                fail("\"" + key + "\" is " + std::to_string(store->GetInt(key, 0)) + ", expected " +
                     std::to_string(value));
        }
    } catch (const std::exception& e) {
        fail(std::string("solution: ") + e.what());
    }
    return failures;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] solver search

InputTimeline TimelineOf(const std::vector<ShotPlan>& shots) {
    // Events stay in plan order and are not sorted as in Parse, so plans should list their shots
    // by time.
    InputTimeline tl;
    int i = 0;
    for (auto& s : shots) {
        SimEvent e;
        e.kind = SimEvent::Kind::Shot;
        // Plans name the release; the timeline event starts the drag `hold` earlier.
        e.t = std::max(0.0, s.t - s.hold);
        e.hold = static_cast<float>(s.t - e.t);
        e.point = s.point;
        e.index = i++;
        tl.events.push_back(e);
    }
    return tl;
}

std::vector<Vec2> AimPulls(Vec2 from, Vec2 to, Vec2 gravity, float speedPerPull,
                           const std::vector<float>& pullLengths) {
    // Gives up to two pulls per length, one for the flat arc and one for the high arc. Lengths out
    // of reach add nothing, so the result may be empty.
    std::vector<Vec2> out;
    if (speedPerPull <= 0.0f) return out;
    // Work in a frame where gravity points straight down with magnitude g.
    const float g = glm::length(gravity);
    // Without gravity any direction would do for the frame; a fixed one avoids dividing by zero.
    const Vec2 down = g > 0 ? gravity / g : Vec2(0, -1);
    const Vec2 side(-down.y, down.x); // "x" of the rotated frame
    const Vec2 d = to - from;
    // x is the distance across gravity and y the height against it. With gravity pointing down the
    // screen's y axis, side is (1, 0), and a target 3 right and 4 up gives x = 3, y = 4.
    const float x = glm::dot(d, side);
    const float y = -glm::dot(d, down);
    const Vec2 up = -down;
    for (float len : pullLengths) {
        const float v = speedPerPull * len;
        if (v <= 0) continue;
        // Launch directions in the rotated frame (x towards the target's side, y up).
        std::vector<Vec2> dirs;
        if (g <= 0.0f) {
            if (glm::length(d) > 0) dirs.push_back(Vec2(x, y) / glm::length(d));
        } else {
            const float v2 = v * v;
            const float ax = std::fabs(x);
            // Discriminant of the launch angle equation tan(a) = (v2 ± r) / (g * ax). For v = 10,
            // g = 10, x = 5, y = 0 it is 10000 - 2500 = 7500, so r is about 86.6 and the angles
            // come out near 15 and 75 degrees.
            const float disc = v2 * v2 - g * (g * ax * ax + 2.0f * y * v2);
            if (disc < 0) continue; // out of reach at this speed
            const float r = std::sqrt(disc);
            const float sx = x < 0 ? -1.0f : 1.0f;
            // The formula divides by the distance, so a target in line with gravity is handled
            // apart: straight up when it is above, and no direction when it is not.
            if (ax < 1e-6f) {
                if (y > 0) dirs.emplace_back(0.0f, 1.0f);
            } else {
                for (float tanNum : {v2 - r, v2 + r}) {
                    // Solved for the positive distance, then mirrored through sx. As g * ax is
                    // above 0, the angle stays within 90 degrees of level, and it is negative when
                    // the flat arc must point downwards.
                    const float a = std::atan2(tanNum, g * ax);
                    dirs.emplace_back(sx * std::cos(a), std::sin(a));
                    if (r < 1e-6f) break; // one grazing solution
                }
            }
        }
        // The arrow flies opposite to the pull.
        for (Vec2 dl : dirs)
            out.push_back(-(side * dl.x + up * dl.y) * len);
    }
    return out;
}

std::vector<Vec2> CandidatePoints(World& world, const SolveSpec& spec) {
    // World points at which to release, aimed ones first and then the grid. Equal scenes should
    // give the same list in the same order, since Solve shares out candidates by their index.
    // Without a bow the list is empty.
    std::vector<Vec2> points;
    Object* bow = world.FindWithTag("Bow");
    if (!bow) return points;
    const Vec2 from(bow->position());
    const float wpp = Camera::WorldPerPixel();
    // Whole ten-thousandths of a unit, so that a point written into a level file is exactly the
    // one that was tried.
    auto add = [&](Vec2 pullWorld) {
        points.push_back(glm::round((from + pullWorld) * 10000.0f) / 10000.0f);
    };
    if (!spec.targetTag.empty() && spec.speedPerPull > 0.0f) {
        for (Object* o : world.AllObjects()) {
            // Objects already marked for destruction can still be listed but are no targets any
            // more.
            if (o->tag != spec.targetTag || !o->activeInHierarchy() || o->destroyPending()) continue;
            for (Vec2 p : AimPulls(from, Vec2(o->position()), PhysicsWorld::Of(world).gravity(),
                                   spec.speedPerPull, spec.aimPullLengths))
                add(p);
        }
    }
    // The grid angles are in degrees and give the direction of the pull, not of the flight. Grid
    // lengths are in pixels, hence wpp, while aimPullLengths are in world units already.
    for (float a : spec.gridAngles)
        for (float len : spec.gridLengths)
            add(Vec2(std::cos(a * kDeg2Rad), std::sin(a * kDeg2Rad)) * len * wpp);
    return points;
}

namespace {
// Progress measure used when the spec names none: the more ropes cut, the closer to a solution.
double RopeCuts(const SimResult& r) {
    return static_cast<double>(r.EventsOfType("rope_cut").size());
}

// A pass beats anything else, then the higher score, then fewer arrows. Full equality gives false,
// so the candidate found first is kept.
bool Better(const SimResult& a, const SimResult& b) {
    if ((a.result == "pass") != (b.result == "pass")) return a.result == "pass";
    if (a.score != b.score) return a.score > b.score;
    return a.shots < b.shots;
}
} // namespace

SolveOutcome Solve(const SolveSpec& spec, const WorldFactory& makeWorld) {
    // Greedy search, one shot per depth: the best candidate that ended without an outcome becomes
    // the fixed prefix for the next shot. There is no going back to another prefix, so not finding
    // a solution does not prove there is none.
    SolveOutcome best;
    auto progress = spec.progress ? spec.progress : RopeCuts;
    std::vector<ShotPlan> prefix;
    double prefixStart = 0.0;

    // Replays the whole plan from the start in a new world, so candidates cannot affect each
    // other. The plan must not be empty. A shot that cannot be played gives an empty result with
    // "none", and the search goes on; ContentError is not caught.
    auto run = [&](const std::vector<ShotPlan>& plan) {
        auto world = makeWorld();
        SimOptions o;
        o.scene = spec.scene;
        o.seconds = plan.back().t + spec.settleSeconds;
        o.stopAfterOutcome = 0.0;
        o.positionInterval = 0.0;
        try {
            return RunSimulation(*world, o, TimelineOf(plan));
        } catch (const SimError&) {
            return SimResult{};
        }
    };

    for (int depth = 0; depth < spec.maxShots; ++depth) {
        // The pulls worth trying depend on the scene after the shots so far.
        std::vector<Vec2> pulls;
        {
            auto world = makeWorld();
            SimOptions o;
            o.scene = spec.scene;
            // With no shots yet, one frame is played so that the scene has been updated once.
            // Later the replay runs up to the last release.
            o.seconds = prefix.empty() ? 1.0 / 60.0 : prefixStart;
            o.positionInterval = 0.0;
            RunSimulation(*world, o, TimelineOf(prefix));
            pulls = CandidatePoints(*world, spec);
        }
        std::optional<std::pair<std::vector<ShotPlan>, SimResult>> bestPassing, bestProgress;
        // Below 0 so that a candidate with no progress at all can still become the prefix: the
        // first arrow may only prepare the second.
        double bestProgressValue = -1.0;
        int index = 0;
        for (double rt : spec.releaseTimes)
            for (Vec2 pull : pulls) {
                // Counted before any skip, so all workers number the candidates alike: with 4
                // workers, worker 1 takes 1, 5, 9. The split is for the first shot only, as later
                // each worker follows its own prefix.
                const int mine = index++;
                if (depth == 0 && spec.workers > 1 && mine % spec.workers != spec.worker) continue;
                // The limit covers all depths together. Once it is spent, a new depth tries
                // nothing, finds no progress and ends the search.
                if (spec.maxCandidates > 0 && best.candidatesTried >= spec.maxCandidates) break;
                std::vector<ShotPlan> plan = prefix;
                // Release times count from the previous release, so rt = 0.5 after a shot at 2.0
                // means 2.5.
                plan.push_back(ShotPlan{prefixStart + rt, pull, spec.hold});
                SimResult r = run(plan);
                ++best.candidatesTried;
                if (spec.onCandidate) spec.onCandidate(plan, r);
                if (r.result == "pass") {
                    if (!bestPassing || Better(r, bestPassing->second)) bestPassing.emplace(plan, r);
                } else if (r.result == "none") {
                    const double p = progress(r);
                    // Strictly greater, so among equals the earliest candidate wins and repeated
                    // searches agree.
                    if (p > bestProgressValue) {
                        bestProgressValue = p;
                        bestProgress.emplace(plan, r);
                    }
                }
            }
        // The passing candidates of this depth have all been compared by now; a deeper search
        // would only use more arrows.
        if (bestPassing) {
            best.found = true;
            best.shots = bestPassing->first;
            best.result = bestPassing->second;
            return best;
        }
        if (!bestProgress) break;
        prefix = bestProgress->first;
        prefixStart = prefix.back().t;
        // Kept even without a pass, so the caller gets the furthest plan reached. Only a passing
        // plan sets found.
        best.shots = prefix;
        best.result = bestProgress->second;
    }
    return best;
}

} // namespace rs
