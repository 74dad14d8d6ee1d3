#pragma once
// The loading screen in front of the level map: loads "LevelMap".
#include "screens/LoadingScreen.h"

namespace rs {

class LevelMapLoading : public LoadingScreen {
  public:
    LevelMapLoading() : LoadingScreen("LevelMap", 1.0f) {}
    static void Describe(TypeBuilder<LevelMapLoading>& t) { DescribeFields(t); }
};

} // namespace rs
