// Gunmen: patrol, the per-frame shot sequences with their 0.1 s and 1 s waits, turning to the
// boy, bullets, and what a saw does to them.
#include "HazardScene.h"

#include "boy/Boy.h"
#include "engine/core/Trace.h"
#include "engine/draw/Animator.h"
#include "hazards/Enemy.h"

#include <vector>

namespace rs::test {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

Json Gunman(float x, float y, const char* height, bool patrol) {
    Json g = {{"template", "templates/gunman"}, {"name", "Gunman"}, {"position", {x, y}}};
    Json enemy = {{"type", "Enemy"}, {"EnemyCurrentPosition", height}, {"MovingSpeed", 1.0}};
    if (patrol) {
        enemy["Position1"] = "@G1";
        enemy["Position2"] = "@G2";
        enemy["StartPosition"] = "@G2";
    }
    g["components"] = Json::array({enemy});
    return g;
}

/// One frame of what a player sees of a gunman and the boy.
struct Frame {
    float t;
    int newBullets;
    float gunmanX;
    bool gunmanFacesRight;
    CurrentPostion boyAt;
    bool boyDead;
};

std::vector<Frame> Watch(World& w, float seconds) {
    TagCensus bullets{"Bullet"};
    bullets.Look(w);
    std::vector<Frame> out;
    Object* g = w.FindObject("Gunman");
    const int frames = static_cast<int>(seconds * 60.0f + 0.5f);
    for (int i = 0; i < frames; ++i) {
        w.Step(1);
        Boy* boy = Boy::Instance.get();
        out.push_back({w.time(), bullets.Look(w), g->position().x, g->GetComponent<Enemy>()->facingRight(),
                       boy->PlayerPosition, boy->IsPlayerDead});
    }
    return out;
}

int BulletsBetween(const std::vector<Frame>& f, float from, float to) {
    int n = 0;
    for (auto& x : f)
        if (x.t > from && x.t <= to) n += x.newBullets;
    return n;
}

// The boy drops onto a high ledge of the gunman's height value, walks right along it and off
// its end. Bullets fly below him along the gunman's ledge, so he lives through it all.
TEST(Gunman, ShotTimingWhileTheBoyIsAtHisHeight) {
    World w;
    Load(w, "gunman_timing",
         Scene({Marker("G1", 1, -3), Marker("G2", 5, -3), Gunman(3, -3, "Level1", true),
                Slab("HighLedge", "Level1", -5, 2, 6),     // x from -8 to -2
                Slab("Catch", "Untagged", -2.5f, 0.5f, 3), // stops his fall above the bullets
                BoyAt(-7, 3.2f)}));
    const auto seen = Watch(w, 4.0f);

    // He lands, walks 4 u/s to the ledge's end (x = -2) and leaves it about 1.2 s later.
    auto land = std::find_if(seen.begin(), seen.end(),
                             [](const Frame& f) { return f.boyAt == CurrentPostion::Level1; });
    ASSERT_NE(land, seen.end());
    // (His feet may brush the ledge's corner again as he drops: the last frame there counts.)
    auto lastThere = std::find_if(seen.rbegin(), seen.rend(),
                                  [](const Frame& f) { return f.boyAt == CurrentPostion::Level1; });
    auto leave = lastThere.base();
    ASSERT_NE(leave, seen.end());
    EXPECT_EQ(leave->boyAt, CurrentPostion::Space);
    const float tLand = land->t, tLeave = leave->t;
    ASSERT_GT(tLeave - tLand, 1.0f);
    ASSERT_TRUE(std::none_of(seen.begin(), seen.end(), [](const Frame& f) { return f.boyDead; }));

    // Nothing before he shares the gunman's height; the first bullet 0.1 s after he does.
    EXPECT_EQ(BulletsBetween(seen, 0, tLand + 0.1f - kFrame / 2), 0);
    EXPECT_EQ(BulletsBetween(seen, tLand + 0.1f - kFrame / 2, tLand + 0.1f + 1.5f * kFrame), 1);
    // Then quiet until every later sequence's 1 s wait is over ...
    EXPECT_EQ(BulletsBetween(seen, tLand + 0.1f + 1.5f * kFrame, tLand + 1.1f - kFrame), 0);
    // ... after which each frame he spent at that height gives one bullet 1.1 s later (the two
    // waits, each resumed in the first frame at or past its end), and no other frame does.
    const int firstLate = static_cast<int>(land - seen.begin()) + 30;
    int bestLag = -1;
    for (int lag = 65; lag <= 68 && bestLag < 0; ++lag) {
        bool all = true;
        for (int j = firstLate + lag; j < static_cast<int>(seen.size()); ++j)
            all = all && seen[j].newBullets == (seen[j - lag].boyAt == CurrentPostion::Level1 ? 1 : 0);
        if (all) bestLag = lag;
    }
    EXPECT_NE(bestLag, -1) << "bullets do not follow his frames at the gunman's height";
    EXPECT_GT(BulletsBetween(seen, tLand + 1.1f, tLeave + 1.2f), 50);
    EXPECT_EQ(BulletsBetween(seen, tLeave + 1.1f + 2 * kFrame, 100.0f), 0);

    // He walked on patrol until the first sequence aimed, and never again after that.
    EXPECT_NE(seen.front().gunmanX, 3.0f);
    for (auto& f : seen) {
        if (f.t > tLand + kFrame) {
            EXPECT_EQ(f.gunmanX, land->gunmanX) << "t=" << f.t;
        }
    }
    // He turned to face the boy on his left; the bullets fly that way (those still in flight:
    // the first ones are already far out of the level and gone).
    EXPECT_FALSE(seen.back().gunmanFacesRight);
    int left = 0, right = 0;
    for (Object* o : w.AllObjects())
        if (o->tag == "Bullet") ++(o->position().x < land->gunmanX ? left : right);
    EXPECT_GT(left, 10);
    EXPECT_EQ(right, 0);
}

// The boy hangs still at the gunman's height from the start ("Top"): the gunman shoots in his
// first frames, the bullet kills him, and every sequence still waiting ends without a shot.
TEST(Gunman, ShootsAHangingBoyAndStopsOnceHeIsDead) {
    std::vector<std::string> deaths;
    const int sink = trace::AddSink([&](const Json& e) {
        if (e["type"] == "boy_dead") deaths.push_back(e.value("cause", ""));
    });
    World w;
    // He hangs from a real rope with his body across the gunman's line of fire (y = -2.85).
    Json rope = {{"template", "templates/rope"}, {"position", {-3, -0.25f}}};
    rope["components"] = Json::array({{{"type", "Rope"}, {"boy", "@boy"}}});
    Load(w, "gunman_top", Scene({Gunman(3, -3, "Top", false), rope, BoyAt(-3, -2.85f)}));
    const auto seen = Watch(w, 3.0f);
    trace::RemoveSink(sink);

    EXPECT_EQ(BulletsBetween(seen, 0, 0.1f), 0);
    EXPECT_EQ(BulletsBetween(seen, 0, 100.0f), 1);
    // Shot at about 0.1 s, the bullet covers the 6 units at 20 u/s.
    auto dead = std::find_if(seen.begin(), seen.end(), [](const Frame& f) { return f.boyDead; });
    ASSERT_NE(dead, seen.end());
    EXPECT_NEAR(dead->t, 0.1f + 5.6f / 20.0f, 0.1f);
    EXPECT_EQ(deaths, std::vector<std::string>{"Bullet"});
    // The boy removed the bullet that hit him.
    EXPECT_EQ(CountTagged(w, "Bullet"), 0);
    // A bullet does not release him: he still hangs where he was.
    EXPECT_NEAR(Boy::Instance->object().position().y, -2.85f + 0.745f, 0.1f);
    // He faced left to shoot and stopped walking the moment he aimed.
    EXPECT_FALSE(seen.front().gunmanFacesRight);
    EXPECT_FALSE(w.FindObject("Gunman")->GetComponent<Enemy>()->ShouldEnemyMove);
    Animator* anim = w.FindObject("Gunman")->GetComponent<Animator>();
    EXPECT_TRUE(anim->GetBool("isShoot"));
    EXPECT_EQ(anim->GetFloat("speed"), 0.0f);
}

// A gunman without a gun never halts by himself; he walks on while the boy shares his height.
TEST(Gunman, WithoutAWeaponHePatrolsOn) {
    World w;
    Json g = Gunman(3, -3, "Top", true);
    g["components"][0]["weapon"] = nullptr;
    Load(w, "gunman_unarmed", Scene({Marker("G1", 1, -3), Marker("G2", 5, -3), g, BoyAt(-3, -2.9f, true)}));
    const auto seen = Watch(w, 3.0f);
    EXPECT_EQ(BulletsBetween(seen, 0, 100), 0);
    // 2 u to the right end, a turn, and 1 u back.
    EXPECT_NEAR(seen.back().gunmanX, 4.0f, 0.05f);
    EXPECT_FALSE(seen.back().gunmanFacesRight);
}

// Standing on Position1's x at the start, he turns in his first frame and heads for Position2.
// The boy then falls on him: that only halts him (the boy has no rule for gunmen), and the two
// pass through each other from then on.
TEST(Gunman, TurnsAtPosition1AndAFallingBoyOnlyHaltsHim) {
    World w;
    Json g = Gunman(1, -3.4f, "Level3", true);
    g["components"][0]["StartPosition"] = "@G1";
    Load(w, "gunman_touch",
         Scene({Marker("G1", 1, -3.4f), Marker("G2", 5, -3.4f), g, BoyAt(2, 0),
                Slab("Ground", "ground", 0, -4, 30)}));
    Object* gm = w.FindObject("Gunman");
    Enemy* e = gm->GetComponent<Enemy>();
    w.Step(1);
    EXPECT_FALSE(e->facingRight());
    EXPECT_EQ(e->nextPosition(), Vec3(5, -3.4f, 0));
    EXPECT_GT(gm->position().x, 1.0f);
    w.Run(1.5f);
    EXPECT_FALSE(e->ShouldEnemyMove);
    EXPECT_FALSE(Boy::Instance->IsPlayerDead);
    const float x = gm->position().x;
    w.Run(1.0f);
    EXPECT_EQ(gm->position().x, x);
    // He landed on the ground through the gunman and walks on.
    EXPECT_EQ(Boy::Instance->PlayerPosition, CurrentPostion::Ground);
    EXPECT_GT(Boy::Instance->object().position().x, 3.0f);
}

} // namespace
} // namespace rs::test
