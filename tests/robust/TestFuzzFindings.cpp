// Inputs the fuzz targets once broke the game with, kept so that they never do again: text from
// outside (a push message, push.json, a scene file) with a number too large for a double, a scene
// joining a body to itself, and a damaged preference file that lost the next write.
#include "engine/core/Content.h"
#include "engine/core/World.h"
#include "engine/physics/Physics.h"
#include "engine/services/PreferenceStore.h"
#include "engine/services/PushClient.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace rs {
namespace {

// Numbers past the range of a double are refused by the JSON reader with its own kind of error,
// which once escaped every parser that only expected syntax errors.
const char* const kHugeNumbers[] = {
    "1e400",
    R"({"opened": -1e400})",
    R"({"notification": {"title": "t", "body": "b"}, "data": {"n": 4e444}})",
    R"([1, 2, 1E+99999])",
};

TEST(FuzzFindingsTest, PushMessageWithHugeNumberIsRefusedWithAReason) {
    for (const char* payload : kHugeNumbers) {
        std::string error;
        std::optional<push::Message> message;
        EXPECT_NO_THROW(message = push::ParsePayload(payload, &error)) << payload;
        EXPECT_FALSE(message) << payload;
        EXPECT_NE(error.find("JSON"), std::string::npos) << payload << ": " << error;
    }
}

TEST(FuzzFindingsTest, PushSettingsWithHugeNumberAreInvalid) {
    testing::TempDir dir;
    testing::WriteFile(dir / "push.json", R"({"host": "h", "topic": "t", "port": 1e400})");
    push::DependencyStatus status{};
    std::string error;
    std::optional<push::Settings> settings;
    EXPECT_NO_THROW(settings = push::LoadSettings(dir / "push.json", &status, &error));
    EXPECT_FALSE(settings);
    EXPECT_EQ(status, push::DependencyStatus::UnavailableInvalid);
    EXPECT_NE(error.find("JSON"), std::string::npos) << error;
}

TEST(FuzzFindingsTest, SceneFileWithHugeNumberIsAContentErrorNamingTheFile) {
    testing::TempDir content;
    std::filesystem::create_directories(content / "scenes");
    testing::WriteFile(content / "scenes" / "Broken.json",
                       R"({"objects": [{"name": "A", "position": [1e400, 0]}]})");
    SceneRegistry scenes(content.path());
    try {
        (void)scenes.Scene("Broken");
        FAIL() << "the scene loaded";
    } catch (const ContentError& e) {
        EXPECT_NE(std::string(e.what()).find("Broken.json"), std::string::npos) << e.what();
    }
}

TEST(FuzzFindingsTest, JointToItsOwnBodyIsRefusedAtLoadAndStaysOffWhenSetInPlay) {
    // Box2D cannot join a body to itself. A scene that asks for it is refused with the field named...
    World world;
    world.scenes().AddScene("SelfJoint", Json::parse(R"({"objects": [
        {"name": "Weight", "id": "w", "position": [0, 5],
         "components": [{"type": "Rigidbody2D"}, {"type": "CircleCollider2D", "radius": 0.25},
                        {"type": "HingeJoint2D", "connectedBody": "@w"}]}]})"));
    try {
        world.LoadSceneNow("SelfJoint");
        ADD_FAILURE() << "a hinge from a body to itself was loaded";
    } catch (const ContentError& e) {
        EXPECT_EQ(std::string(e.what()), "scene SelfJoint: Weight: field \"HingeJoint2D.connectedBody\": the "
                                         "joint's own body; a joint holds two bodies (unset, it holds its "
                                         "body to the world)");
    }
    // ... and one a behaviour points at its own body during play holds nothing: the body falls.
    world.scenes().AddScene("Weight", Json::parse(R"({"objects": [
        {"name": "Weight", "position": [0, 5],
         "components": [{"type": "Rigidbody2D"}, {"type": "CircleCollider2D", "radius": 0.25},
                        {"type": "SpringJoint2D", "frequency": 0}, {"type": "HingeJoint2D"}]}]})"));
    world.LoadSceneNow("Weight");
    Object* weight = world.FindObject("Weight");
    ASSERT_NE(weight, nullptr);
    for (Joint2D* joint : world.FindComponents<Joint2D>())
        joint->SetConnectedBody(weight->GetComponent<Rigidbody2D>());
    world.Step(30);
    EXPECT_LT(weight->position().y, 4.5f);
    for (const Joint2D* joint : world.FindComponents<Joint2D>())
        EXPECT_EQ(joint->joint(), nullptr);
}

// A store whose rows are out of key order passes SQLite's quick check; an update then added a
// second row for the key instead of replacing the first, and the next start read the old value.
TEST(FuzzFindingsTest, StoreWithRowsOutOfOrderIsSetAsideAndKeepsTheNextWrite) {
    testing::TempDir dir;
    testing::LogCapture log;
    const auto file = dir / "progress.sqlite";
    std::filesystem::copy_file(std::string(ROPESHOT_SOURCE_DIR) +
                                   "/tests/fuzz/corpus/FuzzPreferenceStore/keys_out_of_order.sqlite",
                               file);
    {
        PreferenceStore store(file);
        ASSERT_TRUE(store.IsPersistent());
        store.SetInt("Score_Level7", 300);
    }
    EXPECT_NE(log.ErrorText().find("damaged"), std::string::npos) << log.ErrorText();
    PreferenceStore reopened(file);
    EXPECT_EQ(reopened.GetInt("Score_Level7", 0), 300);
}

} // namespace
} // namespace rs
