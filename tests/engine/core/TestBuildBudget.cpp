// A scene is held to what the physics world can step in time: the bodies and joints it will make,
// counting the links every rope builds once started, are counted before anything is built. A
// scene past the budget is refused with one line naming the file and both counts, and a player
// who opens it stays where he was.
#include "support/LogCapture.h"

#include "engine/core/Content.h"
#include "engine/core/Limits.h"
#include "engine/core/World.h"
#include "engine/physics/Physics.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <string>

namespace rs {
namespace {

Json Ropes(int ropes, int links) {
    Json objs = Json::array();
    for (int r = 0; r < ropes; ++r)
        objs.push_back({{"template", "templates/rope"},
                        {"name", "Rope" + std::to_string(r)},
                        {"position", {0.5 * (r % 50), 3.0 * (r / 50)}},
                        {"components", {{{"type", "Rope"}, {"links", links}}}}});
    return {{"objects", objs}};
}

// A rope of the rope template makes its hook's body and hinge, a body and a hinge per link,
// and the hook's distance joint to the last link.
struct Case {
    const char* name;
    Json scene;
    std::size_t bodies, joints; // what it makes, built or refused
};

std::vector<Case> Cases() {
    const int budgetRopes = int(limits::kMaxSceneJoints / (limits::kMaxRopeLinks + 2));
    Json nested = Ropes(1, 0);
    // A rope inside an object inside a template instance counts as one in the scene does.
    nested["objects"][0] = {{"name", "Holder"}, {"children", Ropes(1, 150)["objects"]}};
    nested["objects"].push_back({{"name", "Second"}, {"children", Ropes(1, 150)["objects"]}});
    return {
        {"a level's ropes", Ropes(2, 17), 36, 38},
        {"ropes without links", Ropes(30, 0), 30, 30},
        {"the longest ropes up to the budget", Ropes(budgetRopes, limits::kMaxRopeLinks),
         std::size_t(budgetRopes) * 201, std::size_t(budgetRopes) * 202},
        {"one long rope past it", Ropes(budgetRopes + 1, limits::kMaxRopeLinks),
         std::size_t(budgetRopes + 1) * 201, std::size_t(budgetRopes + 1) * 202},
        {"1200 ropes of 200 links", Ropes(1200, 200), 241200, 242400},
        {"many one-link ropes", Ropes(1000, 1), 2000, 3000},
        {"ropes nested in objects", nested, 302, 304},
    };
}

bool Refused(const Case& c) {
    return c.bodies > limits::kMaxSceneBodies || c.joints > limits::kMaxSceneJoints;
}

TEST(BuildBudget, EachSceneIsBuiltWithinTheBudgetOrRefusedWithBothCounts) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        World w;
        w.scenes().AddScene("Ropes", c.scene);
        const std::string line = "the scene would make " + std::to_string(c.bodies) + " bodies and " +
                                 std::to_string(c.joints) + " joints, rope links included";
        if (Refused(c)) {
            try {
                w.LoadSceneNow("Ropes");
                ADD_FAILURE() << "a scene past the budget was built";
            } catch (const ContentError& e) {
                EXPECT_NE(std::string(e.what()).find(line), std::string::npos) << e.what();
                EXPECT_NE(std::string(e.what()).find(std::to_string(limits::kMaxSceneBodies)),
                          std::string::npos);
            }
            EXPECT_THROW(w.CheckScene(*w.scenes().Scene("Ropes")), ContentError) << "check refuses it too";
            continue;
        }
        EXPECT_NO_THROW(w.CheckScene(*w.scenes().Scene("Ropes")));
        w.LoadSceneNow("Ropes");
        w.Step(1);
        // The count is what the world then holds (the hooks' ground for their hinges aside).
        const b2World& box2d = PhysicsWorld::Of(w).box2d();
        EXPECT_LE(std::size_t(box2d.GetBodyCount()), c.bodies + 1);
        EXPECT_GE(std::size_t(box2d.GetBodyCount()), c.bodies);
        EXPECT_EQ(std::size_t(box2d.GetJointCount()), c.joints);
    }
}

// The player opens a scene past the budget: one line, and the scene he was in goes on.
TEST(BuildBudget, OpeningASceneOverTheBudgetKeepsTheCurrentOne) {
    testing::LogCapture log;
    World w;
    w.scenes().AddScene("Small", Ropes(1, 7));
    w.scenes().AddScene("Huge", Ropes(1200, 200));
    w.LoadSceneNow("Small");
    w.Step(1);
    w.LoadScene("Huge");
    w.Step(1);
    EXPECT_EQ(w.activeSceneName(), "Small");
    ASSERT_EQ(log.Errors().size(), 1u) << log.ErrorText();
    EXPECT_NE(log.Errors()[0].find("241200 bodies"), std::string::npos) << log.Errors()[0];
}

// A link whose rope builds the same link again could never be finished.
TEST(BuildBudget, ALinkThatBuildsItsOwnRopeIsRefused) {
    World w;
    w.scenes().AddTemplate("templates/self_link", Json::parse(R"({"name":"Link","components":[
                               {"type":"Rigidbody2D"},
                               {"type":"Rope","linkTemplate":"templates/self_link","links":2}]})"));
    w.scenes().AddScene("Loop", Json::parse(R"({"objects":[{"name":"Start","components":[
                               {"type":"Rope","linkTemplate":"templates/self_link","links":1}]}]})"));
    try {
        w.LoadSceneNow("Loop");
        ADD_FAILURE() << "a rope of itself was built";
    } catch (const ContentError& e) {
        EXPECT_NE(std::string(e.what()).find("templates/self_link"), std::string::npos) << e.what();
    }
}

} // namespace
} // namespace rs
