/*
 * Turns the object tree into a flat list of rectangles with y pointing up: x and y are the
 * lower-left corner, z the width, w the height. BuildLayout fixes the scale and frame, sorts the
 * root canvases and hands each to Visit, which recurses parent first and appends nodes, so later
 * nodes lie over earlier ones. On the way Visit writes viewport height, row pitch and scroll range
 * back into the ScrollView components. ScrollbarOf works from that scroll range, so it needs a
 * layout pass before it.
 */
#include "engine/draw/UILayout.h"

#include "engine/core/World.h"

#include <cmath>

namespace rs::uilayout {

bool Contains(const UIRect& r, Vec2 p) {
    return p.x >= r.x && p.x <= r.x + r.z && p.y >= r.y && p.y <= r.y + r.w;
}

UIRect Intersect(const UIRect& a, const UIRect& b) {
    // Rectangles that do not meet give zero width or height rather than a negative one: x spans
    // 0..10 and 20..30 give x0 = 20, x1 = 10, width 0.
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.z, b.x + b.z), y1 = std::min(a.y + a.w, b.y + b.w);
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

bool Inside(const UIRect& inner, const UIRect& outer) {
    constexpr float e = 0.01f;
    return inner.x >= outer.x - e && inner.y >= outer.y - e && inner.x + inner.z <= outer.x + outer.z + e &&
           inner.y + inner.w <= outer.y + outer.w + e;
}

bool IsUnder(const Object* o, const Object* root) {
    for (; o; o = o->parent())
        if (o == root) return true;
    return false;
}

namespace {

bool HasCanvasAncestor(const Object& o) {
    for (const Object* p = o.parent(); p; p = p->parent())
        if (p->GetComponent<Canvas>()) return true;
    return false;
}

int ActiveChildCount(const Object& o) {
    int n = 0;
    for (const Object* c : o.children())
        if (c->activeSelf() && c->alive() && !c->destroyPending()) ++n;
    return n;
}

int GridColumns(const GridLayout& g, float width) {
    if (g.columns > 0) return g.columns;
    // n columns have only n - 1 gaps, so one spacing is added before dividing. Width 1000, padding
    // 20, cell 180, spacing 20: 980 / 200 = 4.9, so 4 columns. The minimum of 1 keeps GridHeight
    // and GridCell from dividing by zero.
    const float usable = width - 2.0f * g.padding.x + g.spacing.x;
    return std::max(1, static_cast<int>(std::floor(usable / (g.cellSize.x + g.spacing.x))));
}

float GridHeight(const GridLayout& g, float width, int count) {
    const int cols = GridColumns(g, width);
    // Rounds up: 9 children in 4 columns take (9 + 3) / 4 = 3 rows. With no children only the
    // padding remains.
    const int rows = (count + cols - 1) / cols;
    return 2.0f * g.padding.y + (rows > 0 ? rows * g.cellSize.y + (rows - 1) * g.spacing.y : 0.0f);
}

UIRect GridCell(const GridLayout& g, const UIRect& r, int index) {
    const int cols = GridColumns(g, r.z);
    const float blockW = cols * g.cellSize.x + (cols - 1) * g.spacing.x;
    // The block of full columns is centred, so a short last row still starts at the left.
    // Horizontal padding affects only the column count.
    const float left = r.x + (r.z - blockW) * 0.5f;
    const float top = r.y + r.w - g.padding.y;
    const int row = index / cols, col = index % cols;
    return {left + col * (g.cellSize.x + g.spacing.x),
            top - g.cellSize.y - row * (g.cellSize.y + g.spacing.y), g.cellSize.x, g.cellSize.y};
}

UIRect Place(const Object& o, const UIRect& parent) {
    const RectTransform* rt = o.GetComponent<RectTransform>();
    if (!rt) return parent;
    if (rt->stretch)
        return {parent.x + rt->margin, parent.y + rt->margin, std::max(0.0f, parent.z - 2 * rt->margin),
                std::max(0.0f, parent.w - 2 * rt->margin)};
    // The anchor is a fraction of the parent, the pivot a fraction of the object's own size.
    // Parent x 0 and width 1920, anchor 0.5, position 0, size 200, pivot 0.5: 960 - 100 = 860.
    const Vec2 a{parent.x + rt->anchor.x * parent.z + rt->position.x,
                 parent.y + rt->anchor.y * parent.w + rt->position.y};
    return {a.x - rt->pivot.x * rt->size.x, a.y - rt->pivot.y * rt->size.y, rt->size.x, rt->size.y};
}

void Visit(Object& o, const UIRect& rect, const std::optional<UIRect>& clip, ScrollView* scroller,
           Layout& out) {
    // A scroll view's own node carries the clip and scroller from outside it; its own apply from
    // its children down.
    out.nodes.push_back(Node{&o, rect, clip, scroller});
    if (o.GetComponent<Dialog>()) out.topDialog = &o;
    const GridLayout* grid = o.GetComponent<GridLayout>();
    ScrollView* view = o.GetComponent<ScrollView>();
    std::optional<UIRect> childClip = clip;
    if (view) {
        childClip = clip ? Intersect(*clip, rect) : rect;
        view->viewportHeight_ = rect.w;
        const Object* content = view->content.get();
        const GridLayout* cg = content ? content->GetComponent<GridLayout>() : nullptr;
        // Without a grid as content the pitch is 0, and ScrollView::StepBy then moves by plain
        // pixels.
        view->rowPitch_ = cg ? cg->cellSize.y + cg->spacing.y : 0.0f;
    }
    int index = 0;
    // Copy: nothing changes the tree during layout, but the vector is not ours.
    const std::vector<Object*> kids = o.children();
    for (Object* c : kids) {
        // The same test as in ActiveChildCount, so grid indices have no holes and match the fitted
        // height.
        if (!c->activeSelf() || !c->alive() || c->destroyPending()) continue;
        UIRect r = grid ? GridCell(*grid, rect, index) : Place(*c, rect);
        ++index;
        if (const GridLayout* cg = c->GetComponent<GridLayout>(); cg && cg->fitHeight) {
            const float h = GridHeight(*cg, r.z, ActiveChildCount(*c));
            // Growth goes downwards with the top edge fixed: y 100, height 200 fitted to 500 gives
            // y -200, top still 300. This must precede the scroll range, which is taken from the
            // fitted height.
            r.y = r.y + r.w - h;
            r.w = h;
        }
        if (view && view->content.get() == c) {
            view->maxScroll_ = std::max(0.0f, r.w - rect.w);
            const std::string key = out.scene + "/" + o.path();
            if (!view->restored_ && out.kept && ActiveChildCount(*c) > 0) {
                // Back on a screen seen before: where the player left it (once the content is
                // filled, so that the place is not clamped away).
                view->restored_ = true;
                if (auto it = out.kept->find(key); it != out.kept->end()) view->scroll = it->second;
            }
            view->scroll = std::clamp(view->scroll, 0.0f, view->maxScroll_);
            // Saved only once restored, so a list still empty, whose scroll is clamped to 0,
            // cannot overwrite the kept position.
            if (out.kept && view->restored_) (*out.kept)[key] = view->scroll;
            // With y up, scrolling down lifts the content; its children follow because they are
            // placed in the shifted rectangle.
            r.y += view->scroll;
        }
        Visit(*c, r, childClip, view ? view : scroller, out);
    }
}

} // namespace

std::optional<Scrollbar> ScrollbarOf(const Node& n, const ScrollView& v) {
    if (!v.scrollbar || v.maxScroll() <= 0.0f || n.rect.w <= 0.0f) return std::nullopt;
    constexpr float kWidth = 16.0f, kInset = 8.0f, kGrab = 14.0f;
    Scrollbar b;
    b.track = {n.rect.x + n.rect.z - kWidth - kInset, n.rect.y + kInset, kWidth, n.rect.w - 2 * kInset};
    const float total = n.rect.w + v.maxScroll();
    // Viewport 600 with 1200 to scroll: track 584, thumb 584 * 600 / 1800, about 195. Long content
    // stops at 48, unless the track itself is shorter.
    const float thumbH = std::min(b.track.w, std::max(48.0f, b.track.w * n.rect.w / total));
    const float down = std::clamp(v.scroll / v.maxScroll(), 0.0f, 1.0f);
    b.thumb = {b.track.x, b.track.y + (b.track.w - thumbH) * (1.0f - down), kWidth, thumbH};
    b.grab = {b.track.x - kGrab, b.track.y, kWidth + kGrab + kInset, b.track.w};
    return b;
}

// Inverse of the thumb placement in ScrollbarOf. A thumb filling its track has no travel, and
// returning 0 avoids the division.
float Scrollbar::ScrollFor(float top, float maxScroll) const {
    const float travel = track.w - thumb.w;
    if (travel <= 0.0f) return 0.0f;
    // The thumb at the track's top is the content's top; lower down is further into it.
    const float down = 1.0f - (top - thumb.w - track.y) / travel;
    return std::clamp(down, 0.0f, 1.0f) * maxScroll;
}

Layout BuildHiddenDialogs(World& world, glm::vec2 screen) {
    // Run for its scale, frame and scene; the shown nodes are then dropped. No kept map is passed,
    // so hidden views neither restore nor store positions.
    Layout L = BuildLayout(world, screen);
    L.nodes.clear();
    L.topDialog = nullptr;
    for (Object* o : world.AllObjects()) {
        if (o->destroyPending() || o->activeSelf() || !o->GetComponent<Canvas>() ||
            !o->GetComponent<Dialog>())
            continue;
        if (HasCanvasAncestor(*o) || (o->parent() && !o->parent()->activeInHierarchy())) continue;
        Visit(*o, L.frame, std::nullopt, nullptr, L);
    }
    return L;
}

Layout BuildLayout(World& world, glm::vec2 screen, KeptScroll* kept) {
    Layout L;
    L.kept = kept;
    L.scene = world.activeSceneName();
    // A zero-sized screen would make the scale 0, which is divided by below.
    screen = glm::max(screen, glm::vec2(1.0f));
    L.scale = std::min(screen.x / kUIReferenceWidth, screen.y / kUIReferenceHeight);
    // Every canvas is anchored to the letterboxed 16:9 view (Camera::ViewRect), where the level is
    // drawn too: on a
    // window of another shape the caption and buttons stay beside the bow and the shot counter
    // instead of moving out over the bars.
    const Vec2 full{screen.x / L.scale, screen.y / L.scale};
    // A 2400 x 1080 screen has scale 1 and a frame starting at x = (2400 - 1920) / 2 = 240.
    L.frame = {(full.x - kUIReferenceWidth) * 0.5f, 0.0f, kUIReferenceWidth, kUIReferenceHeight};
    std::vector<std::pair<Canvas*, Object*>> roots;
    for (Object* o : world.AllObjects()) {
        if (o->destroyPending() || !o->activeInHierarchy()) continue;
        Canvas* c = o->GetComponent<Canvas>();
        // A nested canvas is reached through its ancestor's Visit; as a root too it would be laid
        // out twice. Its own sortingOrder is therefore not used.
        if (c && !HasCanvasAncestor(*o)) roots.emplace_back(c, o);
    }
    // Stable, so canvases of equal order keep the world's object order. The last dialog visited
    // becomes topDialog, so this order also decides which dialog gets the presses.
    std::stable_sort(roots.begin(), roots.end(),
                     [](auto& a, auto& b) { return a.first->sortingOrder < b.first->sortingOrder; });
    for (auto& [c, o] : roots)
        Visit(*o, L.frame, std::nullopt, nullptr, L);
    return L;
}

glm::vec2 WorldScreen(World& w) {
    return {static_cast<float>(w.options().screenWidth), static_cast<float>(w.options().screenHeight)};
}

} // namespace rs::uilayout
