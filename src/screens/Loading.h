#pragma once
// The startup loading screen: loads the main menu.
#include "screens/LoadingScreen.h"

namespace rs {

class Loading : public LoadingScreen {
  public:
    Loading() : LoadingScreen("MainMenu", 0.2f) {}
    static void Describe(TypeBuilder<Loading>& t) { DescribeFields(t); }
};

} // namespace rs
