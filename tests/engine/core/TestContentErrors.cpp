// Bad content gives one clear message naming the file, the object and the field, and never a
// half-loaded scene.
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include "engine/core/Content.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"

#include <gtest/gtest.h>

#include <fstream>

namespace rs {
namespace {

/// A component with one field of each kind that needs resolving.
class ContentProbe : public Behaviour {
  public:
    // Filled from an "@id" string. The id must belong to an object, which is why "@missing" and
    // "@ghost" below are refused.
    Ref<Object> target;
    Template prefab;
    int count = 0;
    std::vector<std::string> names;
    // The strings given here are the keys a scene must use, and errors quote them after the type
    // name, as in "ContentProbe.count". Renaming one breaks the expected messages below.
    static void Describe(TypeBuilder<ContentProbe>& t) {
        t.field("target", &ContentProbe::target)
            .field("prefab", &ContentProbe::prefab)
            .field("count", &ContentProbe::count)
            .field("names", &ContentProbe::names);
    }
};
RS_REGISTER_COMPONENT(ContentProbe)

Json Nested(const Json& child) {
    // The child sits one level down, so an error about it has to give the whole path, Root/Child,
    // and not just the object's own name.
    return {{"objects", Json::array({{{"name", "Root"}, {"children", Json::array({child})}}})}};
}
// Takes the fields by const reference and adds the type to a copy, so a case spells out only the
// field at fault. The probe sits on Root/Child.
Json Probe(const Json& fields) {
    Json c = fields;
    c["type"] = "ContentProbe";
    return Nested({{"name", "Child"}, {"components", Json::array({c})}});
}

// Each case loads the same bad scene in two ways over a good one: LoadSceneNow must throw,
// LoadScene must log. Both must give the same message and leave the good scene active.
TEST(ContentErrors, SceneMistakesNameTheSceneTheObjectPathAndTheField) {
    struct Case {
        const char* what;
        Json scene;
        // Only the start of the expected text. A case may stop early, as the "names[1]" one does,
        // and leave the rest of the wording open.
        std::string message;
    };
    // The paths follow from the shape of each scene: a mistake in the scene itself has no object
    // path, and the duplicate id is reported on B, the second object to claim "x", which stands at
    // the top level and so has no Root before it. List elements count from 0, so the 2 in ["a", 2]
    // is names[1].
    const std::vector<Case> cases = {
        {"unknown scene field", {{"objcts", Json::array()}}, "scene Bad: unknown field \"objcts\""},
        {"unknown object field", Nested({{"name", "Child"}, {"colour", 1}}),
         "scene Bad: Root/Child: unknown field \"colour\""},
        {"layer out of range", Nested({{"name", "Child"}, {"layer", 40}}),
         "scene Bad: Root/Child: field \"layer\": expected a whole number from 0 to 31"},
        {"short position", Nested({{"name", "Child"}, {"position", {1}}}),
         "scene Bad: Root/Child: field \"position\": expected [x, y] or [x, y, z]"},
        {"unknown component", Nested({{"name", "Child"}, {"components", {{{"type", "Nope"}}}}}),
         "scene Bad: Root/Child: unknown component \"Nope\""},
        {"unknown component field", Probe({{"cuont", 1}}),
         "scene Bad: Root/Child: component ContentProbe: unknown field \"cuont\""},
        {"wrong field type", Probe({{"count", "three"}}),
         "scene Bad: Root/Child: field \"ContentProbe.count\": expected a whole number"},
        {"wrong list element", Probe({{"names", {"a", 2}}}),
         "scene Bad: Root/Child: field \"ContentProbe.names[1]\""},
        {"dangling reference", Probe({{"target", "@missing"}}),
         "scene Bad: Root/Child: field \"ContentProbe.target\": dangling reference \"@missing\": no object "
         "with that id"},
        {"unknown template in a field", Probe({{"prefab", "templates/none"}}),
         "scene Bad: Root/Child: field \"ContentProbe.prefab\""},
        {"unknown template instance", Nested({{"template", "templates/none"}}), "scene Bad: Root: "},
        {"duplicate id",
         {{"objects", Json::array({{{"name", "A"}, {"id", "x"}}, {{"name", "B"}, {"id", "x"}}})}},
         "scene Bad: B: field \"id\": duplicate id \"x\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new world for each case, so no scene or object of one case can satisfy the checks of
        // the next.
        World w;
        w.scenes().AddScene("Good", {{"objects", Json::array({{{"name", "Keep"}}})}});
        w.LoadSceneNow("Good");
        w.scenes().AddScene("Bad", c.scene);
        try {
            w.LoadSceneNow("Bad");
            // Records the failure without leaving the test, so the state checks and the remaining
            // cases still run.
            ADD_FAILURE() << "loaded";
        } catch (const ContentError& e) {
            // rfind with position 0 can match only at the very start, so a result of 0 means the
            // message begins with the expected text.
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
        // Nothing of the bad scene was created and the scene before it is still there.
        EXPECT_EQ(w.activeSceneName(), "Good");
        EXPECT_NE(w.FindObject("Keep"), nullptr);
        // Child is the name the nested cases give the object at fault, so finding it would mean
        // part of the bad scene was built.
        EXPECT_EQ(w.FindObject("Child"), nullptr);
        // A load from inside the game does not throw: it logs and keeps the current scene.
        testing::LogCapture log;
        w.LoadScene("Bad");
        // The outcome of LoadScene is read only after a step, while that of LoadSceneNow is read
        // straight after the call.
        w.Step(1);
        EXPECT_EQ(w.activeSceneName(), "Good");
        // The captured log may hold other text around the message, so it is searched for anywhere
        // and not just at the start.
        EXPECT_NE(log.ErrorText().find(c.message), std::string::npos) << log.ErrorText();
    }
}

// Works on a SceneRegistry over real files, with no World: first one scene at a time, then the
// whole folder through CheckAll.
TEST(ContentErrors, FilesAreNamedByTheirPathUnderContent) {
    testing::TempDir dir;
    const auto content = dir / "content";
    std::filesystem::create_directories(content / "scenes");
    std::filesystem::create_directories(content / "templates" / "ui");
    std::filesystem::create_directories(content / "templates" / "level");
    // An ofstream makes no folders and fails silently, so the folder of each file must already
    // have been created above.
    auto write = [&](const std::string& rel, const std::string& text) {
        std::ofstream(content / rel) << text;
    };
    // The text ends inside the first object, so parsing itself fails before any field is looked
    // at.
    write("scenes/Broken.json", "{\"objects\": [ {\"name\": \"A\" ");
    write("scenes/UsesBadTemplate.json",
          R"({"objects": [{"name": "Holder", "template": "templates/ui/panel"}]})");
    write("scenes/BadInclude.json", R"({"include": ["templates/nowhere"], "objects": []})");
    write("scenes/Fine.json",
          R"({"objects": [{"name": "A", "components": [{"type": "ContentProbe", "count": 2}]}]})");
    write("templates/ui/panel.json", R"({"name": "Panel", "children": [{"name": "Title", "scale": "big"}]})");
    // Files that scenes include may sit among the templates; they are lists of objects.
    write("templates/level/base.json", R"({"objects": [{"name": "Main Camera"}]})");
    // No scene here includes this file, so only CheckAll brings its mistake to light.
    write("templates/level/badbase.json", R"({"objects": [{"name": "Sky", "sprite": "art/sky"}]})");

    SceneRegistry reg(content);
    // Gives the error text, or an empty string when the scene is read without one, which is what
    // Fine is held to.
    auto messageOf = [&](const std::string& scene) -> std::string {
        try {
            reg.Scene(scene);
        } catch (const ContentError& e) {
            return e.what();
        }
        return "";
    };
    EXPECT_EQ(messageOf("Broken").rfind("content/scenes/Broken.json: not valid JSON", 0), 0u)
        << messageOf("Broken");
    // The blame falls on the template's file, with a path starting at Panel, and not on the scene
    // that uses it or its object Holder.
    EXPECT_EQ(messageOf("UsesBadTemplate")
                  .rfind("content/templates/ui/panel.json: Panel/Title: field \"scale\"", 0),
              0u)
        << messageOf("UsesBadTemplate");
    EXPECT_EQ(messageOf("BadInclude"),
              "content/scenes/BadInclude.json: unknown include \"templates/nowhere\"");
    EXPECT_EQ(messageOf("Fine"), "");

    // The whole-content check reports each bad file once and passes the good one.
    auto problems = reg.CheckAll();
    // An assert, since the lines below index up to problems[4].
    ASSERT_EQ(problems.size(), 5u); // three scenes, the template itself and the bad include
    // Sorting makes the checks independent of the order in which the files were visited: "scenes/"
    // comes before "templates/level/", and that before "templates/ui/".
    std::sort(problems.begin(), problems.end());
    EXPECT_EQ(problems[0].rfind("content/scenes/BadInclude.json", 0), 0u);
    EXPECT_EQ(problems[1].rfind("content/scenes/Broken.json", 0), 0u);
    EXPECT_EQ(problems[2], "content/templates/level/badbase.json: Sky: unknown field \"sprite\"");
    // The panel's path comes up twice: once for the scene UsesBadTemplate, whose error names the
    // template, and once for the template checked by itself.
    EXPECT_EQ(problems[3].rfind("content/templates/ui/panel.json", 0), 0u);
    EXPECT_EQ(problems[4].rfind("content/templates/ui/panel.json", 0), 0u);
}

// Reading a scene and decoding its component fields are separate stages: Scene() accepts this one,
// and CheckScene() must refuse it.
TEST(ContentErrors, FieldCheckFindsWhatParsingAloneMisses) {
    // A reference that points nowhere is only found when the fields are decoded.
    World w;
    w.scenes().AddScene("Refs", Probe({{"target", "@ghost"}}));
    auto desc = w.scenes().Scene("Refs"); // parses fine
    try {
        w.CheckScene(*desc);
        ADD_FAILURE() << "accepted";
    } catch (const ContentError& e) {
        EXPECT_NE(std::string(e.what()).find("field \"ContentProbe.target\": dangling reference \"@ghost\""),
                  std::string::npos)
            << e.what();
    }
    // No scene was loaded into this world, so any object found here could only have come from the
    // check.
    EXPECT_TRUE(w.AllObjects().empty()); // checking creates nothing
}

} // namespace
} // namespace rs
