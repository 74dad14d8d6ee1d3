#include "support/Scenes.h"

namespace rs::testing {

Json CameraObject(float halfHeight, const Json& fields) {
    Json camera = {{"type", "Camera"}, {"orthographicSize", halfHeight}};
    for (auto it = fields.begin(); it != fields.end(); ++it)
        camera[it.key()] = it.value();
    return {{"name", "Main Camera"},
            {"tag", "MainCamera"},
            {"position", {0, 0, -10}},
            {"components", Json::array({camera})}};
}

Json Scene(Json objects) {
    return {{"objects", std::move(objects)}};
}

} // namespace rs::testing
