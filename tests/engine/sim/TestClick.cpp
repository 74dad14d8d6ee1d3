// A click driven from code lands where a player's would: on the shown button of that name, once;
// a hidden one or a scene without UI is refused without running a frame.
#include "engine/sim/Click.h"

#include "engine/core/World.h"
#include "support/Scenes.h"

#include <gtest/gtest.h>

namespace rs {
namespace {

using testing::ClickCounter;

TEST(Click, PressesTheShownButtonOnceAndRefusesAHiddenOne) {
    World w;
    w.scenes().AddScene("Menu",
                        testing::ClickScene({{"Shown", {-300, 0}, true}, {"Hidden", {300, 0}, false}}));
    w.LoadSceneNow("Menu");
    w.Step(1);
    ClickCounter::clicks = 0;

    const auto frames = w.frameCount();
    EXPECT_FALSE(ClickShown(w, "Hidden"));
    EXPECT_FALSE(ClickShown(w, "Nothing"));
    EXPECT_EQ(w.frameCount(), frames) << "a refused click runs no frame";
    EXPECT_EQ(ClickCounter::clicks, 0);

    ASSERT_TRUE(ClickShown(w, "Shown"));
    EXPECT_EQ(w.frameCount(), frames + 2) << "a press frame and a release frame";
    EXPECT_EQ(ClickCounter::clicks, 1);
}

TEST(Click, AWorldWithoutUiHasNothingToClick) {
    World w;
    w.hooks.uiScreenPointOf = nullptr;
    w.scenes().AddScene("Empty", testing::Scene(Json::array({testing::CameraObject()})));
    w.LoadSceneNow("Empty");
    const auto frames = w.frameCount();
    EXPECT_FALSE(ClickShown(w, "Anything"));
    EXPECT_EQ(w.frameCount(), frames);
}

} // namespace
} // namespace rs
