// Content that is past what the engine can hold (numbers Box2D asserts on, whole numbers that do
// not fit, structures that grow without end) is refused when it is read, with the file, the
// object and the field named; what loads is then safe to step.
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include "engine/core/Content.h"
#include "engine/core/Limits.h"
#include "engine/core/Object.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "engine/physics/Physics.h"
#include "engine/sim/Timeline.h"

#include <gtest/gtest.h>

#include <string>

namespace rs {
namespace {

Json Scene(const Json& object) {
    return {{"objects", Json::array({object})}};
}
/// A dynamic body with one collider, with `fields` merged into the collider.
Json Body(const std::string& collider, const Json& fields, const Json& objectKeys = Json::object()) {
    Json c = fields;
    c["type"] = collider;
    Json o = {{"name", "Piece"}, {"components", Json::array({{{"type", "Rigidbody2D"}}, c})}};
    for (auto it = objectKeys.begin(); it != objectKeys.end(); ++it)
        o[it.key()] = it.value();
    return Scene(o);
}
Json Component(const Json& component) {
    return Scene({{"name", "Piece"}, {"components", Json::array({component})}});
}
/// "L" followed by `i`, written onto the letter rather than in front of the number, which GCC 12
/// at -O3 reads as a copy that may overlap itself.
std::string LevelName(int i) {
    std::string name = "L";
    name += std::to_string(i);
    return name;
}
/// `levels` objects, each the only child of the one before.
Json Nest(int levels) {
    Json o = {{"name", LevelName(levels)}};
    for (int i = levels - 1; i >= 1; --i)
        o = {{"name", LevelName(i)}, {"children", Json::array({o})}};
    return Scene(o);
}
/// Templates chain/1 .. chain/n, each holding the one before as its child.
void AddChain(SceneRegistry& reg, int n) {
    reg.AddTemplate("templates/chain/1", {{"name", "C1"}});
    for (int i = 2; i <= n; ++i)
        reg.AddTemplate(
            "templates/chain/" + std::to_string(i),
            {{"name", "C" + std::to_string(i)},
             {"children", Json::array({{{"template", "templates/chain/" + std::to_string(i - 1)}}})}});
}
/// `levels` objects, each the only child of the one before, around `inner` at the bottom.
Json Around(Json inner, int levels) {
    for (int i = 1; i < levels; ++i)
        inner = {{"name", "N"}, {"children", Json::array({inner})}};
    return inner;
}
/// Templates deep/1 .. deep/n, each `levels` deep, with the one before at the bottom: instanced
/// at the top, deep/n puts its last object n * (levels - 1) + 1 levels down.
void AddDeepChain(SceneRegistry& reg, int n, int levels) {
    reg.AddTemplate("templates/deep/1", Around({{"name", "End"}}, levels));
    for (int i = 2; i <= n; ++i)
        reg.AddTemplate("templates/deep/" + std::to_string(i),
                        Around({{"template", "templates/deep/" + std::to_string(i - 1)}}, levels));
}
/// A link that is itself a rope of such links: every copy would make more copies.
void AddSelfBuildingLink(SceneRegistry& reg) {
    reg.AddTemplate("templates/test_selflink",
                    {{"name", "Link"},
                     {"components", Json::array({{{"type", "Rope"},
                                                  {"hook", "@h"},
                                                  {"linkTemplate", "templates/test_selflink"},
                                                  {"links", 3}}})},
                     {"children", Json::array({{{"template", "templates/hook"}, {"id", "h"}}})}});
}
Json Many(std::size_t n) {
    Json objects = Json::array();
    for (std::size_t i = 0; i < n; ++i)
        objects.push_back({{"name", "B"}});
    return {{"objects", objects}};
}

TEST(ContentLimits, WhatTheEngineCannotHoldIsRefusedWithTheFieldNamed) {
    struct Case {
        const char* what;
        // Registers the templates that a case needs. It is empty for cases that need none, and is
        // therefore tested before the call.
        std::function<void(SceneRegistry&)> setUp;
        Json scene;
        std::string message;
    };
    // The whole numbers are picked for what cutting them to 32 bits would give: 4294967302 is 2^32
    // + 6 and would become 6, 4294967296 is 2^32 and would become 0, and 2147483648 is one past
    // the largest signed value. Each would turn into a different number without a word. Among the
    // fractions, 1e39 is beyond a float, whose largest value is about 3.4e38, while 1e38 still
    // fits one and is refused only by the range of the world.
    const std::vector<Case> cases = {
        // Numbers on their way to Box2D.
        {"a body past the world", nullptr, Body("BoxCollider2D", Json::object(), {{"position", {1e39, 0}}}),
         "scene Bad: Piece: field \"position\": 1e+39 is outside -100000 to 100000"},
        {"a collider scaled past any use", nullptr, Body("BoxCollider2D", Json::object(), {{"scale", 1e30}}),
         "scene Bad: Piece: field \"scale\": 1e+30 is outside -1000 to 1000"},
        {"a huge circle", nullptr, Body("CircleCollider2D", {{"radius", 1e30}}),
         "scene Bad: Piece: field \"CircleCollider2D.radius\": 1e+30 is outside 0.005 to 5000"},
        {"a box without area", nullptr, Body("BoxCollider2D", {{"size", {0, 1}}}),
         "scene Bad: Piece: field \"BoxCollider2D.size\": 0 is outside 0.01 to 10000"},
        {"a polygon corner a float cannot hold", nullptr,
         Body("PolygonCollider2D", {{"points", {{0, 0}, {1, 0}, {0, 1e39}}}}),
         "scene Bad: Piece: field \"PolygonCollider2D.points[2]\": 1e+39 is too large for a number field"},
        {"negative damping", nullptr, Component({{"type", "Rigidbody2D"}, {"linearDamping", -1}}),
         "scene Bad: Piece: field \"Rigidbody2D.linearDamping\": -1 is outside 0 to 1000"},
        {"a joint anchor past the world", nullptr,
         Component({{"type", "HingeJoint2D"}, {"anchor", {0, 1e38}}}),
         "scene Bad: Piece: field \"HingeJoint2D.anchor\": 1e+38 is outside -100000 to 100000"},
        // Whole numbers that do not fit are not cut.
        {"links that wrap round to 6", nullptr,
         Scene(
             {{"template", "templates/rope"}, {"components", {{{"type", "Rope"}, {"links", 4294967302LL}}}}}),
         "scene Bad: Rope: field \"Rope.links\": 4294967302 does not fit a whole number"},
        {"links that wrap round to none", nullptr,
         Scene(
             {{"template", "templates/rope"}, {"components", {{{"type", "Rope"}, {"links", 2147483648LL}}}}}),
         "scene Bad: Rope: field \"Rope.links\": 2147483648 does not fit a whole number"},
        {"a whole number written as a huge float", nullptr,
         Scene({{"template", "templates/rope"}, {"components", {{{"type", "Rope"}, {"links", 1e30}}}}}),
         "scene Bad: Rope: field \"Rope.links\": 1e+30 does not fit a whole number"},
        {"a layer that wraps round to 0", nullptr, Scene({{"name", "Piece"}, {"layer", 4294967296LL}}),
         "scene Bad: Piece: field \"layer\": expected a whole number from 0 to 31"},
        {"an enum number with no name", nullptr, Component({{"type", "Rigidbody2D"}, {"bodyType", 7}}),
         "scene Bad: Piece: field \"Rigidbody2D.bodyType\": expected a name or a number from 0 to 2"},
        // Structures that grow without end.
        {"a rope longer than the longest", nullptr,
         Scene({{"template", "templates/rope"}, {"components", {{{"type", "Rope"}, {"links", 201}}}}}),
         "scene Bad: Rope: field \"Rope.links\": 201 is outside 0 to 200"},
        {"children nested too deep", nullptr, Nest(limits::kMaxObjectDepth + 1),
         "\"children\" nest deeper than 64 levels"},
        {"a chain of templates too long",
         [](SceneRegistry& r) { AddChain(r, limits::kMaxTemplateChain + 1); },
         Scene({{"template", "templates/chain/17"}}), "is more than 16 templates deep"},
        // Sixteen templates of 64 levels each would nest over a thousand objects deep and
        // overflow the stack while they are read (under ASan already): depth counts through them.
        {"templates nested inside templates past the depth",
         [](SceneRegistry& r) { AddDeepChain(r, limits::kMaxTemplateChain, limits::kMaxObjectDepth); },
         Scene({{"template", "templates/deep/16"}}),
         "template templates/deep/15: N: \"children\" nest deeper than 64 levels, counting the objects "
         "around the template"},
        {"a template read before, used where it reaches too deep",
         [](SceneRegistry& r) { AddDeepChain(r, 1, 40); },
         {{"objects", Json::array({{{"template", "templates/deep/1"}},
                                   Around({{"name", "Deep"}, {"template", "templates/deep/1"}}, 30)})}},
         "scene Bad: N/N/N/N/N/N/N/N/N/N/N/N/N/N/N/N/N/N/N/N/N/N/N/N/N/N/N/N/N/Deep: field \"template\": "
         "template \"templates/deep/1\" puts objects deeper than 64 levels here"},
        {"a link template that builds a rope of itself", AddSelfBuildingLink,
         Scene({{"template", "templates/rope"},
                {"components", {{{"type", "Rope"}, {"linkTemplate", "templates/test_selflink"}}}}}),
         "template \"templates/test_selflink\" makes copies of itself"},
        {"more objects than a scene may hold", nullptr, Many(limits::kMaxSceneObjects + 1),
         "scene Bad: objects: more than 250000 objects in one file"},
        // Paths and names that lead nowhere.
        {"a picture outside the content folder", nullptr,
         Component({{"type", "SpriteRenderer"}, {"sprite", "../../etc/passwd"}}),
         "scene Bad: Piece: field \"SpriteRenderer.sprite\": \"../../etc/passwd\" leaves the content folder"},
        {"a picture by absolute path", nullptr, Component({{"type", "Image"}, {"sprite", "/etc/passwd"}}),
         "scene Bad: Piece: field \"Image.sprite\": \"/etc/passwd\" leaves the content folder"},
        {"a button action nobody declares", nullptr,
         Component(
             {{"type", "Button"}, {"onClick", {"LevelUIManager.LoadNextLevel", "LevelUIManager.LoadNxt"}}}),
         "scene Bad: Piece: field \"Button.onClick[1]\": unknown action \"LevelUIManager.LoadNxt\""},
    };
    // In the two deep template cases the depth adds up across files. The template deep/16 fills
    // levels 1 to 64 and has deep/15 at its bottom, whose children would be on level 65. In the
    // other case a template of 40 levels is fine at the top, but placed on level 30 it reaches 30
    // + 39 = 69, so a template already accepted must be measured again at each place of use.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World w;
        // Templates go in before the scene that names them is loaded, since the load resolves the
        // names.
        if (c.setUp) c.setUp(w.scenes());
        w.scenes().AddScene("Good", Scene({{"name", "Keep"}}));
        w.LoadSceneNow("Good");
        w.scenes().AddScene("Bad", c.scene);
        try {
            w.LoadSceneNow("Bad");
            ADD_FAILURE() << "loaded";
        } catch (const ContentError& e) {
            // The message may stand anywhere in the text, because several cases give only its
            // telling part and leave out the path before it.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            // Paths grow with the depth of nesting, and the deep cases here would show it if a
            // message repeated every level or every template on the way.
            EXPECT_LT(std::string(e.what()).size(), 400u) << "messages stay one readable line";
        }
        EXPECT_EQ(w.activeSceneName(), "Good");
        EXPECT_NE(w.FindObject("Keep"), nullptr);
    }
}

// The counterpart of the test above: the limits themselves are allowed, and only the next value is
// refused. Moving a limit means changing the numbers in both tests.
TEST(ContentLimits, ContentAtEachLimitStillLoadsAndPlays) {
    struct Case {
        const char* what;
        std::function<void(SceneRegistry&)> setUp;
        Json scene;
        std::size_t objects; // created by the end of the first frames
    };
    // The counts follow from the builders. Three templates of 22 levels give 22 + 21 + 21 = 64
    // objects, as the second and third each share a level with the one before.
    const std::vector<Case> cases = {
        {"children 64 deep", nullptr, Nest(limits::kMaxObjectDepth), 64},
        {"a chain of 16 templates", [](SceneRegistry& r) { AddChain(r, limits::kMaxTemplateChain); },
         Scene({{"template", "templates/chain/16"}}), 16},
        // 3 * 21 + 1 = 64 levels through three templates.
        {"templates nested to the depth", [](SceneRegistry& r) { AddDeepChain(r, 3, 22); },
         Scene({{"template", "templates/deep/3"}}), 64},
        // The rope, its hook and its 200 links.
        {"the longest rope", nullptr,
         Scene({{"template", "templates/rope"}, {"components", {{{"type", "Rope"}, {"links", 200}}}}}), 202},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World w;
        if (c.setUp) c.setUp(w.scenes());
        w.scenes().AddScene("Edge", c.scene);
        ASSERT_NO_THROW(w.LoadSceneNow("Edge"));
        // The objects are counted after a few frames, not right after the load, so that links a
        // rope makes while running are included.
        w.Step(3);
        EXPECT_EQ(w.AllObjects().size(), c.objects);
    }
}

TEST(ContentLimits, PiecesThatParentsCarryOutOfTheWorldGetNoBodyAndTheRunGoesOn) {
    // Each scale is allowed, but fourteen of them multiply past what a float holds.
    Json inner = {{"name", "Far"},
                  {"components", Json::array({{{"type", "Rigidbody2D"}}, {{"type", "CircleCollider2D"}}})}};
    // The factors multiply to 1000^14 = 1e42, far above the float limit of about 3.4e38. No single
    // field is out of range, so reading the content cannot catch this, and the check has to happen
    // when the body is made.
    for (int i = 0; i < 14; ++i)
        inner = {{"name", "S" + std::to_string(i)},
                 {"position", {1000, 0}},
                 {"scale", 1000},
                 {"children", Json::array({inner})}};
    // A box squeezed flatter than Box2D's welding distance: no shape, no assert.
    const Json flat = {{"name", "Flat"},
                       {"scale", {1, 0.001}},
                       {"components", Json::array({{{"type", "Rigidbody2D"}},
                                                   {{"type", "BoxCollider2D"}, {"size", {1, 1}}}})}};
    World w;
    w.scenes().AddScene("Carried", {{"objects", Json::array({inner, flat})}});
    testing::LogCapture log;
    ASSERT_NO_THROW(w.LoadSceneNow("Carried"));
    // Thirty frames show that the simulation goes on with these pieces in the scene, beyond merely
    // loading them.
    w.Step(30);
    auto* far = w.FindObject("Far")->GetComponent<Rigidbody2D>();
    EXPECT_EQ(far->body(), nullptr);
    // The text is checked in two parts, before and after the coordinates, so the test does not
    // depend on how such extreme numbers are printed.
    EXPECT_NE(log.ErrorText().find("physics: Far: body at ("), std::string::npos) << log.ErrorText();
    EXPECT_NE(log.ErrorText().find(") is outside the world; it gets no body"), std::string::npos);
    auto* flatBody = w.FindObject("Flat")->GetComponent<Rigidbody2D>();
    // Unlike "Far", this piece lies within the world and keeps its body. Only its shape is left
    // out: the box is 1 wide and 1 * 0.001 = 0.001 high.
    ASSERT_NE(flatBody->body(), nullptr);
    EXPECT_TRUE(w.FindObject("Flat")->GetComponent<BoxCollider2D>()->fixtures().empty());
    // Queries far out find nothing rather than reaching Box2D with numbers it asserts on.
    EXPECT_FALSE(PhysicsWorld::Of(w).Raycast({std::numeric_limits<float>::infinity(), 0}, {1, 0}));
    // The raycast above starts at an infinite x and this point has an infinite y, so both
    // coordinates are covered.
    EXPECT_EQ(PhysicsWorld::Of(w).OverlapPoint({0, std::numeric_limits<float>::infinity()}), nullptr);
}

TEST(ContentLimits, DeeplyNestedFilesAreRefusedWithoutRecursingIntoThem) {
    // Twenty thousand levels of children: read and refused without a stack per level.
    testing::TempDir dir;
    std::filesystem::create_directories(dir / "content" / "scenes");
    std::string text = "{\"objects\": [";
    // Every round opens an object and a list, and the second loop closes them in reverse around
    // the innermost "{}". The text is valid JSON, so depth is the only reason to refuse it.
    for (int i = 0; i < 20000; ++i)
        text += "{\"name\": \"L\", \"children\": [";
    text += "{}";
    for (int i = 0; i < 20000; ++i)
        text += "]}";
    text += "]}";
    testing::WriteFile(dir / "content" / "scenes" / "Deep.json", text);
    SceneRegistry reg(dir / "content");
    try {
        reg.Scene("Deep");
        ADD_FAILURE() << "accepted";
    } catch (const ContentError& e) {
        // This limit counts brackets of both kinds, so a level of children costs two. Objects
        // nested 64 deep need about 130 levels, which leaves the limit on children room to report
        // its own message first. This file has over 40000.
        EXPECT_EQ(std::string(e.what()),
                  "content/scenes/Deep.json: lists and objects nest deeper than 256 levels");
    }
}

TEST(ContentLimits, TimelineEventsPastTheLimitsAreRefusedWithTheEventNamed) {
    struct Case {
        const char* what;
        Json event;
        std::string message;
    };
    // Each event has one value out of range and is otherwise complete, so the message can only be
    // about that field. The finger number 1e20 is beyond even a 64-bit integer, whose largest
    // signed value is about 9.2e18, so it has to be compared before it is converted.
    const std::vector<Case> cases = {
        {"a shot at a point past the world",
         {{"t", 1}, {"shot", {1e39, 0}}},
         "run.json: events[0]: field \"shot\": [1e+39, 0] is outside the world, -100000 to 100000"},
        {"an event a billion seconds away",
         {{"t", 1e9}, {"key", "Escape"}},
         "run.json: events[0]: field \"t\": 1e+09 is past the longest run, 3600 seconds"},
        {"a pointer far off the screen",
         {{"t", 1}, {"pointer", "down"}, {"pos", {0, 1e39}}},
         "run.json: events[0]: field \"pos\": [0, 1e+39] is outside -100000 to 100000 pixels"},
        {"a drag held for ever",
         {{"t", 1}, {"shot", {1, 1}}, {"hold", 1e9}},
         "run.json: events[0]: field \"hold\": expected seconds from 0 to 3600"},
        {"a finger number that does not fit",
         {{"t", 1}, {"touch", "began"}, {"id", 1e20}, {"pos", {1, 1}}},
         "run.json: events[0]: field \"id\": expected a finger number from 0 to 1000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            // The second argument is the name that the messages begin with. No file is read here,
            // and the index in "events[0]" counts from 0.
            InputTimeline::Parse({{"events", Json::array({c.event})}}, "run.json");
            ADD_FAILURE() << "accepted";
        } catch (const ContentError& e) {
            // The whole text is compared, unlike in the scene cases, so a change of wording in the
            // timeline's messages has to be made here as well.
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(ContentLimits, TimelineFilesAreReadOnlyUpToTheSizeLimit) {
    // An endless file is refused after the limit, not read to the end.
    try {
        // This device delivers zero bytes without end, so the reader must count what it has read
        // and stop by itself. Without the limit this call would not return normally, and the test
        // would hang or run out of memory.
        InputTimeline::Load("/dev/zero");
        ADD_FAILURE() << "accepted";
    } catch (const ContentError& e) {
        EXPECT_EQ(std::string(e.what()), "/dev/zero: the file is larger than 16 MiB");
    }
}

} // namespace
} // namespace rs
