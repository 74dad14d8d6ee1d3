// Transforms through the hierarchy (a figure turned 180 degrees about y is mirrored) and weak
// handles that read empty once their object is gone.
#include "engine/core/Content.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"

#include <gtest/gtest.h>

namespace rs {
namespace {

void ExpectNear(Vec3 a, Vec3 b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

TEST(WorldTransforms, OwnAxesAndMovesFollowTheRotationNotTheScale) {
    struct Case {
        const char* what;
        Vec3 euler;
        Vec3 right;   // own x axis in the world
        Vec3 moved;   // world position after TranslateSelf(1, 0, 0) from the origin
        Vec3 childAt; // world position of a child at local (1, 2, 0)
    };
    const Case cases[] = {
        {"unturned", {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 4, 0}},
        {"turned 180 about y: mirrored", {0, 180, 0}, {-1, 0, 0}, {-1, 0, 0}, {-2, 4, 0}},
        {"turned 90 about z", {0, 0, 90}, {0, 1, 0}, {0, 1, 0}, {-4, 2, 0}},
        {"tilted 30 about z, then mirrored",
         {0, 180, 30},
         {-0.8660254f, 0.5f, 0},
         {-0.8660254f, 0.5f, 0},
         {-(2 * 0.8660254f - 4 * 0.5f), 2 * 0.5f + 4 * 0.8660254f, 0}},
    };
    for (const Case& c : cases) {
        World w;
        Object* o = w.CreateObject("Figure");
        o->SetLocalScale({2, 2, 1}); // scale stretches children but not own moves
        o->SetLocalEulerAngles(c.euler);
        ExpectNear(o->right(), c.right, c.what);
        Object* child = w.CreateObject("Hand", o);
        child->SetLocalPosition({1, 2, 0});
        ExpectNear(child->position(), c.childAt, c.what);
        o->TranslateSelf({1, 0, 0});
        ExpectNear(o->position(), c.moved, c.what);
        ExpectNear(child->position(), c.moved + c.childAt, c.what);
    }
}

TEST(WorldTransforms, MirroredFigureWalksLeftAndKeepsItsAngles) {
    World w;
    w.scenes().AddScene(
        "S",
        {{"objects", Json::array({{{"name", "Boy"}, {"position", {3, 1}}, {"rotation", {0, 180, 0}}}})}});
    w.LoadSceneNow("S");
    Object* boy = w.FindObject("Boy");
    ExpectNear(boy->eulerAngles(), {0, 180, 0}, "read back");
    for (int i = 0; i < 10; ++i)
        boy->TranslateSelf({0.5f, 0, 0}); // "forward" along his own x
    ExpectNear(boy->position(), {-2, 1, 0}, "walked left");
    // Turning back about y restores the right-pointing axis.
    boy->SetEulerAngles({0, 0, 0});
    ExpectNear(boy->right(), {1, 0, 0}, "turned back");
}

TEST(WorldTransforms, ReparentingKeepsTheWorldPoseOrTheLocalValues) {
    World w;
    Object* board = w.CreateObject("Board");
    board->SetPosition({5, 1, 0});
    board->SetEulerAngles({0, 0, 90});
    Object* boy = w.CreateObject("Boy");
    boy->SetPosition({5, 3, 0});

    boy->SetParent(board, true);
    ExpectNear(boy->position(), {5, 3, 0}, "kept world position");
    ExpectNear(boy->localPosition(), {2, 0, 0}, "local in the board's turned frame");
    board->TranslateWorld({1, 0, 0});
    ExpectNear(boy->position(), {6, 3, 0}, "carried by the board");

    boy->SetParent(nullptr, true);
    ExpectNear(boy->position(), {6, 3, 0}, "left the board where he stood");
    EXPECT_EQ(board->childCount(), 0);

    Object* sticker = w.CreateObject("Sticker");
    sticker->SetLocalPosition({1, 0, 0});
    sticker->SetParent(board, false);
    ExpectNear(sticker->position(), {6, 2, 0}, "local values kept");
    EXPECT_EQ(board->Find("Sticker"), sticker);
    EXPECT_EQ(board->GetChild(0), sticker);
    EXPECT_EQ(board->GetChild(1), nullptr);
}

class Holder : public Behaviour {
  public:
    Ref<Object> other;
    static void Describe(TypeBuilder<Holder>& t) { t.field("other", &Holder::other); }
};
RS_REGISTER_COMPONENT(Holder)

TEST(WorldHandles, HandlesReadEmptyOnceTheirObjectIsDestroyed) {
    World w;
    w.scenes().AddScene(
        "S", {{"objects", Json::array({
                              {{"name", "Target"},
                               {"id", "t"},
                               {"components", {{{"type", "Holder"}}}},
                               {"children", {{{"name", "Part"}}}}},
                              {{"name", "Watcher"}, {"components", {{{"type", "Holder"}, {"other", "@t"}}}}},
                              {{"name", "Later"}},
                          })}});
    w.LoadSceneNow("S");
    Holder* watcher = w.FindObject("Watcher")->GetComponent<Holder>();
    Ref<Holder> targetBehaviour = w.FindObject("Target")->GetComponent<Holder>();
    Ref<Object> part = w.FindObject("Part");
    ASSERT_TRUE(watcher->other);
    EXPECT_EQ(watcher->other->name, "Target");

    Destroy(w.FindObject("Target"));
    // Until the end of the frame the object is still there, but no longer found by name.
    EXPECT_TRUE(watcher->other);
    EXPECT_TRUE(watcher->other->destroyPending());
    EXPECT_EQ(w.FindObject("Target"), nullptr);
    w.Step(1);
    EXPECT_FALSE(watcher->other);
    EXPECT_EQ(watcher->other.get(), nullptr);
    EXPECT_FALSE(targetBehaviour);
    EXPECT_FALSE(part); // went with its parent

    // A delayed destruction leaves the handle good until the delay is over.
    Ref<Object> later = w.FindObject("Later");
    Destroy(later.get(), 0.5f);
    w.Run(0.45f);
    EXPECT_TRUE(later);
    w.Run(0.1f);
    EXPECT_FALSE(later);
}

} // namespace
} // namespace rs
