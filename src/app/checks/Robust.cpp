// Robust: a stored solution still passes when a person repeats it a little off. A hand lets go
// of the bow a few frames early or late and a little off the point it meant, and taps a stick a
// few frames early or late; the solution has to sit in the middle of what passes.
#include "app/LevelChecks.h"

#include "engine/core/World.h"
#include "engine/sim/Run.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace app::levels {

using namespace rs;

namespace {

// One altered copy of the solution, kept with the shift that made it so the report can say what
// was moved.
struct Variant {
    std::string what;
    InputTimeline timeline;
    int event = -1; // the index of the moved release's first event, -1 for every release
    int frames = 0;
    Vec2 aim{0, 0};
};

// The order has to match Direction: eight steps of 45 degrees, counterclockwise from right. d must
// be 0 to 7, as it indexes the table unchecked.
const char* DirectionName(int d) {
    static const char* names[] = {"right", "up-right",  "up",   "up-left",
                                  "left",  "down-left", "down", "down-right"};
    return names[d];
}

// A unit vector, so a diagonal offset is as long as a straight one once scaled by hand.aim. For
// example d = 3 is 135 degrees, about (-0.71, 0.71), which DirectionName calls "up-left".
Vec2 Direction(int d) {
    const float a = static_cast<float>(d) * 45.0f * kDeg2Rad;
    return {std::cos(a), std::sin(a)};
}

void Move(SimEvent& e, int frames, Vec2 aim) {
    e.t += frames * kFrame;
    // e.t is negative here, so adding it to hold shortens the drag: a shot shifted to -0.03 with a
    // hold of 0.25 ends up at time 0 with a hold of 0.22.
    if (e.t < 0.0) {
        // Too early to press `hold` before the release: the drag is shorter, the release moves.
        if (e.kind == SimEvent::Kind::Shot) e.hold = std::max(0.0f, e.hold + static_cast<float>(e.t));
        e.t = 0.0;
    }
    // Taps keep their point, so a mixed list of taps and shots can be moved with one aim offset.
    if (e.kind == SimEvent::Kind::Shot) e.point += aim;
}

std::string FramesText(int frames) {
    const int a = std::abs(frames);
    return std::to_string(a) + (a == 1 ? " frame " : " frames ") + (frames < 0 ? "early" : "late");
}

std::string Num(double v) {
    std::ostringstream s;
    s << std::round(v * 10000.0) / 10000.0;
    return s.str();
}

} // namespace

// Builds all the variants first, then plays each one. However many fail, they give a single
// message; rows, when not null, gets a line for every variant, passed or not.
std::vector<std::string> CheckRobust(const LevelFacts& level, const WorldFactory& makeWorld, Hand hand,
                                     Rows* rows) {
    std::vector<std::string> failures;
    if (!level.solution) return failures;
    const InputTimeline& base = *level.solution;
    const std::vector<std::vector<std::size_t>> releases = Releases(base);
    if (releases.empty()) return failures;
    // Holds positions in releases, not indices into base.events.
    std::vector<std::size_t> shotReleases;
    for (std::size_t k = 0; k < releases.size(); ++k)
        if (base.events[releases[k].front()].kind == SimEvent::Kind::Shot) shotReleases.push_back(k);
    const std::string aimText = Fmt(hand.aim);

    std::vector<Variant> variants;
    // Each call starts from a fresh copy of base, so shifts never add up. `which` lists positions
    // in releases, and a negative dir leaves the aim alone.
    auto variant = [&](const std::string& what, const std::vector<std::size_t>& which, int frames, int dir) {
        // The event index is taken from base, before the sort below can reorder the copy.
        Variant v{what, base, which.size() == 1 ? static_cast<int>(releases[which[0]].front()) : -1, frames,
                  dir < 0 ? Vec2(0, 0) : Direction(dir) * hand.aim};
        // The indices in releases fit the copy only while it keeps base's order, so all moves come
        // before the sort.
        for (std::size_t k : which)
            for (std::size_t i : releases[k])
                Move(v.timeline.events[i], frames, v.aim);
        // A tap moved past a neighbour's time still happens in time order.
        std::stable_sort(v.timeline.events.begin(), v.timeline.events.end(),
                         [](const SimEvent& a, const SimEvent& b) { return a.t < b.t; });
        variants.push_back(std::move(v));
    };
    // Taps are numbered among all releases, arrows among the shots only: shot, tap, shot become
    // "arrow 1", "tap 2", "arrow 2".
    auto nameOf = [&](std::size_t k) {
        const bool shot = base.events[releases[k].front()].kind == SimEvent::Kind::Shot;
        if (!shot) return "tap " + std::to_string(k + 1);
        if (shotReleases.size() == 1) return std::string("the arrow");
        const auto at = std::find(shotReleases.begin(), shotReleases.end(), k) - shotReleases.begin();
        return "arrow " + std::to_string(at + 1);
    };
    for (std::size_t k = 0; k < releases.size(); ++k) {
        const std::string what = nameOf(k);
        const bool shot = base.events[releases[k].front()].kind == SimEvent::Kind::Shot;
        // With hand.frames = 2 this gives four variants, at -2, -1, 1 and 2. A shot adds 8 for aim
        // and 16 for both together, 28 in all.
        for (int f = -hand.frames; f <= hand.frames; ++f)
            if (f != 0) variant(what + (shot ? " released " : " ") + FramesText(f), {k}, f, -1);
        if (!shot) continue;
        for (int d = 0; d < 8; ++d)
            variant(what + " aimed " + aimText + " " + DirectionName(d), {k}, 0, d);
        for (int f : {-hand.frames, hand.frames})
            for (int d = 0; d < 8; ++d)
                variant(what + " released " + FramesText(f) + " and aimed " + aimText + " " +
                            DirectionName(d),
                        {k}, f, d);
    }
    std::vector<std::size_t> all(releases.size());
    for (std::size_t k = 0; k < all.size(); ++k)
        all[k] = k;
    // With a single release these would repeat variants made above.
    if (releases.size() > 1)
        for (int f : {-hand.frames, hand.frames})
            variant("every release " + FramesText(f), all, f, -1);
    if (shotReleases.size() > 1) {
        for (int d = 0; d < 8; ++d)
            variant("every arrow aimed " + aimText + " " + DirectionName(d), all, 0, d);
        for (int f : {-hand.frames, hand.frames})
            for (int d = 0; d < 8; ++d)
                variant("every release " + FramesText(f) + " and every arrow aimed " + aimText + " " +
                            DirectionName(d),
                        all, f, d);
    }

    std::vector<std::string> failed;
    for (auto& v : variants) {
        // The end time comes from the moved timeline, so a late release still gets the whole of
        // kSettle.
        const SimResult r = PlayLevel(level.scene, v.timeline, v.timeline.EndTime() + kSettle, makeWorld);
        const bool ok = PassesBest(level, r);
        if (!ok) failed.push_back(v.what);
        if (rows)
            rows->push_back({"variant", ok ? "pass" : "fail", std::to_string(v.event),
                             std::to_string(v.frames), Num(v.aim.x), Num(v.aim.y), v.what});
    }
    if (!failed.empty()) {
        std::string list;
        // Only the first three are named; the count in the message covers them all.
        for (std::size_t i = 0; i < failed.size() && i < 3; ++i)
            list += (i ? "; " : "") + failed[i];
        if (failed.size() > 3) list += "; ...";
        failures.push_back(level.scene + ": robust: " + std::to_string(failed.size()) + " of " +
                           std::to_string(variants.size()) + " nearby shots do not pass with " +
                           std::to_string(level.bestScore) + " (" + list + ")");
    }
    return failures;
}

} // namespace app::levels
