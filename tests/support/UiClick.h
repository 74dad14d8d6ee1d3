#pragma once
// Clicking a named UI object in a test, as a player would (press and release where the UI says a
// click on it lands); the engine's ClickShown does it, this says what went wrong.

#include "engine/core/World.h"
#include "engine/sim/Click.h"

#include <gtest/gtest.h>

#include <string>

namespace rs::testing {

/// Clicks the shown UI object `name`; fails, naming the scene, when there is none to click.
inline ::testing::AssertionResult Click(World& w, const std::string& name) {
    if (!w.hooks.uiScreenPointOf) return ::testing::AssertionFailure() << "no UI in the scene";
    if (!ClickShown(w, name))
        return ::testing::AssertionFailure()
               << "no shown clickable object named " << name << " in " << w.activeSceneName();
    return ::testing::AssertionSuccess();
}

} // namespace rs::testing
