/*
 * Plays levels and reads content files to find mistakes, and collects messages instead of stopping
 * at the first. CheckLevel makes two runs through RunSimulation, each in a world fresh from the
 * factory: one without input, then one with the recorded solution. Only a solution that passes has
 * its score, arrows and saved values compared with the expectation. CheckContent plays nothing; it
 * has the given world decode scenes and templates and turns each ContentError into a message.
 */
#include "engine/sim/Check.h"

#include "engine/core/Content.h"
#include "engine/core/World.h"
#include "engine/draw/Animator.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/services/PreferenceStore.h"

namespace rs {

std::vector<std::string> CheckLevel(const LevelExpectation& expect,
                                    const std::optional<InputTimeline>& solution,
                                    const WorldFactory& makeWorld) {
    std::vector<std::string> failures;
    const std::string& name = expect.scene;
    auto fail = [&](const std::string& m) { failures.push_back(name + ": " + m); };

    try {
        auto world = makeWorld();
        SimOptions o;
        o.scene = name;
        o.seconds = expect.idleSeconds;
        o.stopAfterOutcome = 0.0;
        o.positionInterval = 0.0;
        SimResult idle = RunSimulation(*world, o);
        // Only a pass is a fault here; an idle run may fail the level or reach no outcome.
        if (idle.result == "pass")
            fail("passes with no input (after " + ShortNumber(std::round(idle.time * 100) / 100) + " s)");
    } catch (const std::exception& e) {
        fail(std::string("idle run: ") + e.what());
        // An exception in the idle run ends the check, so the solution is not tried.
        return failures;
    }

    if (!solution) {
        fail("no \"solution\" in the level file");
        return failures;
    }
    for (auto& w : solution->warnings)
        fail("solution: " + w);
    try {
        auto world = makeWorld();
        SimOptions o;
        o.scene = name;
        // Leaves 20 seconds after the timeline's end for the outcome to come: one that ends at 5 s
        // may run to 25 s.
        o.seconds = solution->EndTime() + 20.0;
        // Half a second more is played after the outcome, so what happens just after it still
        // counts.
        o.stopAfterOutcome = 0.5;
        o.positionInterval = 0.0;
        SimResult r = RunSimulation(*world, o, *solution);
        if (r.result != "pass") {
            fail("the solution does not pass (result \"" + r.result + "\" after " +
                 ShortNumber(std::round(r.time * 100) / 100) + " s, " + std::to_string(r.shots) + " arrows)");
            return failures;
        }
        if (r.score != expect.score)
            fail("the solution scores " + std::to_string(r.score) + ", the best score is " +
                 std::to_string(expect.score));
        if (r.shots > expect.maxShots)
            fail("the solution uses " + std::to_string(r.shots) + " arrows; the best score needs at most " +
                 std::to_string(expect.maxShots));
        PreferenceStore* store = prefs::Current();
        for (auto& [key, value] : expect.prefs) {
            // GetInt falls back to 0, so without this test a key never saved would pass where 0 is
            // expected.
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

std::vector<std::string> CheckContent(World& world, std::optional<std::string> onlyScene) {
    std::vector<std::string> problems;
    if (!onlyScene) problems = world.scenes().CheckAll();
    // The same fault can turn up in CheckAll and again in the loops below; an identical message is
    // listed once.
    auto known = [&](const std::string& m) {
        return std::find(problems.begin(), problems.end(), m) != problems.end();
    };
    for (auto& name : world.scenes().SceneNames()) {
        if (onlyScene && name != *onlyScene) continue;
        try {
            world.CheckScene(*world.scenes().Scene(name));
        } catch (const ContentError& e) {
            if (!known(e.what())) problems.push_back(e.what());
        }
    }
    // What follows concerns the whole content folder, so a check of one scene ends here.
    if (onlyScene) return problems;
    try {
        (void)ReadIgnoredLayerPairs(world.scenes().contentDir());
    } catch (const ContentError& e) {
        problems.push_back(e.what());
    }
    for (auto& p : CheckAnimationControllers(world.scenes().contentDir()))
        problems.push_back(p);
    const std::filesystem::path& dir = world.scenes().contentDir();
    for (const std::filesystem::path& file : ListContentFiles(dir / "templates", ".json", true)) {
        // The path below the content folder without its extension, such as "templates/a/b" for
        // templates/a/b.json, is the name GetTemplate is given.
        const std::string rel = file.lexically_relative(dir).replace_extension("").string();
        try {
            // Include files are checked with the scenes that include them. Read through the
            // content reader, so a huge or endless file costs no more here than anywhere.
            const Json j = ReadContentJson(dir, file, "content/" + rel + ".json");
            if (j.is_object() && j.contains("objects")) continue;
            world.CheckTemplate(world.scenes().GetTemplate(rel));
        } catch (const ContentError& e) {
            if (!known(e.what())) problems.push_back(e.what());
        }
    }
    return problems;
}

} // namespace rs
