#pragma once
// The editor's marks over the level: the frame of the player's view, the grid, the chosen pieces'
// outlines and handles, paths, the rope being drawn, the box being dragged, pieces with a layout
// problem and a proof's flight. They are sprites in the world (so they sit on the level exactly),
// kept in a pool and laid out again only when something they show changed.
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/draw/Draw.h"

#include <vector>

namespace rs {
class World;
class Object;
} // namespace rs

namespace rs::editor {

class EditorMarks {
  public:
    /// Starts a new set of marks; those of the last set not drawn again are hidden by End.
    void Begin(World& world);
    void End();
    /// The outline of a box (centre, half size, turn) `thick` world units wide.
    void Outline(Vec2 centre, Vec2 half, float degrees, Color color, float thick = 0.04f);
    void Line(Vec2 a, Vec2 b, Color color, float thick = 0.04f);
    void Fill(Vec2 centre, Vec2 half, Color color);
    /// A round handle `size` world units across.
    void Handle(Vec2 centre, float size, Color color);
    /// A faint dot (a proof's flight).
    void Dot(Vec2 centre, float size, Color color);
    /// Marks shown now (tests look at them).
    int shown() const { return used_; }

  private:
    Object* Next(const char* art, int order);
    World* world_ = nullptr;
    Ref<Object> root_;
    std::vector<Ref<Object>> pool_;
    int used_ = 0;
    int lastUsed_ = 0;
};

} // namespace rs::editor
