#pragma once
// Editor guides: lines and circles in world units that behaviours draw from OnDrawGuides. They
// are only collected while the debug view is on (F1 in play, `shot --debug`), then drawn over the
// world by the renderer; nothing here affects play.
#include "engine/core/Math.h"
#include "engine/draw/Draw.h"

#include <vector>

namespace rs {

class Guides {
  public:
    struct Line {
        Vec2 a, b; // world units
        Color color;
    };
    struct Circle {
        Vec2 centre; // world units
        float radius = 0.0f;
        Color color;
    };

    void DrawLine(Vec3 from, Vec3 to, Color color = {1.0f, 0.9f, 0.2f, 1.0f}) {
        lines_.push_back({Vec2(from), Vec2(to), color});
    }
    void DrawWireCircle(Vec3 centre, float radius, Color color = {1.0f, 0.9f, 0.2f, 1.0f}) {
        circles_.push_back({Vec2(centre), radius, color});
    }

    const std::vector<Line>& lines() const { return lines_; }
    const std::vector<Circle>& circles() const { return circles_; }
    void Clear() {
        lines_.clear();
        circles_.clear();
    }

  private:
    std::vector<Line> lines_;
    std::vector<Circle> circles_;
};

} // namespace rs
