// A click driven from code lands where a player's would: on the shown button of that name, once;
// a hidden one or a scene without UI is refused without running a frame.
#include "engine/sim/Click.h"

#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "support/Scenes.h"

#include <gtest/gtest.h>

namespace rs {
namespace {

/// Counts the presses of the buttons that call it.
class ClickTally : public Behaviour {
  public:
    static inline int clicks = 0;
    void Count() { ++clicks; }
    static void Describe(TypeBuilder<ClickTally>& t) { t.action("Count", &ClickTally::Count); }
};
RS_REGISTER_COMPONENT(ClickTally)

Json Button(const std::string& name, float x, bool active) {
    return {{"name", name},
            {"active", active},
            {"components",
             {{{"type", "RectTransform"}, {"anchor", {0.5, 0.5}}, {"size", {200, 80}}, {"position", {x, 0}}},
              {{"type", "Image"}},
              {{"type", "Button"}, {"onClick", {"ClickTally.Count"}}}}}};
}

TEST(Click, PressesTheShownButtonOnceAndRefusesAHiddenOne) {
    World w;
    w.scenes().AddScene("Menu",
                        testing::Scene(Json::array(
                            {testing::CameraObject(),
                             {{"name", "Tally"}, {"components", {{{"type", "ClickTally"}}}}},
                             {{"name", "Canvas"},
                              {"components", {{{"type", "Canvas"}}}},
                              {"children", {Button("Shown", -300, true), Button("Hidden", 300, false)}}}})));
    w.LoadSceneNow("Menu");
    w.Step(1);
    ClickTally::clicks = 0;

    const auto frames = w.frameCount();
    EXPECT_FALSE(ClickShown(w, "Hidden"));
    EXPECT_FALSE(ClickShown(w, "Nothing"));
    EXPECT_EQ(w.frameCount(), frames) << "a refused click runs no frame";
    EXPECT_EQ(ClickTally::clicks, 0);

    ASSERT_TRUE(ClickShown(w, "Shown"));
    EXPECT_EQ(w.frameCount(), frames + 2) << "a press frame and a release frame";
    EXPECT_EQ(ClickTally::clicks, 1);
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
