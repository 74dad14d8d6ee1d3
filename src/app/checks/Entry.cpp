// Entry: a level plays the same however the player comes to it.
#include "app/LevelChecks.h"

#include "engine/core/World.h"
#include "engine/services/PreferenceStore.h"
#include "engine/sim/Click.h"
#include "engine/sim/Run.h"
#include "rules/Names.h"

#include <functional>

namespace app::levels {

using namespace rs;

namespace {

/// `timeline` played from the frame after now on whatever the world shows, or with `scene`
/// loaded first; the store open now is kept.
SimResult PlayOn(World& world, const std::string& scene, const InputTimeline& timeline, double seconds) {
    SimOptions o;
    o.scene = scene;
    o.seconds = seconds;
    o.stopAfterOutcome = 0.0;
    o.positionInterval = 0.0;
    o.prefs = SimOptions::Prefs::Keep;
    try {
        return RunSimulation(world, o, timeline);
    } catch (const SimError&) {
        return SimResult{};
    }
}

std::string Ending(const SimResult& r) {
    return r.result + " with " + std::to_string(r.score) + " on frame " + std::to_string(r.frames);
}

} // namespace

std::vector<std::string> CheckEntry(const LevelFacts& level, const std::optional<LevelFacts>& previous,
                                    const WorldFactory& makeWorld) {
    std::vector<std::string> failures;
    if (!level.solution) return failures;
    const double seconds = level.solution->EndTime() + kSettle;
    SimResult direct;
    {
        auto world = makeWorld();
        prefs::OpenInMemory();
        direct = PlayOn(*world, level.scene, *level.solution, seconds);
    }
    struct Road {
        std::string what;
        // Leaves the level loaded in at the end of the last frame; false when this level has no
        // such road (no Replay button in a level without the level UI, no button on the map).
        std::function<bool(World&)> enter;
    };
    std::vector<Road> roads = {
        {"through Replay",
         [&](World& w) {
             w.LoadSceneNow(level.scene);
             InputFrame idle;
             for (int i = 0; i < 75; ++i)
                 w.Frame(idle);
             return rs::ClickShown(w, "Replay");
         }},
        {"from the level map",
         [&](World& w) {
             w.LoadSceneNow(SceneNames::LevelMap);
             w.Frame(InputFrame{});
             return rs::ClickShown(w, "LevelButton" + std::to_string(level.number));
         }},
    };
    if (previous && previous->solution)
        roads.push_back({"through Next on " + previous->scene, [&](World& w) {
                             const SimResult before = PlayOn(w, previous->scene, *previous->solution,
                                                             previous->solution->EndTime() + kSettle);
                             // Its own check reports a level before that does not pass.
                             if (before.result != "pass") return false;
                             InputFrame idle;
                             for (int i = 0; i < 240 && !w.hooks.uiScreenPointOf(w, "Next"); ++i)
                                 w.Frame(idle);
                             if (!rs::ClickShown(w, "Next")) return false;
                             // The last level of a chapter goes on through the chapter's card.
                             if (w.activeSceneName() != SceneNames::ChapterComplete) return true;
                             w.Frame(idle);
                             return rs::ClickShown(w, "Continue");
                         }});
    for (const Road& road : roads) {
        auto world = makeWorld();
        prefs::OpenInMemory();
        if (!road.enter(*world)) continue;
        if (world->activeSceneName() != level.scene) {
            failures.push_back(level.scene + ": entry: " + road.what + " leads to " +
                               world->activeSceneName());
            continue;
        }
        const SimResult r = PlayOn(*world, "", *level.solution, seconds);
        if (r.result != direct.result || r.score != direct.score || r.frames != direct.frames)
            failures.push_back(level.scene + ": entry: " + road.what + " its solution ends " + Ending(r) +
                               ", loaded directly " + Ending(direct));
    }
    return failures;
}

} // namespace app::levels
