// The physics bridge, through small scenes stepped at 1/60 s: what a behaviour hears, where
// bodies end up, and the queries the game uses to aim and to find what was pressed.
#include "engine/core/Content.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "engine/physics/Physics.h"
#include "engine/sim/Run.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

namespace rs {
namespace {

/// Writes down every contact event its object hears, as "kind:other".
class ContactRecorder : public Behaviour {
  public:
    std::vector<std::string> log;
    void OnTouchBegin(const Contact& c) override { log.push_back("touch+:" + c.otherObject->name); }
    void OnTouchEnd(const Contact& c) override { log.push_back("touch-:" + c.otherObject->name); }
    void OnTriggerEnter(const Contact& c) override { log.push_back("trig+:" + c.otherObject->name); }
    void OnTriggerExit(const Contact& c) override { log.push_back("trig-:" + c.otherObject->name); }
};
RS_REGISTER_COMPONENT(ContactRecorder)

Json Ground(float y = 0.0f) {
    return {{"name", "Ground"},
            {"position", {0, y}},
            {"components", {{{"type", "BoxCollider2D"}, {"size", {20, 1}}}, {{"type", "ContactRecorder"}}}}};
}

Json Ball(const std::string& name, Vec2 at, Json extraBody = Json::object()) {
    Json body = {{"type", "Rigidbody2D"}};
    body.update(extraBody);
    return {{"name", name},
            {"position", {at.x, at.y}},
            {"components",
             {body, {{"type", "CircleCollider2D"}, {"radius", 0.25}}, {{"type", "ContactRecorder"}}}}};
}

struct Scene {
    World world;
    explicit Scene(std::vector<Json> list) {
        Json objects = Json::array();
        for (auto& o : list)
            objects.push_back(o);
        world.scenes().AddScene("PhysicsTest", {{"objects", objects}});
        world.LoadSceneNow("PhysicsTest");
    }
    Object& Get(const std::string& n) { return *world.FindObject(n); }
    std::vector<std::string>& Log(const std::string& n) {
        return Get(n).GetComponent<ContactRecorder>()->log;
    }
};

TEST(Physics, FallingBallLandsAndBothSidesHearOfItUntilItIsDestroyed) {
    Scene s({Ground(), Ball("Ball", {0, 3})});
    s.world.Run(2.0f);
    EXPECT_NEAR(s.Get("Ball").position().y, 0.75f, 0.02f); // ground top at 0.5, radius 0.25
    EXPECT_EQ(s.Log("Ball"), (std::vector<std::string>{"touch+:Ground"}));
    EXPECT_EQ(s.Log("Ground"), (std::vector<std::string>{"touch+:Ball"}));

    Destroy(&s.Get("Ball"));
    s.world.Step(1);
    EXPECT_EQ(s.world.FindObject("Ball"), nullptr);
    EXPECT_EQ(s.Log("Ground"), (std::vector<std::string>{"touch+:Ball", "touch-:Ball"}));
}

TEST(Physics, TriggerAreasReportEnterAndExitAndDoNotStopBodies) {
    Json area = {{"name", "Area"},
                 {"position", {0, 0}},
                 {"components",
                  {{{"type", "BoxCollider2D"}, {"size", {4, 0.5}}, {"isTrigger", true}},
                   {{"type", "ContactRecorder"}}}}};
    Scene s({area, Ball("Ball", {0, 2})});
    s.world.Run(1.5f);
    EXPECT_LT(s.Get("Ball").position().y, -2.0f);
    EXPECT_EQ(s.Log("Area"), (std::vector<std::string>{"trig+:Ball", "trig-:Ball"}));
    EXPECT_EQ(s.Log("Ball"), (std::vector<std::string>{"trig+:Area", "trig-:Area"}));
}

TEST(Physics, FastContinuousBodyDoesNotSkipAThinTriggerBetweenSteps) {
    // At 60 m/s a body moves 1 m per step; the area is 0.05 m thick.
    for (bool continuous : {true, false}) {
        Json area = {{"name", "Area"},
                     {"position", {5.5, 0.0}},
                     {"components",
                      {{{"type", "BoxCollider2D"}, {"size", {0.05, 2}}, {"isTrigger", true}},
                       {{"type", "ContactRecorder"}}}}};
        Scene s({area, Ball("Arrow", {0, 0}, {{"gravityScale", 0.0}, {"continuous", continuous}})});
        s.Get("Arrow").GetComponent<CircleCollider2D>()->radius = 0.01f;
        s.Get("Arrow").GetComponent<CircleCollider2D>()->Rebuild();
        s.Get("Arrow").GetComponent<Rigidbody2D>()->SetVelocity({60, 0});
        s.world.Run(0.5f);
        if (continuous)
            EXPECT_EQ(s.Log("Area"), (std::vector<std::string>{"trig+:Arrow", "trig-:Arrow"}));
        else
            EXPECT_TRUE(s.Log("Area").empty())
                << "the plain body tunnels, which is why arrows are continuous";
    }
}

TEST(Physics, MirroredAndScaledObjectsShapeTheirColliders) {
    // A box offset to the object's own right: after a 180 degree turn about y it lies on the left.
    Json o = {{"name", "Sign"},
              {"rotation", {0, 180, 0}},
              {"scale", {2, 1, 1}},
              {"components", {{{"type", "BoxCollider2D"}, {"size", {0.5, 0.5}}, {"offset", {1, 0}}}}}};
    Scene s(std::vector<Json>{o});
    PhysicsWorld& p = PhysicsWorld::Of(s.world);
    EXPECT_EQ(p.OverlapPoint({2, 0}), nullptr);
    ASSERT_NE(p.OverlapPoint({-2, 0}), nullptr);
    EXPECT_NE(p.OverlapPoint({-2.45f, 0}), nullptr) << "width scaled by 2";
    // Turning back at run time moves the shape with it before the next step.
    s.Get("Sign").SetLocalEulerAngles({0, 0, 0});
    s.world.Step(1);
    EXPECT_NE(p.OverlapPoint({2, 0}), nullptr);
    EXPECT_EQ(p.OverlapPoint({-2, 0}), nullptr);
}

TEST(Physics, MirroredBodyKeepsItsMirrorWhilePhysicsMovesIt) {
    Scene s({Ground(), Ball("Boy", {0, 2})});
    s.Get("Boy").SetLocalEulerAngles({0, 180, 0});
    s.world.Run(1.0f);
    EXPECT_LT(s.Get("Boy").right().x, -0.99f) << "own x axis still points left";
}

/// The angle of an object's own y axis in the world, as physics reads it.
float UpAngle(const Object& o) {
    const Vec3 up = o.up();
    return std::atan2(-up.x, up.y);
}

/// The difference of two angles, folded into [-pi, pi].
float AngleGap(float a, float b) {
    return std::remainder(a - b, 2.0f * 3.14159265f);
}

TEST(Physics, SpinningBodiesShowBox2DsPoseWhateverFrameTheyHangIn) {
    struct Case {
        const char* name;
        Json parent; // null: the body is at the top of the scene
        bool mirrored;
    };
    const Case cases[] = {
        {"top level", nullptr, false},
        {"under a turned parent", {{"position", {1, 2}}, {"rotation", {0, 0, 40}}}, false},
        {"under a mirrored, scaled parent",
         {{"position", {-1, 0.5}}, {"rotation", {0, 180, 15}}, {"scale", {1.5, 1.5, 1}}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One world whose poses are read after every frame, one that never looks until the end:
        // when a body's pose is worked out must not change where anything goes.
        std::uint64_t hashes[2] = {};
        for (int reading = 0; reading < 2; ++reading) {
            Json spinner = Ball("Spinner", {0.3f, 0.2f}, {{"gravityScale", 0.0}, {"angularDamping", 0.0}});
            Json root = spinner;
            if (!c.parent.is_null()) {
                root = c.parent;
                root["name"] = "Frame";
                root["children"] = Json::array({spinner});
            }
            Scene s(std::vector<Json>{root, Ball("Faller", {3, 2})});
            Object& o = s.Get("Spinner");
            auto* rb = o.GetComponent<Rigidbody2D>();
            rb->SetAngularVelocity(200.0f);
            rb->SetVelocity({0.5f, 0.25f});
            for (int i = 0; i < 45; ++i) {
                s.world.Step(1);
                if (reading) {
                    ASSERT_LT(std::abs(AngleGap(UpAngle(o), rb->body()->GetAngle())), 1e-4f) << "frame " << i;
                    ASSERT_NEAR(o.position().x, rb->body()->GetPosition().x, 1e-4f);
                    ASSERT_NEAR(o.position().y, rb->body()->GetPosition().y, 1e-4f);
                }
            }
            EXPECT_GT(std::abs(rb->body()->GetAngle()), 2.0f) << "it did turn";
            EXPECT_LT(std::abs(AngleGap(UpAngle(o), rb->body()->GetAngle())), 1e-4f);
            // Seen in the plane, a mirrored object's x axis lies clockwise of its y axis.
            EXPECT_EQ(o.right().x * o.up().y - o.right().y * o.up().x < 0, c.mirrored)
                << "the frame's mirror stays";
            hashes[reading] = HashWorldState(s.world);
        }
        EXPECT_EQ(hashes[0], hashes[1]);
    }
}

TEST(Physics, CodeThatTurnsOrMovesABodysObjectWinsOverThePoseWrittenBack) {
    // Right after a step, before anything has read the spinner's rotation, code turns it.
    Scene s(std::vector<Json>{Ball("Spinner", {0, 0}, {{"gravityScale", 0.0}})});
    Object& o = s.Get("Spinner");
    auto* rb = o.GetComponent<Rigidbody2D>();
    rb->SetAngularVelocity(90.0f);
    s.world.Step(10);
    o.SetLocalEulerAngles({0, 0, 30});
    EXPECT_NEAR(o.localEulerAngles().z, 30.0f, 1e-3f);
    rb->SetAngularVelocity(0.0f);
    s.world.Step(1);
    EXPECT_NEAR(rb->body()->GetAngle(), 30.0f * kDeg2Rad, 1e-4f) << "the body was turned to match";
    EXPECT_NEAR(o.localEulerAngles().z, 30.0f, 1e-3f);

    // Hung under a turned parent while a turn is waiting to be worked out, it keeps its world
    // pose; then the parent turns and carries it along.
    rb->SetAngularVelocity(90.0f);
    s.world.Step(3);
    const float angle = rb->body()->GetAngle();
    Object* frame = s.world.CreateObject("Frame");
    frame->SetLocalEulerAngles({0, 0, 50});
    o.SetParent(frame, true);
    EXPECT_LT(std::abs(AngleGap(UpAngle(o), angle)), 1e-4f);
    frame->SetLocalEulerAngles({0, 0, 80});
    rb->SetAngularVelocity(0.0f);
    s.world.Step(1);
    EXPECT_LT(std::abs(AngleGap(rb->body()->GetAngle(), angle + 30.0f * kDeg2Rad)), 1e-3f);
}

TEST(Physics, ASleepingBodyMovedByCodeOrWokenIsFollowedAgain) {
    Scene s({Ground(), Ball("Ball", {0, 1})});
    Object& ball = s.Get("Ball");
    auto* rb = ball.GetComponent<Rigidbody2D>();
    s.world.Run(3.0f);
    ASSERT_FALSE(rb->body()->IsAwake()) << "it came to rest and Box2D put it to sleep";

    // Picked up by code while asleep: the body goes there, wakes and falls back.
    ball.SetPosition({2, 3, 0});
    s.world.Step(1);
    EXPECT_TRUE(rb->body()->IsAwake());
    EXPECT_NEAR(rb->body()->GetPosition().x, 2.0f, 1e-3f);
    EXPECT_LT(ball.position().y, 3.0f);
    s.world.Run(3.0f);
    ASSERT_FALSE(rb->body()->IsAwake());
    EXPECT_NEAR(ball.position().y, 0.75f, 0.02f);

    // Woken by a push: its object follows the body again, rotation included.
    rb->AddForce({1.0f, 0.0f}, ForceMode::Impulse);
    s.world.Run(0.5f);
    EXPECT_GT(ball.position().x, 2.2f) << "it rolled";
    EXPECT_NEAR(ball.position().x, rb->body()->GetPosition().x, 1e-4f);
    EXPECT_LT(std::abs(AngleGap(UpAngle(ball), rb->body()->GetAngle())), 1e-4f);
    EXPECT_LT(rb->body()->GetAngle(), -0.1f) << "rolling right turns it clockwise";
}

TEST(Physics, AColliderWithoutABodyFollowsWhenItOrAnyParentIsMovedByCode) {
    // Grand > Parent > Plate; the plate has a collider and no body of its own.
    Json plate = {{"name", "Plate"},
                  {"position", {1, 0}},
                  {"components", {{{"type", "BoxCollider2D"}, {"size", {0.5, 0.5}}}}}};
    Json parent = {{"name", "Parent"}, {"children", Json::array({plate})}};
    Json grand = {{"name", "Grand"}, {"children", Json::array({parent})}};
    const char* movers[] = {"Plate", "Parent", "Grand"};
    for (const char* mover : movers) {
        SCOPED_TRACE(mover);
        Scene s(std::vector<Json>{grand});
        PhysicsWorld& p = PhysicsWorld::Of(s.world);
        s.world.Step(2);
        ASSERT_NE(p.OverlapPoint({1, 0}), nullptr);
        s.Get(mover).TranslateWorld({0, 3, 0});
        s.world.Step(1);
        EXPECT_EQ(p.OverlapPoint({1, 0}), nullptr);
        EXPECT_NE(p.OverlapPoint({1, 3}), nullptr);
        // Standing still afterwards it stays where it was put.
        s.world.Step(3);
        EXPECT_NE(p.OverlapPoint({1, 3}), nullptr);
    }
}

TEST(Physics, HingeHoldsUntilItsConnectedBodyIsDestroyed) {
    Json anchor = {{"name", "Hook"},
                   {"position", {0, 5}},
                   {"components", {{{"type", "Rigidbody2D"}, {"bodyType", "Static"}}}}};
    Json bob = Ball("Bob", {0, 4});
    bob["components"].push_back({{"type", "HingeJoint2D"},
                                 {"connectedBody", "@Hook"},
                                 {"anchor", {0, 1}},
                                 {"autoConfigureConnectedAnchor", true}});
    anchor["id"] = "Hook";
    Scene s({anchor, bob});
    s.world.Run(2.0f);
    EXPECT_NEAR(s.Get("Bob").position().y, 4.0f, 0.05f);
    Destroy(&s.Get("Hook"));
    s.world.Run(0.5f);
    EXPECT_LT(s.Get("Bob").position().y, 3.0f) << "a joint whose other end is gone lets go";
}

TEST(Physics, SpringJointWithFrequencyZeroIsRigidAndOtherwiseStretches) {
    for (float freq : {0.0f, 1.0f}) {
        Json hook = {{"name", "Hook"},
                     {"id", "Hook"},
                     {"position", {0, 5}},
                     {"components", {{{"type", "Rigidbody2D"}, {"bodyType", "Static"}}}}};
        Json bob = Ball("Bob", {0, 3}, {{"mass", 5.0}});
        bob["components"].push_back({{"type", "SpringJoint2D"},
                                     {"connectedBody", "@Hook"},
                                     {"frequency", freq},
                                     {"autoConfigureConnectedAnchor", false},
                                     {"autoConfigureDistance", false},
                                     {"distance", 2.0}});
        Scene s({hook, bob});
        s.world.Run(0.5f); // half a period: the spring is at its longest
        const float len = 5.0f - s.Get("Bob").position().y;
        if (freq == 0.0f)
            EXPECT_NEAR(len, 2.0f, 0.02f);
        else
            EXPECT_GT(len, 2.2f);
    }
}

TEST(Physics, IgnoredPairsPassThroughAfterTheirFirstTouch) {
    Scene s({Ground(), Ball("Ball", {0, 2})});
    s.world.Run(1.0f);
    ASSERT_EQ(s.Log("Ball").size(), 1u);
    PhysicsWorld::Of(s.world).IgnoreCollision(s.Get("Ball").GetComponent<Collider2D>(),
                                              s.Get("Ground").GetComponent<Collider2D>());
    s.world.Run(1.0f);
    EXPECT_LT(s.Get("Ball").position().y, -1.0f);
    EXPECT_EQ(s.Log("Ball").back(), "touch-:Ground");
}

TEST(Physics, LayersThatIgnoreEachOtherNeverTouch) {
    Json ball = Ball("Ball", {0, 2});
    ball["layer"] = 8;
    Scene s({Ground(), ball});
    PhysicsWorld::Of(s.world).IgnoreLayerCollision(8, 0);
    EXPECT_TRUE(PhysicsWorld::Of(s.world).GetIgnoreLayerCollision(0, 8));
    s.world.Run(1.0f);
    EXPECT_TRUE(s.Log("Ball").empty());
    EXPECT_LT(s.Get("Ball").position().y, -1.0f);
}

// A layer changed by code while the scene runs counts for the pairs found after it, either way.
TEST(Physics, ALayerChangedAtRunTimeDecidesTheNextTouch) {
    for (const bool toApart : {true, false}) {
        SCOPED_TRACE(toApart ? "moved to a layer kept apart" : "moved off it");
        Json ball = Ball("Ball", {0, 2});
        ball["layer"] = toApart ? 0 : 8;
        Scene s({Ground(), ball});
        PhysicsWorld::Of(s.world).IgnoreLayerCollision(8, 0);
        s.world.Step(1);
        s.Get("Ball").SetLayer(toApart ? 8 : 0);
        s.world.Run(1.0f);
        if (toApart) {
            EXPECT_TRUE(s.Log("Ball").empty());
            EXPECT_LT(s.Get("Ball").position().y, -1.0f);
        } else {
            ASSERT_FALSE(s.Log("Ball").empty());
            EXPECT_EQ(s.Log("Ball").front(), "touch+:Ground");
            EXPECT_GT(s.Get("Ball").position().y, -0.5f);
        }
    }
}

TEST(Physics, KinematicBodyMovedByCodeEntersAStaticTriggerArea) {
    Json board = {{"name", "Board"},
                  {"position", {-3, 0}},
                  {"components",
                   {{{"type", "Rigidbody2D"}, {"bodyType", "Kinematic"}},
                    {{"type", "BoxCollider2D"}},
                    {{"type", "ContactRecorder"}}}}};
    Json end = {{"name", "EndPoint"},
                {"position", {0, 0}},
                {"components", {{{"type", "BoxCollider2D"}, {"size", {0.2, 0.2}}, {"isTrigger", true}}}}};
    Scene s({board, end});
    for (int i = 0; i < 60; ++i) {
        s.Get("Board").TranslateWorld({0.1f, 0, 0});
        s.world.Step(1);
    }
    EXPECT_EQ(s.Log("Board"), (std::vector<std::string>{"trig+:EndPoint", "trig-:EndPoint"}));
}

TEST(Physics, QueriesFindWhatIsUnderAPointOrAlongARay) {
    Json small = {{"name", "Small"},
                  {"position", {0, 0}},
                  {"components", {{{"type", "BoxCollider2D"}, {"size", {0.5, 0.5}}}}}};
    Json big = {{"name", "Big"},
                {"position", {0, 0}},
                {"components", {{{"type", "BoxCollider2D"}, {"size", {4, 4}}}}}};
    Json hidden = {{"name", "Hidden"},
                   {"layer", 2},
                   {"position", {5, 0}},
                   {"components", {{{"type", "BoxCollider2D"}}}}};
    Json wall = {{"name", "Wall"}, {"position", {8, 0}}, {"components", {{{"type", "BoxCollider2D"}}}}};
    Scene s({big, small, hidden, wall});
    PhysicsWorld& p = PhysicsWorld::Of(s.world);
    ASSERT_NE(p.OverlapPoint({0.1f, 0.1f}), nullptr);
    EXPECT_EQ(p.OverlapPoint({0.1f, 0.1f})->object().name, "Small")
        << "the smallest collider under the point";
    EXPECT_EQ(p.Raycast({1.5f, 1.5f}, {0, 0}).object()->name, "Big")
        << "zero direction reports the container";
    RaycastHit2D hit = p.Raycast({2.5f, 0}, {1, 0});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit.object()->name, "Wall") << "layer 2 is skipped by default";
    EXPECT_NEAR(hit.distance, 5.0f, 1e-3f);
    EXPECT_FALSE(p.Raycast({2.5f, 0}, {1, 0}, 3.0f));
    EXPECT_FALSE(p.Raycast({0, 5}, {0, 1}));
}

TEST(Physics, SwitchedOffObjectsLeaveTheWorldAndComeBack) {
    Scene s({Ground(), Ball("Ball", {0, 2})});
    s.world.Run(1.0f);
    s.Get("Ground").SetActive(false);
    s.world.Step(1);
    EXPECT_EQ(s.Log("Ball").back(), "touch-:Ground");
    s.world.Run(0.5f);
    const float fallen = s.Get("Ball").position().y;
    EXPECT_LT(fallen, 0.0f);
    s.Get("Ground").SetActive(true);
    EXPECT_NE(PhysicsWorld::Of(s.world).OverlapPoint({5, 0}), nullptr);
}

TEST(Physics, BodyTypeSwitchAndImpulse) {
    Scene s(std::vector<Json>{Ball("Ball", {0, 0}, {{"bodyType", "Static"}, {"mass", 2.0}})});
    auto* rb = s.Get("Ball").GetComponent<Rigidbody2D>();
    s.world.Run(0.5f);
    EXPECT_FLOAT_EQ(s.Get("Ball").position().y, 0.0f);
    rb->SetBodyType(BodyType::Dynamic);
    EXPECT_NEAR(rb->GetMass(), 2.0f, 1e-4f);
    PhysicsWorld::Of(s.world).SetGravity({0, 0});
    rb->AddForce({4, 0}, ForceMode::Impulse);
    EXPECT_NEAR(rb->velocity().x, 2.0f, 1e-4f) << "impulse / mass";
    s.world.Run(1.0f);
    EXPECT_NEAR(s.Get("Ball").position().x, 2.0f, 0.05f);
}

TEST(Physics, HingeChainHangsSwingsAndDropsWhenItsJointIsSwitchedOff) {
    // A hook and a chain of five links drawn out from one point, with a weight at its end
    // started to one side.
    std::vector<Json> objs;
    objs.push_back({{"name", "Hook"},
                    {"id", "Hook"},
                    {"position", {0, 4}},
                    {"components", {{{"type", "Rigidbody2D"}, {"bodyType", "Kinematic"}}}}});
    std::string prev = "Hook";
    for (int i = 0; i < 5; ++i) {
        const std::string n = "L" + std::to_string(i);
        objs.push_back({{"name", n},
                        {"id", n},
                        {"position", {0, 4}},
                        {"components",
                         {{{"type", "Rigidbody2D"}, {"mass", 0.01}, {"angularDamping", 1.0}},
                          {{"type", "BoxCollider2D"}, {"size", {0.1, 0.3}}, {"isTrigger", true}}}}});
        objs[objs.size() - 2]["components"].push_back({{"type", "HingeJoint2D"},
                                                       {"connectedBody", "@" + n},
                                                       {"anchor", {0, i == 0 ? 0.0 : -0.15}},
                                                       {"connectedAnchor", {0, 0.15}}});
        prev = n;
    }
    objs.push_back(Ball("Weight", {1.0, 3.0}, {{"mass", 0.05}}));
    objs[objs.size() - 2]["components"].push_back({{"type", "HingeJoint2D"},
                                                   {"connectedBody", "@Weight"},
                                                   {"anchor", {0, -0.15}},
                                                   {"connectedAnchor", {0, 0}}});
    objs.back()["id"] = "Weight";
    Scene s(objs);
    float minX = 1e9f, maxX = -1e9f, lowest = 1e9f;
    for (int i = 0; i < 180; ++i) {
        s.world.Step(1);
        const Vec3 p = s.Get("Weight").position();
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        lowest = std::min(lowest, p.y);
    }
    EXPECT_LT(minX, -0.3f) << "it swings through to the other side";
    EXPECT_GT(maxX, 0.3f);
    EXPECT_GT(lowest, 4.0f - 1.5f - 0.1f) << "the chain does not stretch beyond its length";
    s.Get("L4").GetComponent<HingeJoint2D>()->SetEnabled(false);
    s.world.Run(1.0f);
    EXPECT_LT(s.Get("Weight").position().y, 0.0f) << "released, it falls";
}

TEST(Physics, PointQueryNamesTheBodysObjectForAColliderOnAChild) {
    Json boy = {{"name", "Boy"},
                {"position", {2, 0}},
                {"components", {{{"type", "Rigidbody2D"}, {"gravityScale", 0.0}}}},
                {"children",
                 {{{"name", "Feet"},
                   {"position", {0, -0.5}},
                   {"components", {{{"type", "BoxCollider2D"}, {"size", {0.4, 0.2}}}}}}}}};
    Scene s(std::vector<Json>{boy});
    RaycastHit2D hit = PhysicsWorld::Of(s.world).Raycast({2, -0.5}, {0, 0});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit.collider->object().name, "Feet");
    EXPECT_EQ(hit.object()->name, "Boy");
    s.world.Run(0.5f);
    EXPECT_NEAR(s.Get("Feet").position().y, -0.5f, 1e-4f);
}

TEST(Physics, DynamicChildOfAMovingKinematicBoardRidesAlong) {
    Json board = {{"name", "Board"},
                  {"position", {-4, 0}},
                  {"components",
                   {{{"type", "Rigidbody2D"}, {"bodyType", "Kinematic"}},
                    {{"type", "BoxCollider2D"}, {"size", {3, 0.3}}}}}};
    Scene s({board, Ball("Rider", {-4, 0.41})});
    s.world.Run(0.5f); // settle on the board
    s.Get("Rider").SetParent(&s.Get("Board"), true);
    const float startOffset = s.Get("Rider").position().x - s.Get("Board").position().x;
    for (int i = 0; i < 120; ++i) {
        s.Get("Board").TranslateWorld({0.05f, 0, 0});
        s.world.Step(1);
    }
    EXPECT_NEAR(s.Get("Board").position().x, 2.0f, 1e-4f);
    EXPECT_NEAR(s.Get("Rider").position().x - s.Get("Board").position().x, startOffset, 0.05f);
    EXPECT_NEAR(s.Get("Rider").position().y, 0.4f, 0.05f) << "still on top, neither sunk nor thrown";
}

// A body of its own under a body that physics moves (a lamp hung on a falling crate) is put
// where its object now is before every step, though no code moved anything.
TEST(Physics, ABodyUnderABodyPhysicsMovesIsPutInPlaceEveryStep) {
    Json crate = Ball("Crate", {0, 4});
    crate["children"] = {{{"name", "Lamp"},
                          {"position", {0, 0.5}},
                          {"components",
                           {{{"type", "Rigidbody2D"}, {"bodyType", "Kinematic"}},
                            {{"type", "CircleCollider2D"}, {"radius", 0.1}, {"isTrigger", true}}}}}};
    Scene s({Ground(), crate});
    auto* lamp = s.Get("Lamp").GetComponent<Rigidbody2D>();
    for (int frame = 1; frame <= 120; ++frame) {
        s.world.Step(1);
        const Vec3 shown = s.Get("Lamp").position();
        ASSERT_NEAR(lamp->body()->GetPosition().y, shown.y, 0.2f) << "frame " << frame;
    }
    EXPECT_NEAR(s.Get("Crate").position().y, 0.75f, 0.02f) << "the crate landed";
    EXPECT_NEAR(lamp->body()->GetPosition().y, 1.25f, 0.02f) << "and the lamp's body came down with it";
}

// A large scene whose pieces go in waves: the physics world's lists close up as they empty,
// and every body and collider left is still followed: balls fall and land, tiles moved by
// code take their bodies along, and all of it goes with its scene.
TEST(Physics, ManyStaticBoxesGoInWavesAndWhatIsLeftIsStillFollowed) {
    constexpr int kTiles = 300, kBalls = 30;
    std::vector<Json> objects;
    for (int i = 0; i < kTiles; ++i)
        objects.push_back({{"name", "Tile" + std::to_string(i)},
                           {"position", {0.5 * i, 0}},
                           {"components", {{{"type", "BoxCollider2D"}, {"size", {0.5, 1}}}}}});
    for (int j = 0; j < kBalls; ++j)
        objects.push_back(Ball("Ball" + std::to_string(j), {5.0f * float(j), 3.0f}));
    Scene s(objects);
    s.world.scenes().AddScene("Next", {{"objects", {Ball("Newcomer", {0, 3}), Ground()}}});
    b2World& box2d = PhysicsWorld::Of(s.world).box2d();
    ASSERT_EQ(box2d.GetBodyCount(), kTiles + kBalls);
    s.world.Step(1);
    auto tile = [&](int i) { return s.world.FindObject("Tile" + std::to_string(i)); };
    auto ball = [&](int j) { return s.world.FindObject("Ball" + std::to_string(j)); };

    // Each wave empties more than half of a list, so later leavers go after it closed up.
    for (int i = 0; i < kTiles; ++i)
        if (i % 10 != 0 && i < 200) Destroy(tile(i));
    for (int j = 1; j < kBalls; j += 3)
        Destroy(ball(j));
    s.world.Step(1);
    for (int i = 200; i < kTiles; ++i)
        if (i % 10 != 0) Destroy(tile(i));
    for (int j = 2; j < kBalls; j += 3)
        Destroy(ball(j));
    s.world.Step(1);
    EXPECT_EQ(box2d.GetBodyCount(), kTiles / 10 + kBalls / 3);

    // Moved by code while the balls are still in the air.
    for (int i = 0; i < kTiles; i += 10)
        tile(i)->TranslateWorld({0, -1, 0});
    s.world.Run(2.0f);
    for (int j = 0; j < kBalls; ++j) {
        if (j % 3) {
            EXPECT_EQ(ball(j), nullptr);
            continue;
        }
        ASSERT_NE(ball(j), nullptr) << j;
        EXPECT_NEAR(ball(j)->position().y, -0.25f, 0.02f) << "ball " << j << " followed its tile down";
        EXPECT_EQ(s.Log("Ball" + std::to_string(j)),
                  (std::vector<std::string>{"touch+:Tile" + std::to_string(10 * j)}));
    }

    s.world.LoadSceneNow("Next");
    EXPECT_EQ(box2d.GetBodyCount(), 2) << "nothing of the old scene is left in Box2D";
    s.world.Run(1.0f);
    EXPECT_NEAR(s.Get("Newcomer").position().y, 0.75f, 0.02f);
}

TEST(Physics, TouchAndTriggerEventsArriveOncePerPairEvenForMultiFixtureColliders) {
    // An edge chain of four segments under the ball: one collider, one begin.
    Json floor = {
        {"name", "Floor"},
        {"components",
         {{{"type", "EdgeCollider2D"}, {"points", {{-2, 0}, {-0.01, 0}, {0, 0}, {0.01, 0}, {2, 0}}}},
          {{"type", "ContactRecorder"}}}}};
    Scene s({floor, Ball("Ball", {0, 1})});
    s.world.Run(1.5f);
    EXPECT_EQ(s.Log("Ball"), (std::vector<std::string>{"touch+:Floor"}));
    EXPECT_EQ(s.Log("Floor"), (std::vector<std::string>{"touch+:Ball"}));
}

// ---- bodies far outside the level ----

struct FarCase {
    const char* name;
    Json body;                                     // the free body, called "Flier"
    std::vector<std::pair<float, bool>> seenAlive; // game time, still there
};

class FarBodies : public ::testing::TestWithParam<FarCase> {};

TEST_P(FarBodies, AFreeBodyLeavingTheLevelForGoodIsRemovedAndNothingElse) {
    // The level: the camera's default view and a 20-unit ground, so anything more than 20 beyond
    // x -10..10, y -5..5 is far out. A kinematic hook holds a weight 40 below it on a rigid joint.
    Json hook = {{"name", "Hook"},
                 {"position", {-5, 4}},
                 {"components", {{{"type", "Rigidbody2D"}, {"bodyType", "Kinematic"}}}}};
    Json weight = Ball("Weight", {-5, -36});
    weight["components"].push_back({{"type", "SpringJoint2D"},
                                    {"connectedBody", "@hook"},
                                    {"autoConfigureDistance", false},
                                    {"distance", 40},
                                    {"frequency", 0}});
    hook["id"] = "hook";
    Scene s({Ground(), hook, weight, GetParam().body});
    Ref<Object> flier = &s.Get("Flier");
    float at = 0.0f;
    for (auto [time, alive] : GetParam().seenAlive) {
        s.world.Run(time - at);
        at = time;
        EXPECT_EQ(static_cast<bool>(flier), alive) << "at " << time << " s";
    }
    EXPECT_NE(s.world.FindObject("Weight"), nullptr) << "held by a joint to a piece of the level";
    EXPECT_LT(s.Get("Weight").position().y, -30.0f);
}

/// Gives its object's body a velocity before the first step.
class Launch : public Behaviour {
  public:
    Vec2 velocity{0, 0};
    static void Describe(TypeBuilder<Launch>& t) { t.field("velocity", &Launch::velocity); }
    void Start() override {
        if (auto* rb = object().GetComponent<Rigidbody2D>()) rb->SetVelocity(velocity);
    }
};
RS_REGISTER_COMPONENT(Launch)

Json Flier(Vec2 at, Vec2 velocity, float gravityScale) {
    Json o = Ball("Flier", at, {{"gravityScale", gravityScale}});
    o["components"].push_back({{"type", "Launch"}, {"velocity", {velocity.x, velocity.y}}});
    return o;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FarBodies,
    ::testing::Values(
        // A bullet that missed: 20 units a second, no gravity; 60 beyond the edge after 3 s.
        FarCase{"BulletFliesOff", Flier({0, 2}, {-20, 0}, 0), {{1.0f, true}, {3.0f, false}}},
        // Past the ground's end and down a pit with nothing below.
        FarCase{"FallsDownAPit", Flier({12, 2}, {0, 0}, 1), {{1.5f, true}, {3.5f, false}}},
        // Shot up past the margin, it is heading away but gravity brings it back down into view;
        // only once it falls past the bottom is it gone.
        FarCase{
            "RisesFarAndComesBack", Flier({12, 0}, {0, 30}, 1), {{3.0f, true}, {6.0f, true}, {9.0f, false}}},
        // Far out but coming back on its own: kept until it has passed through and left again.
        FarCase{
            "ComesBackFromFarOut", Flier({-40, 2}, {20, 0}, 0), {{1.0f, true}, {2.5f, true}, {5.0f, false}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- collision groups ----

struct GroupCase {
    int a, b;
    bool meet;
};

class CollisionGroups : public ::testing::TestWithParam<GroupCase> {};

TEST_P(CollisionGroups, CollidersOfOneGroupNeverMeet) {
    auto trigger = [](const char* name, Vec2 at, int group) {
        Json o = Ball(name, at, {{"gravityScale", 0}});
        o["components"][1]["isTrigger"] = true;
        o["components"][1]["collisionGroup"] = group;
        return o;
    };
    Scene s({trigger("A", {0, 2}, GetParam().a), trigger("B", {0.1f, 2}, GetParam().b)});
    s.world.Run(0.2f);
    EXPECT_EQ(s.Log("A") == std::vector<std::string>{"trig+:B"}, GetParam().meet);
    EXPECT_EQ(s.Log("B").empty(), !GetParam().meet);
}

INSTANTIATE_TEST_SUITE_P(Cases, CollisionGroups,
                         ::testing::Values(GroupCase{0, 0, true}, GroupCase{1, 1, false},
                                           GroupCase{1, 2, true}, GroupCase{0, 1, true}));

} // namespace
} // namespace rs
