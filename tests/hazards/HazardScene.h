#pragma once
// Small level pieces for the hazard tests: each returns the JSON of one scene object, so a test
// reads as the scene it plays.
#include "engine/core/Content.h"
#include "engine/core/Object.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "support/Scenes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace rs::test {

inline Json Marker(const std::string& id, float x, float y) {
    return {{"name", id}, {"id", id}, {"position", {x, y}}};
}

/// A solid static slab whose top surface is at `top`.
inline Json Slab(const std::string& name, const std::string& tag, float x, float top, float width) {
    return {{"name", name},
            {"tag", tag},
            {"position", {x, top - 0.25f}},
            {"components", Json::array({{{"type", "BoxCollider2D"}, {"size", {width, 0.5f}}}})}};
}

/// The boy (the game's own template) with the centre of his body at (x, y); kinematic keeps him
/// where he is, as if he hung quite still. The outcome dialogs are left out: these tests watch
/// the boy, not the screens.
inline Json BoyAt(float x, float y, bool kinematic = false) {
    Json boy = {{"template", "templates/boy"}, {"id", "boy"}, {"position", {x, y + 0.745f}}};
    Json comps = Json::array(
        {{{"type", "Boy"}, {"NewLevelDialogTemplate", nullptr}, {"FailLevelDialogTemplate", nullptr}}});
    if (kinematic) comps.push_back({{"type", "Rigidbody2D"}, {"bodyType", "Kinematic"}});
    boy["components"] = comps;
    return boy;
}

using testing::CameraObject;
using testing::Scene;

/// Loads `scene` into `w` under `name`.
inline void Load(World& w, const std::string& name, const Json& scene) {
    w.scenes().AddScene(name, scene);
    w.LoadSceneNow(name);
}

inline int CountTagged(const World& w, const std::string& tag) {
    int n = 0;
    for (Object* o : w.AllObjects())
        if (o->tag == tag && !o->destroyPending()) ++n;
    return n;
}

/// Remembers every object with a tag that was ever alive at the end of a frame.
struct TagCensus {
    std::string tag;
    std::set<std::uint64_t> seen;
    /// Returns how many new ones appeared since the last look.
    int Look(const World& w) {
        int fresh = 0;
        for (Object* o : w.AllObjects())
            if (o->tag == tag && seen.insert(o->id()).second) ++fresh;
        return fresh;
    }
};

} // namespace rs::test
