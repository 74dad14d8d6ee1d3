// Layout: what the player must see is in view, the boy does not start inside a surface, and the
// passed dialog's about line can be read (checks/AboutLine.cpp). The rules of what is hidden and
// what the boy stands in are the editor's too (LevelSight).
#include "app/LevelChecks.h"

#include "editor/LevelSight.h"
#include "engine/core/World.h"
#include "engine/services/PreferenceStore.h"

#include <cmath>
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

    InputFrame idle;
    std::map<std::string, std::string> reported;
    for (int frame = 1; frame <= 480; ++frame) {
        world->Frame(idle);
        if (frame != 1 && frame % 15 != 0) continue;
        for (const editor::HiddenPiece& piece : editor::HiddenPieces(*world)) {
            if (reported.count(piece.name)) continue;
            reported[piece.name] = piece.by;
            failures.push_back(level.scene + ": layout: " + piece.name + " is " +
                               std::to_string(static_cast<int>(std::round(piece.share * 100))) +
                               "% hidden by " + piece.by + " at " + Fmt((frame - 1) * kFrame) + " s");
        }
    }
    return failures;
}

} // namespace app::levels
