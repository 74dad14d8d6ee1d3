/*
 * Draws flat shapes over the level from a pool of sprite objects that is kept between passes. A
 * pass is Begin, then the shape calls, then End: each shape takes the next pooled object, and End
 * hides what the pass before used and this one did not. Begin has to come first, since it sets the
 * world and the root that new objects are made in.
 */
#include "editor/EditorMarks.h"

#include "engine/core/Object.h"
#include "engine/core/World.h"
#include "engine/draw/Sprite.h"

#include <cmath>

namespace rs::editor {

namespace {
// Over every piece of the level (the boy is at 10, the bow at 7).
constexpr int kMarkOrder = 40;
} // namespace

void EditorMarks::Begin(World& world) {
    world_ = &world;
    // With the root gone the pooled references are dropped too, so the pool starts again under a
    // new root.
    if (!root_.get()) {
        pool_.clear();
        root_ = Ref<Object>(world.CreateObject("EditorMarks"));
    }
    lastUsed_ = used_;
    used_ = 0;
}

void EditorMarks::End() {
    // With 12 marks last pass and 9 now, indexes 9 to 11 are hidden; the size check covers a pool
    // that Begin has just emptied.
    for (int i = used_; i < lastUsed_ && i < static_cast<int>(pool_.size()); ++i)
        if (Object* o = pool_[static_cast<std::size_t>(i)].get())
            if (auto* s = o->GetComponent<SpriteRenderer>()) s->visible = false;
}

Object* EditorMarks::Next(const char* art, int order) {
    Object* o = nullptr;
    if (used_ < static_cast<int>(pool_.size())) o = pool_[static_cast<std::size_t>(used_)].get();
    // A dead pooled object is replaced in its own slot, so the indexes after it stay put.
    if (!o) {
        o = world_->CreateObject("Mark", root_.get());
        o->AddComponent<SpriteRenderer>();
        if (used_ < static_cast<int>(pool_.size()))
            pool_[static_cast<std::size_t>(used_)] = Ref<Object>(o);
        else
            pool_.emplace_back(o);
    }
    ++used_;
    auto* s = o->GetComponent<SpriteRenderer>();
    s->sprite = art;
    s->sortingOrder = order;
    s->visible = true;
    s->offset = {0, 0};
    return o;
}

void EditorMarks::Fill(Vec2 centre, Vec2 half, Color color) {
    Object* o = Next("art/editor_box", kMarkOrder);
    auto* s = o->GetComponent<SpriteRenderer>();
    s->size = half * 2.0f;
    s->color = {color.r, color.g, color.b};
    s->alpha = color.a;
    o->SetLocalPosition(Vec3(centre, 0));
    o->SetLocalEulerAngles({0, 0, 0});
}

void EditorMarks::Line(Vec2 a, Vec2 b, Color color, float thick) {
    const Vec2 d = b - a;
    const float len = glm::length(d);
    // Leaves before Next, so a line without length uses up no mark.
    if (len <= 0.0f) return;
    Object* o = Next("art/editor_box", kMarkOrder);
    auto* s = o->GetComponent<SpriteRenderer>();
    s->size = {len, thick};
    s->color = {color.r, color.g, color.b};
    s->alpha = color.a;
    // The box is centred on its middle: (0,0) to (3,4) gives length 5, centre (1.5,2) and about 53
    // degrees.
    o->SetLocalPosition(Vec3((a + b) * 0.5f, 0));
    o->SetLocalEulerAngles({0, 0, glm::degrees(std::atan2(d.y, d.x))});
}

void EditorMarks::Outline(Vec2 centre, Vec2 half, float degrees, Color color, float thick) {
    const float r = glm::radians(degrees);
    const Vec2 ax(std::cos(r), std::sin(r)), ay(-std::sin(r), std::cos(r));
    // Corners go round in order, so each joins the next and % 4 closes the last side.
    const Vec2 c[4] = {centre - ax * half.x - ay * half.y, centre + ax * half.x - ay * half.y,
                       centre + ax * half.x + ay * half.y, centre - ax * half.x + ay * half.y};
    for (int i = 0; i < 4; ++i)
        Line(c[i], c[(i + 1) % 4], color, thick);
}

void EditorMarks::Handle(Vec2 centre, float size, Color color) {
    Object* o = Next("art/editor_handle", kMarkOrder + 1);
    auto* s = o->GetComponent<SpriteRenderer>();
    s->size = {size, size};
    s->color = {color.r, color.g, color.b};
    s->alpha = color.a;
    o->SetLocalPosition(Vec3(centre, 0));
    o->SetLocalEulerAngles({0, 0, 0});
}

void EditorMarks::Dot(Vec2 centre, float size, Color color) {
    // One order below fills and lines, while handles sit one above them.
    Object* o = Next("art/dot", kMarkOrder - 1);
    auto* s = o->GetComponent<SpriteRenderer>();
    s->size = {size, size};
    s->color = {color.r, color.g, color.b};
    s->alpha = color.a;
    o->SetLocalPosition(Vec3(centre, 0));
    o->SetLocalEulerAngles({0, 0, 0});
}

} // namespace rs::editor
