// A level always ends. A boy thrown far out of the view by a hard arrow, or one who falls off
// the world unhurt, is never cleaned away with the far bodies: the level fails as it should, on
// a 16:9 window and on a 21:9 one (whose side bars let the pull reach further). Played as a
// player comes to the level, from the main menu through the map.
#include "ScreenTestSupport.h"

#include "boy/Boy.h"
#include "engine/core/Object.h"
#include "engine/draw/Camera.h"

namespace rs {
namespace {

using namespace rs::testing;

class LevelAlwaysEndsTest : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // Level1: he stands still on a block below and right of the bow, nothing under it. Level2: he
        // stands on nothing at all.
        AddLevelWith("Level1", {{{"name", "Ledge"},
                                 {"position", {-4.5, -4.4}},
                                 {"components", {{{"type", "BoxCollider2D"}, {"size", {2, 1}}}}}},
                                {{"template", "templates/boy"}, {"position", {-4.5, -3.3}}}});
        AddLevelWith("Level2", {{{"template", "templates/boy"}, {"position", {2, 0}}}});
        outcomeSink_ = trace::AddSink([this](const Json& e) {
            if (e.value("type", "") == "outcome") outcomes.push_back(e["result"]);
            if (e.value("type", "") == "boy_dead") causes.push_back(e["cause"]);
        });
    }
    void TearDown() override {
        trace::RemoveSink(outcomeSink_);
        ScreenTest::TearDown();
    }
    void AddLevelWith(const std::string& name, Json objects) {
        objects.push_back({{"template", "templates/level/bow"}, {"position", {-7, 0}}});
        w.scenes().AddScene(
            name, {{"include", {"templates/level/base", "templates/level/ui"}}, {"objects", objects}});
    }
    void Mouse(Vec2 at, bool held) {
        InputFrame f;
        f.pointer = at;
        f.pointerHeld = held;
        w.Frame(f);
    }

    std::vector<std::string> outcomes, causes;

  private:
    int outcomeSink_ = 0;
};

TEST_F(LevelAlwaysEndsTest, ABoyThrownOrFallenOutOfTheWorldFailsTheLevel) {
    struct Screen {
        const char* name;
        int width, height;
    };
    for (const Screen s : {Screen{"16:9", 1920, 1080}, Screen{"21:9", 2560, 1080}}) {
        for (const bool arrow : {true, false}) {
            SCOPED_TRACE(std::string(s.name) + (arrow ? ", a hard arrow into him" : ", he falls off"));
            w.mutableOptions().screenWidth = s.width;
            w.mutableOptions().screenHeight = s.height;
            outcomes.clear();
            causes.clear();
            dialogsShown.clear();
            EnterFromTheMenu(arrow ? "Level1" : "Level2");
            if (arrow) {
                // Pressed on the bow, pulled half a unit past the view's left edge (into the side
                // bar of a wide window, past the window of a 16:9 one: the mouse is held, so the
                // window still hears it) and up: the shot goes down at him.
                const Vec2 bow(Camera::WorldToScreen(Vec3(-7, 0, 0)));
                Mouse(bow, true);
                const float left = -5.0f * kViewAspect - 0.5f;
                const Vec2 edge(Camera::WorldToScreen(Vec3(left, (-7 - left) * 1.2f, 0)));
                for (int i = 0; i < 5; ++i)
                    Mouse(edge, true);
                Mouse(edge, false);
            }
            for (int i = 0; i < 60 * 20 && outcomes.empty(); ++i)
                w.Step(1);
            EXPECT_EQ(outcomes, (std::vector<std::string>{"failed"}));
            if (!Boy::Instance) {
                ADD_FAILURE() << "the boy is there for the whole level";
                continue;
            }
            EXPECT_TRUE(Boy::Instance->IsPlayerDead);
            EXPECT_EQ(causes, (std::vector<std::string>{arrow ? "Arrow" : "OutOfTheWorld"}));
            EXPECT_GT(std::abs(Boy::Instance->object().position().x) +
                          std::abs(Boy::Instance->object().position().y),
                      25.0f)
                << "he is far outside the level";
            w.Step(2);
            EXPECT_TRUE(Shown("LevelFailedDialog"));
        }
    }
}

} // namespace
} // namespace rs
