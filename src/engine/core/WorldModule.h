#pragma once
// The subsystems a World drives in its frame (physics, animation) without the core knowing
// them: each registers a factory once, every World makes one instance of each, and the frame
// calls them at its fixed points (see the frame order in World.h). A subsystem finds its own
// instance again with WorldModules::Get<T>(world).
#include "engine/core/Math.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace rs {

class World;
class Object;

class WorldModule {
  public:
    virtual ~WorldModule() = default;
    /// Frame step 3: one fixed step of `dt` seconds (the world calls it zero or more times).
    virtual void FixedStep(float /*dt*/) {}
    /// Frame step 4: the object that a pointer press at `screen` (pixels, y up) lands on.
    virtual Object* PointerTarget(Vec2 /*screen*/) { return nullptr; }
    /// Frame step 6, after the timed routines: advance by the frame time.
    virtual void AfterRoutines(float /*dt*/) {}
    /// Deliver whatever the module has buffered: the world calls it after objects were
    /// switched off and after the end-of-frame destructions, so survivors hear of lost contacts.
    virtual void Flush() {}
};

namespace WorldModules {

using Factory = std::function<std::unique_ptr<WorldModule>(World&)>;

/// Registers a module kind (from a static initialiser); `order` fixes the order in which
/// modules are made and called (lower first). Returns the kind's slot.
std::size_t Register(int order, Factory make);

/// The module in `slot` of `world`, or nullptr once the world has torn its modules down.
WorldModule* Find(World& world, std::size_t slot);

/// The module of type T (which keeps its slot in `T::kSlot`), or nullptr as above.
template <class T> T* Get(World& world) {
    return static_cast<T*>(Find(world, T::kSlot));
}

} // namespace WorldModules

/// A registered module kind (engine internals: the world makes one of each).
struct ModuleKind {
    int order = 0;
    std::size_t slot = 0;
    WorldModules::Factory make;
};
/// Every registered kind, sorted by order.
std::vector<ModuleKind>& ModuleKinds();

} // namespace rs
