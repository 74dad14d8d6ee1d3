// UI widgets: their field tables, their own steps, and what a button's click does. The layout is
// UILayout.cpp, presses, keys and focus UIInput.cpp, drawing UIDraw.cpp.
//
// [SECTION] widgets and their fields
// [SECTION] button actions
#include "engine/draw/UI.h"

#include "engine/audio/Audio.h"
#include "engine/core/Content.h"
#include "engine/core/InputFrame.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Trace.h"
#include "engine/core/World.h"
#include "engine/draw/Sprite.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <utility>

namespace rs {

// ---------------------------------------------------------------------------------------------
// [SECTION] widgets and their fields

std::span<const char* const> EnumNames(TextAlign) {
    static constexpr std::array<const char*, 3> names = {"Left", "Center", "Right"};
    return names;
}

void Canvas::Describe(TypeBuilder<Canvas>& t) {
    t.field("sortingOrder", &Canvas::sortingOrder);
}
RS_REGISTER_COMPONENT(Canvas)

void Canvas::OnCreate() {
    ui::Install(world());
}

void RectTransform::Describe(TypeBuilder<RectTransform>& t) {
    t.field("anchor", &RectTransform::anchor)
        .field("pivot", &RectTransform::pivot)
        .field("size", &RectTransform::size)
        .field("position", &RectTransform::position)
        .field("stretch", &RectTransform::stretch)
        .field("margin", &RectTransform::margin);
}
RS_REGISTER_COMPONENT(RectTransform)

void UIImage::Describe(TypeBuilder<UIImage>& t) {
    t.field("sprite", &UIImage::sprite, AssetKind::Picture)
        .field("color", &UIImage::color)
        .field("alpha", &UIImage::alpha)
        .field("preserveAspect", &UIImage::preserveAspect)
        .field("raycastTarget", &UIImage::raycastTarget);
}
// Scene files call it "Image"; the C++ name keeps clear of the renderer's pixel images.
namespace {
[[maybe_unused]] const bool kImageRegistered = RegisterComponent<UIImage>("Image");
}

void Text::Describe(TypeBuilder<Text>& t) {
    t.field("text", &Text::text)
        .field("fontSize", &Text::fontSize, FieldRange{1, 1000})
        .field("color", &Text::color)
        .field("alpha", &Text::alpha)
        .field("alignment", &Text::alignment);
}
RS_REGISTER_COMPONENT(Text)

namespace {
/// An action no behaviour declares would do nothing when clicked: such a name is a mistake.
std::string UnknownAction(const std::vector<std::string>& actions, std::string& where) {
    for (std::size_t i = 0; i < actions.size(); ++i) {
        const std::string& a = actions[i];
        const auto dot = a.find('.');
        if (dot == std::string::npos || !ComponentRegistry::FindAction(a.substr(0, dot), a.substr(dot + 1))) {
            where += "[" + std::to_string(i) + "]";
            return "unknown action \"" + a + "\": no behaviour declares it";
        }
    }
    return {};
}
} // namespace

void Button::Describe(TypeBuilder<Button>& t) {
    t.field("onClick", &Button::onClick, &UnknownAction)
        .field("interactable", &Button::interactable)
        .field("escape", &Button::escape)
        .field("primary", &Button::primary);
}
RS_REGISTER_COMPONENT(Button)

void Slider::Describe(TypeBuilder<Slider>& t) {
    t.field("value", &Slider::value)
        .field("interactable", &Slider::interactable)
        .field("backgroundSprite", &Slider::backgroundSprite, AssetKind::Picture)
        .field("fillSprite", &Slider::fillSprite, AssetKind::Picture);
}
RS_REGISTER_COMPONENT(Slider)

void GridLayout::Describe(TypeBuilder<GridLayout>& t) {
    t.field("cellSize", &GridLayout::cellSize)
        .field("spacing", &GridLayout::spacing)
        .field("columns", &GridLayout::columns)
        .field("padding", &GridLayout::padding)
        .field("fitHeight", &GridLayout::fitHeight);
}
RS_REGISTER_COMPONENT(GridLayout)

void ScrollView::Describe(TypeBuilder<ScrollView>& t) {
    t.field("content", &ScrollView::content)
        .field("wheelStep", &ScrollView::wheelStep)
        .field("keyStep", &ScrollView::keyStep)
        .field("scroll", &ScrollView::scroll)
        .field("scrollbar", &ScrollView::scrollbar);
}
RS_REGISTER_COMPONENT(ScrollView)

void ScrollView::ScrollBy(float pixels) {
    scroll = std::clamp(scroll + pixels, 0.0f, maxScroll_);
}

void ScrollView::StepBy(float steps, float stepPixels) {
    if (rowPitch_ <= 0.0f) {
        ScrollBy(steps * stepPixels);
        return;
    }
    // From a row's edge to the next one, so that no row is left half in view by the step; a
    // drag may have left the view between two edges, and the first step lands on one.
    const float row = scroll / rowPitch_;
    const float from = steps > 0.0f ? std::floor(row + 0.01f) : std::ceil(row - 0.01f);
    scroll = std::clamp((from + steps) * rowPitch_, 0.0f, maxScroll_);
}

void Dialog::Describe(TypeBuilder<Dialog>& t) {
    t.field("dim", &Dialog::dim)
        .field("modal", &Dialog::modal)
        .field("appearSeconds", &Dialog::appearSeconds);
}

void Dialog::OnEnable() {
    announce_ = true;
    shownAt_ = world().uiTime();
}

float Dialog::AppearProgress() const {
    if (appearSeconds <= 0.0f) return 1.0f;
    return std::clamp((world().uiTime() - shownAt_) / appearSeconds, 0.0f, 1.0f);
}
RS_REGISTER_COMPONENT(Dialog)

void Dialog::Announce() {
    // Shown and hidden again within one frame (created hidden) is never announced: OnDisable
    // clears the flag before the next per-frame step.
    if (!announce_) return;
    announce_ = false;
    announced_ = true;
    // Whatever the player was pulling or aiming when it came up ends here, unreleased; the
    // keyboard's ring comes to the dialog.
    world().CancelPresses();
    ui::DialogOpened(world(), object());
    trace::Emit("dialog_shown", {{"name", object().name}});
}

void Dialog::OnDisable() {
    announce_ = false;
    if (std::exchange(announced_, false)) ui::DialogClosed(world());
}

// ---------------------------------------------------------------------------------------------
// [SECTION] button actions

namespace {

Component* FindActionTarget(const Object& from, const ComponentType& type) {
    for (const Object* o = &from; o; o = o->parent())
        for (auto& c : o->components())
            if (type.isInstance(c.get())) return c.get();
    Component* inactive = nullptr;
    for (Object* o : from.world().AllObjects()) {
        if (o->destroyPending()) continue;
        for (auto& c : o->components())
            if (type.isInstance(c.get())) {
                if (o->activeInHierarchy()) return c.get();
                if (!inactive) inactive = c.get();
            }
    }
    return inactive;
}

void RunAction(const Object& button, const std::string& spec) {
    const auto dot = spec.rfind('.');
    const std::string typeName = dot == std::string::npos ? spec : spec.substr(0, dot);
    const std::string action = dot == std::string::npos ? std::string() : spec.substr(dot + 1);
    const ComponentType* type = ComponentRegistry::Get().Find(typeName);
    const auto* fn = ComponentRegistry::FindAction(typeName, action);
    if (!type || !fn) {
        Log::Error("ui: " + button.path() + ": unknown button action \"" + spec + "\"");
        return;
    }
    Component* target = FindActionTarget(button, *type);
    if (!target) {
        Log::Error("ui: " + button.path() + ": no " + typeName + " in the scene for \"" + spec + "\"");
        return;
    }
    (*fn)(*target);
}

} // namespace

void Button::Click() {
    if (!interactable || !alive()) return;
    PlaySoundEffect("audio/click.ogg");
    trace::Emit("ui_click", {{"name", object().name}});
    // Copies: a handler may load a scene (outside a frame that destroys this button at once) or
    // add listeners.
    const std::vector<std::string> names = onClick;
    const auto listeners = listeners_;
    const auto life = lifetime();
    Object& self = object();
    for (auto& n : names) {
        if (!life->alive) return;
        RunAction(self, n);
    }
    for (auto& l : listeners) {
        if (!life->alive) return;
        l();
    }
}

} // namespace rs
