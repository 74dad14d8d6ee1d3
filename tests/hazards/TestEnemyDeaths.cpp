// How gunmen and bears die: a saw (which buzzes as it cuts and vanishes in a puff 0.1 s after the
// touch, dead victim or not) and, for bears, a barrier's spikes.
#include "HazardScene.h"

#include "engine/core/Trace.h"
#include "engine/draw/Animator.h"
#include "engine/draw/Sprite.h"
#include "hazards/Bear.h"
#include "hazards/Enemy.h"
#include "rope/Debris.h"
#include "support/Sounds.h"

namespace rs::test {
namespace {

// One row per victim and killer. Both strings also drive the expectations: the victim's is the
// event's expected "kind", the killer's selects its "cause". alreadyDead sets a field of Bear, so
// it belongs only in bear rows.
struct DeathCase {
    const char* name;
    const char* victim; // "gunman" or "bear"
    bool alreadyDead;
    const char* killer; // "saw" or "spikes"
    int deathEvents;    // "enemy_dead" events expected
};
// GoogleTest finds this by argument lookup and prints the case name in place of the struct's raw
// bytes.
void PrintTo(const DeathCase& c, std::ostream* os) {
    *os << c.name;
}

class EnemyDeath : public ::testing::TestWithParam<DeathCase> {};

TEST_P(EnemyDeath, DiesAndTheSawVanishes) {
    const DeathCase& c = GetParam();
    std::vector<Json> events;
    // The sink holds a reference to the local vector. It is removed before the first ASSERT,
    // because a failed ASSERT returns at once and would leave it registered.
    const int sink = trace::AddSink([&](const Json& e) {
        if (e["type"] == "enemy_dead") events.push_back(e);
    });
    testing::RecordedSounds sounds;
    World w;
    const bool bear = std::string(c.victim) == "bear";
    Json victim = {{"template", bear ? "templates/bear" : "templates/gunman"},
                   {"name", "Victim"},
                   {"position", {0, -3}}};
    // Heading for P2 at 0.5 u/s, the victim covers at most 1.25 units in the 150 frames below, so
    // the spikes at x = 2 must be met by the bodies' extents, not their centres.
    Json rules = {{"type", bear ? "Bear" : "Enemy"},
                  {"MovingSpeed", 0.5},
                  {"Position1", "@P1"},
                  {"Position2", "@P2"},
                  {"StartPosition", "@P2"}};
    // Somewhere the boy never is, so only the patrol moves them.
    rules[bear ? "BearCurrentPosition" : "EnemyCurrentPosition"] = "Level3";
    if (c.alreadyDead) rules["IsBearDead"] = true;
    victim["components"] = Json::array({rules});
    Json objects = {Marker("P1", -3, -3), Marker("P2", 3, -3), victim, BoyAt(-7, 3, true)};
    if (std::string(c.killer) == "saw")
        objects.push_back({{"template", "templates/saw"}, {"name", "Saw"}, {"position", {0.1f, 0.5f}}});
    else
        objects.push_back({{"template", "templates/spikes"}, {"name", "Spikes"}, {"position", {2, -3.3f}}});
    Load(w, "death", Scene(objects));
    Object* v = w.FindObject("Victim");

    // -1 means not seen yet.
    float tDeath = -1, tSawGone = -1;
    bool puffWhereTheSawWent = false;
    for (int i = 0; i < 150; ++i) {
        w.Step(1);
        // Runs before tSawGone is set below, which closes this branch: once the victim is dead,
        // the puff must be there in the very frame the saw is first missing.
        if (tSawGone < 0 && !w.FindObject("Saw"))
            for (Debris* d : w.FindComponents<Debris>())
                if (d->object().GetComponent<SpriteRenderer>()->sprite == "art/puff")
                    puffWhereTheSawWent = true;
        const bool dead =
            bear ? v->GetComponent<Bear>()->IsBearDead : v->GetComponent<Enemy>()->IsEnemyDead();
        const bool hit =
            bear ? !v->GetComponent<Bear>()->ShouldBearMove : !v->GetComponent<Enemy>()->ShouldEnemyMove;
        // Dead alone is not enough: the bear that starts dead would count from frame one. Its halt
        // marks the touch.
        if (hit && dead && tDeath < 0) tDeath = w.time();
        if (tDeath >= 0 && tSawGone < 0 && !w.FindObject("Saw")) tSawGone = w.time();
    }
    trace::RemoveSink(sink);
    ASSERT_GE(tDeath, 0.0f) << "never died";
    EXPECT_TRUE(v->GetComponent<Animator>()->GetBool("isDead"));
    // Must be fatal, as events[0] is read next.
    ASSERT_EQ(static_cast<int>(events.size()), c.deathEvents);
    if (c.deathEvents) {
        EXPECT_EQ(events[0]["kind"], c.victim);
        EXPECT_EQ(events[0]["cause"], std::string(c.killer) == "saw" ? "Saw" : "TriangleBarrier");
    }
    // A dead figure stays where it died.
    const float x = v->position().x;
    // A figure still walking would move 0.25 units in this time.
    w.Run(0.5f);
    EXPECT_EQ(v->position().x, x);
    if (std::string(c.killer) == "saw") {
        // Both times are sampled once a frame, hence the 1.5 frames (0.025 s) of slack; a saw that
        // never went leaves -1 and fails here.
        EXPECT_NEAR(tSawGone - tDeath, 0.1f, 1.5f / 60.0f);
        EXPECT_TRUE(puffWhereTheSawWent) << "the saw leaves its puff as it goes";
        EXPECT_GE(sounds.Count("audio/saw.ogg"), 1) << "the blade is heard cutting";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, EnemyDeath,
                         ::testing::Values(DeathCase{"SawKillsGunman", "gunman", false, "saw", 1},
                                           DeathCase{"SawKillsBear", "bear", false, "saw", 1},
                                           DeathCase{"SawOnDeadBearStillVanishes", "bear", true, "saw", 0},
                                           DeathCase{"BearWalksIntoSpikes", "bear", false, "spikes", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace rs::test
