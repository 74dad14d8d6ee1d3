// Layout: what the player must see is in view, the boy does not start inside a surface, no saw
// starts leaning on something, and the passed dialog's about line can be read
// (checks/AboutLine.cpp). The rules of what is hidden and what a piece stands in are the
// editor's too (LevelSight).
#include "app/LevelChecks.h"

#include "editor/LevelSight.h"
#include "engine/core/Object.h"
#include "engine/core/World.h"
#include "engine/services/PreferenceStore.h"
#include "engine/sim/Timeline.h"
#include "rules/Names.h"

#include <cmath>
#include <functional>
#include <map>

namespace app::levels {

using namespace rs;

std::vector<std::string> CheckLayout(const LevelFacts& level, const WorldFactory& makeWorld) {
    std::vector<std::string> failures;
    auto world = makeWorld();
    prefs::OpenInMemory();
    world->LoadSceneNow(level.scene);

    if (const int px = AboutLinePixels(level.about); px > 0 && px < kAboutLeastPixels)
        failures.push_back(level.scene + ": layout: the about line is set at " + std::to_string(px) +
                           " px on a 1280x720 screen (at least " + std::to_string(kAboutLeastPixels) +
                           "): \"" + level.about + "\"");

    // Before the first step: where the file puts him.
    if (const auto overlap = editor::BoyInsideSurface(*world))
        failures.push_back(level.scene + ": layout: the boy starts " + Fmt(overlap->depth) + " inside " +
                           overlap->into);

    // After the first frame (ropes built, pieces hanging): no saw starts pressed against
    // something solid that is not its own rope, as a saw leaning on a stick would be.
    if (auto started = StartedLevel(level.scene, makeWorld))
        for (Object* saw : started->AllObjects()) {
            if (!saw->activeInHierarchy() || saw->tag != Tags::Saw) continue;
            if (const auto lean = editor::DeepestOverlap(*started, *saw, false))
                failures.push_back(level.scene + ": layout: " + saw->name + " starts leaning on " +
                                   lean->into + " (" + Fmt(lean->depth) + " into it)");
        }

    // Every half second, what the player must see against the level's UI (and, with `edges`,
    // the edge of the view), for `frames` frames of input from `next`; `during` says when.
    std::map<std::string, std::string> reported;
    auto watch = [&](World& w, int frames, const std::function<InputFrame(int)>& next, bool edges,
                     const std::string& during) {
        for (int frame = 1; frame <= frames; ++frame) {
            w.Frame(next(frame));
            if (frame != 1 && frame % 15 != 0) continue;
            for (const editor::HiddenPiece& piece : editor::HiddenPieces(w, edges)) {
                if (reported.count(piece.name)) continue;
                reported[piece.name] = piece.by;
                failures.push_back(level.scene + ": layout: " + piece.name + " is " +
                                   std::to_string(static_cast<int>(std::round(piece.share * 100))) +
                                   "% hidden by " + piece.by + " at " + Fmt((frame - 1) * kFrame) + " s" +
                                   during);
            }
        }
    };
    watch(
        *world, 480, [](int) { return InputFrame{}; }, true, "");
    // And while its solution plays: a saw struck by an arrow, or anything set moving, must not
    // go more than a quarter under the caption, the counter or the buttons (leaving the view as
    // it falls is fine).
    if (level.solution) {
        auto played = makeWorld();
        prefs::OpenInMemory();
        played->LoadSceneNow(level.scene);
        TimelinePlayer player(*level.solution);
        const double dt = played->options().fixedFrameTime;
        const int frames = static_cast<int>(std::ceil((level.solution->EndTime() + 3.0) / dt));
        watch(
            *played, frames, [&](int frame) { return player.Next(*played, frame * dt); }, false,
            " while its solution plays");
    }
    return failures;
}

} // namespace app::levels
