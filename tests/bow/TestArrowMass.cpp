// The arrow's mass as the bow's preview, the hint's guide and the level checks work it out
// (ArrowMass of the arrow's template) against what the physics makes of the same arrow: an
// impulse must change the launched arrow's speed by exactly impulse / ArrowMass, or the dots
// and the guide show a flight the arrow never takes.
#include "bow/Bow.h"
#include "engine/core/Content.h"
#include "engine/core/Object.h"
#include "engine/core/World.h"
#include "engine/physics/Rigidbody2D.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rs {
namespace {

Json Body(std::optional<float> mass) {
    Json b = {{"type", "Rigidbody2D"}, {"gravityScale", 0}};
    if (mass) b["mass"] = *mass;
    return b;
}
Json Box() {
    return {{"type", "BoxCollider2D"}, {"size", {1.0, 0.1}}};
}

struct MassCase {
    const char* name;
    Json arrow;
    float mass;
};

class ArrowMassOfTemplate : public ::testing::TestWithParam<MassCase> {};

TEST_P(ArrowMassOfTemplate, MatchesTheSpeedAnImpulseGivesTheLaunchedArrow) {
    const MassCase& c = GetParam();
    World w;
    w.scenes().AddTemplate("templates/test_arrow", c.arrow);
    const Template t = w.scenes().GetTemplate("templates/test_arrow");
    EXPECT_FLOAT_EQ(ArrowMass(t), c.mass);

    Object* arrow = w.Instantiate(t, Vec3(0, 0, 0), Quat(1, 0, 0, 0), nullptr);
    ASSERT_NE(arrow, nullptr);
    std::vector<Rigidbody2D*> bodies;
    arrow->GetComponentsInChildren(bodies);
    if (bodies.empty()) return; // nothing flies: only the preview's 1 kg is asked of it
    w.Step(1);
    bodies.front()->AddForce({2.0f, 0.0f}, ForceMode::Impulse);
    EXPECT_NEAR(bodies.front()->velocity().x, 2.0f / ArrowMass(t), 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArrowMassOfTemplate,
    ::testing::Values(
        MassCase{"BodyOnTheArrow", {{"name", "A"}, {"components", {Body(0.2f), Box()}}}, 0.2f},
        MassCase{"NoMassField", {{"name", "A"}, {"components", {Body(std::nullopt), Box()}}}, 1.0f},
        MassCase{"BodyOnAChild",
                 {{"name", "A"},
                  {"children", Json::array({{{"name", "Shaft"}, {"components", {Body(0.5f), Box()}}}})}},
                 0.5f},
        MassCase{"NoBody", {{"name", "A"}}, 1.0f}),
    [](const ::testing::TestParamInfo<MassCase>& i) { return std::string(i.param.name); });

} // namespace
} // namespace rs
