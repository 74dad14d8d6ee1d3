/*
 * Builds the scene JSON that tests load, from a lone camera up to a canvas of buttons. ClickScene
 * is put together from the other two builders, and its buttons name an action of the registered
 * ClickCounter.
 */
#include "support/Scenes.h"

namespace rs::testing {

Json CameraObject(float halfHeight, const Json& fields) {
    Json camera = {{"type", "Camera"}, {"orthographicSize", halfHeight}};
    // Written after the defaults, so a field with the same key wins: {"orthographicSize", 8}
    // replaces `halfHeight`.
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

// Scenes refer to the component by this name. Its click count is static, so it carries over from
// one scene to the next in the same process.
RS_REGISTER_COMPONENT(ClickCounter)

Json ClickScene(const std::vector<ClickButton>& buttons) {
    Json children = Json::array();
    for (const ClickButton& b : buttons)
        children.push_back({{"name", b.name},
                            {"active", b.active},
                            {"components",
                             {{{"type", "RectTransform"},
                               {"anchor", {0.5, 0.5}},
                               {"size", {200, 80}},
                               {"position", {b.at.x, b.at.y}}},
                              {{"type", "Image"}},
                              {{"type", "Button"}, {"onClick", {"ClickCounter.Count"}}}}}});
    return Scene(
        Json::array({CameraObject(),
                     {{"name", "Counter"}, {"components", {{{"type", "ClickCounter"}}}}},
                     {{"name", "Canvas"}, {"components", {{{"type", "Canvas"}}}}, {"children", children}}}));
}

} // namespace rs::testing
