// What World.cpp and WorldScenes.cpp share and nothing else sees: the staging area a scene or a
// template is built in before it joins the world, and the thread's current world.
#pragma once

#include "engine/core/Content.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace rs {

struct World::Staging {
    class Ctx : public LoadContext {
      public:
        Ctx(World& w, Staging& s) : world(w), st(s) {}
        Object* ResolveObject(const std::string& id) override {
            auto it = st.ids.find(id);
            if (it != st.ids.end()) return it->second;
            if (st.allowWorldLookup)
                for (auto& o : world.objects_)
                    if (o->alive() && o->name == id) return o.get();
            return nullptr;
        }
        Template ResolveTemplate(const std::string& path) override {
            return world.scenes().GetTemplate(path);
        }
        std::string where() const override { return st.where; }
        World& world;
        Staging& st;
    };
    std::vector<std::unique_ptr<Object>> objects; // creation order, parents first
    std::vector<std::pair<Component*, const ComponentDesc*>> comps;
    std::vector<const ObjectDesc*> compOwners;
    std::vector<Object*> roots;
    std::map<std::string, Object*> ids;
    std::string where;
    bool allowWorldLookup = false;
};

// The world behaviours on this thread reach through World::Get; a load that runs outside a frame
// makes its world the current one while the new scene's objects are created.
World*& CurrentWorldOfThread();

} // namespace rs
