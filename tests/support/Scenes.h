#pragma once
// Small scenes for tests, in the JSON the content files use: the pieces that many tests' tiny
// scenes share.

#include "engine/core/Content.h"

namespace rs::testing {

/// The main camera at the origin, `halfHeight` world units from its centre to the top of the
/// screen; `fields` are added to its Camera component (a backgroundColor, say).
Json CameraObject(float halfHeight = 5, const Json& fields = Json::object());

/// A scene of `objects`.
Json Scene(Json objects);

} // namespace rs::testing
