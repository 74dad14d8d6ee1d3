// The shot counter hides the icon at the position of the shots left; a full count changes
// nothing. (Its icons after each of five real shots are checked with the bow's budget.)
#include "BowTestSupport.h"

namespace rs::bowtest {
namespace {

std::vector<bool> Icons() {
    std::vector<bool> shown;
    for (Object* icon : ShootCountUIHandler::Instance->object().children())
        shown.push_back(icon->activeSelf());
    return shown;
}

TEST(ShootCounter, HidesTheIconAtTheCountAndIgnoresAFullCount) {
    BowLevel level;
    ASSERT_TRUE(ShootCountUIHandler::Instance);
    ShootCountUIHandler& counter = *ShootCountUIHandler::Instance;
    EXPECT_EQ(Icons(), std::vector<bool>(5, true));
    counter.UpdateShootCountUI(5);
    EXPECT_EQ(Icons(), std::vector<bool>(5, true));
    counter.UpdateShootCountUI(4);
    EXPECT_EQ(Icons(), (std::vector<bool>{true, true, true, true, false}));
    counter.UpdateShootCountUI(1);
    EXPECT_EQ(Icons(), (std::vector<bool>{true, false, true, true, false}));
    counter.UpdateShootCountUI(5);
    counter.UpdateShootCountUI(7); // beyond the icons: nothing to hide
    EXPECT_EQ(Icons(), (std::vector<bool>{true, false, true, true, false}));
}

TEST(ShootCounter, ABowWithoutACounterStillShoots) {
    json scene = {{"include", {"templates/level/base"}},
                  {"objects",
                   {Ground(),
                    {{"name", "Bow"},
                     {"tag", "Bow"},
                     {"position", {kBowAt.x, kBowAt.y}},
                     {"components",
                      {{{"type", "Bow"}, {"arrow", "templates/arrow"}, {"pointTemplate", "templates/dot"}},
                       {{"type", "CircleCollider2D"}, {"radius", 0.8}, {"isTrigger", true}}}}}}}};
    BowLevel level(scene);
    EXPECT_FALSE(ShootCountUIHandler::Instance);
    TraceLog shots("shot");
    level.PointerShot({-1.0f, -1.0f});
    EXPECT_EQ(shots.events.size(), 1u);
    EXPECT_EQ(level.bow().GetRemainingShootCount(), 4);
}

} // namespace
} // namespace rs::bowtest
