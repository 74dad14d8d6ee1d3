#pragma once
// Small scenes for tests, in the JSON the content files use: the pieces that many tests' tiny
// scenes share.

#include "engine/core/Content.h"
#include "engine/core/Math.h"
#include "engine/core/Registry.h"

#include <string>
#include <vector>

namespace rs::testing {

/// The main camera at the origin, `halfHeight` world units from its centre to the top of the
/// screen; `fields` are added to its Camera component (a backgroundColor, say).
Json CameraObject(float halfHeight = 5, const Json& fields = Json::object());

/// A scene of `objects`.
Json Scene(Json objects);

/// Counts the clicks of the buttons of a ClickScene.
class ClickCounter : public Behaviour {
  public:
    static inline int clicks = 0;
    void Count() { ++clicks; }
    static void Describe(TypeBuilder<ClickCounter>& t) { t.action("Count", &ClickCounter::Count); }
};

/// One button of a ClickScene: 200x80 pixels at `at` from the screen's centre.
struct ClickButton {
    std::string name;
    Vec2 at;
    bool active = true;
};

/// A camera, a ClickCounter and a canvas of `buttons`, each counting its clicks.
Json ClickScene(const std::vector<ClickButton>& buttons);

} // namespace rs::testing
