// The hazard sample scenes load and their moving piece moves as it should in the first seconds.
#include "HazardScene.h"

namespace rs::test {
namespace {

struct SampleCase {
    const char* scene;
    const char* mover;
    float dx; // expected horizontal travel after 2 s (tolerance 0.1)
};
void PrintTo(const SampleCase& c, std::ostream* os) {
    *os << c.scene;
}

class HazardSample : public ::testing::TestWithParam<SampleCase> {};

TEST_P(HazardSample, LoadsAndMoves) {
    const SampleCase& c = GetParam();
    World w;
    w.LoadSceneNow(c.scene);
    Object* m = w.FindObject(c.mover);
    ASSERT_NE(m, nullptr);
    const float x0 = m->position().x;
    w.Run(2.0f);
    EXPECT_NEAR(m->position().x - x0, c.dx, 0.1f);
}

INSTANTIATE_TEST_SUITE_P(Samples, HazardSample,
                         ::testing::Values(SampleCase{"hazard_board", "Board", 2.0f},
                                           SampleCase{"hazard_carrier", "Carrier", 2.0f},
                                           SampleCase{"hazard_gunman", "Gunman", 2.0f},
                                           SampleCase{"hazard_bear", "Bear", 1.0f},
                                           SampleCase{"hazard_stick", "Stick", 0.0f}),
                         [](const auto& info) { return std::string(info.param.scene); });

} // namespace
} // namespace rs::test
