#include "engine/core/WorldModule.h"

#include "engine/core/World.h"

#include <algorithm>
#include <vector>

namespace rs {

std::vector<ModuleKind>& ModuleKinds() {
    static std::vector<ModuleKind> kinds;
    return kinds;
}

namespace WorldModules {

std::size_t Register(int order, Factory make) {
    auto& kinds = ModuleKinds();
    // Kinds register from static initialisers in an unspecified order; keep them sorted so
    // every world makes and calls its modules in the same order. Slots are handed out before
    // any world exists, so a later registration may still move earlier kinds along.
    const std::size_t slot = kinds.size();
    kinds.push_back({order, slot, std::move(make)});
    std::stable_sort(kinds.begin(), kinds.end(),
                     [](const ModuleKind& a, const ModuleKind& b) { return a.order < b.order; });
    return slot;
}

WorldModule* Find(World& world, std::size_t slot) {
    return slot < world.moduleBySlot_.size() ? world.moduleBySlot_[slot] : nullptr;
}

} // namespace WorldModules

} // namespace rs
