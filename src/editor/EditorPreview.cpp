/*
 * Shows a level inside the editor by packing its objects and the kept backdrop into one template
 * and instantiating it under a single root. Build does the full work and fills pieces_, which runs
 * index for index with the document's objects; Follow then copies position, width and turn onto
 * those pictures without making them again. Pieces added or removed therefore need a new Build
 * before Follow and PieceObject match the document. TestPlayScene is separate: it turns a level's
 * JSON into a scene with a way back to the editor.
 */
#include "editor/EditorPreview.h"

#include "engine/core/Content.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/World.h"
#include "engine/draw/Sprite.h"

namespace rs::editor {

namespace {

constexpr const char* kPreviewTemplate = "templates/editor/preview";

/// The include objects the editor shows: the backdrop, not the camera (the editor has its own,
/// which sees the level with room around it) nor the first-time hints.
bool ShownInEditor(const Json& o) {
    if (!o.is_object()) return false;
    if (o.value("template", std::string()) == "templates/fx/hints") return false;
    if (o.contains("components") && o["components"].is_array())
        for (const Json& c : o["components"])
            if (c.is_object() && c.value("type", "") == "Camera") return false;
    return true;
}

} // namespace

void EditorPreview::Build(World& world, const LevelDocument& doc) {
    Clear();
    error_.clear();
    const Json includes = doc.json().value("include", Json::array());
    // The include files are read again only when the list differs from that of the last build, so
    // a build after an ordinary edit reuses backdrop_.
    if (includes != includes_) {
        includes_ = includes;
        backdrop_ = Json::array();
        for (const Json& inc : includes) {
            // The level's own buttons belong to play; the editor has its own around the level.
            if (!inc.is_string() || inc.get<std::string>() == "templates/level/ui") continue;
            const std::string path = inc.get<std::string>();
            if (!ContentPathProblem(path).empty()) continue;
            // Each include has its own try: one that cannot be read is logged and the others still
            // make up the backdrop.
            try {
                const auto dir = world.scenes().contentDir();
                const Json file = ReadContentJson(dir, dir / (path + ".json"), "content/" + path + ".json");
                for (const Json& o : file.value("objects", Json::array()))
                    if (ShownInEditor(o)) backdrop_.push_back(o);
            } catch (const ContentError& e) {
                Log::Error(std::string("editor: ") + e.what());
            }
        }
    }
    Json root = {{"name", "EditorLevel"}, {"children", backdrop_}};
    for (const Json& o : doc.json()["objects"])
        root["children"].push_back(o);
    try {
        world.scenes().AddTemplate(kPreviewTemplate, root);
        const Template t = world.scenes().GetTemplate(kPreviewTemplate);
        Object* made = world.Instantiate(t, std::nullopt, std::nullopt, nullptr);
        if (!made) {
            error_ = "the level cannot be made (see the log)";
            return;
        }
        root_ = Ref<Object>(made);
    } catch (const ContentError& e) {
        error_ = e.what();
        return;
    }
    const auto& children = root_->children();
    // The backdrop's objects come first among the children, as put into the template above: with 5
    // of them, child 5 is piece 0 and child 7 is piece 2.
    const std::size_t first = backdrop_.size();
    for (std::size_t i = first; i < children.size(); ++i)
        pieces_.emplace_back(children[i]);
}

void EditorPreview::Follow(const LevelDocument& doc) {
    // Both limits matter, since the document may have gained or lost pieces since the pictures
    // were made.
    for (int i = 0; i < doc.Count() && i < static_cast<int>(pieces_.size()); ++i) {
        Object* o = pieces_[static_cast<std::size_t>(i)].get();
        if (!o) continue;
        const Vec2 p = doc.Position(i);
        const Vec3 now = o->localPosition();
        // The document gives only x and y, so the picture keeps its own depth.
        if (now.x != p.x || now.y != p.y) o->SetLocalPosition(Vec3(p, now.z));
        if (const PaletteEntry* e = EntryForObject(doc.Object(i)); e && e->resize != Resize::None) {
            // A width being dragged: the picture stretches; its collider waits for the release.
            if (e->resize == Resize::Width) {
                if (auto* sprite = o->GetComponent<SpriteRenderer>()) sprite->size.x = doc.Width(i);
            } else {
                const Vec3 sc = o->localScale();
                // A piece 2 units wide at scale 1 that is dragged to 3 gets an x scale of 1.5; y
                // and z stay.
                const float x = doc.Width(i) / e->pickSize.x;
                if (sc.x != x) o->SetLocalScale({x, sc.y, sc.z});
            }
        }
        const float deg = doc.Rotation(i);
        if (std::abs(o->localEulerAngles().z - deg) > 0.01f) {
            Vec3 e = o->localEulerAngles();
            e.z = deg;
            o->SetLocalEulerAngles(e);
        }
    }
}

void EditorPreview::Clear() {
    // The world comes from the root object itself, so Clear needs none passed in and destroys
    // nothing when there is no picture.
    if (Object* o = root_.get()) o->world().Destroy(o);
    root_ = {};
    pieces_.clear();
}

Object* EditorPreview::PieceObject(int i) const {
    if (i < 0 || i >= static_cast<int>(pieces_.size())) return nullptr;
    return pieces_[static_cast<std::size_t>(i)].get();
}

Json TestPlayScene(const Json& level) {
    Json scene = level;
    if (!scene.contains("objects") || !scene["objects"].is_array()) scene["objects"] = Json::array();
    const Json label = {{"name", "Label"},
                        {"components",
                         {{{"type", "RectTransform"}, {"stretch", true}},
                          {{"type", "Text"}, {"text", "Edit"}, {"fontSize", 44}}}}};
    const Json button = {{"name", "BackToEditor"},
                         {"components",
                          {{{"type", "RectTransform"},
                            {"anchor", {0.5, 0.0}},
                            {"pivot", {0.5, 0.0}},
                            {"size", {240, 100}},
                            {"position", {0, 24}}},
                           {{"type", "Image"}, {"sprite", "art/button_wide"}},
                           {{"type", "Button"}, {"onClick", {"EditorTestPlay.BackToEditor"}}}}},
                         {"children", {label}}};
    // Added after the level's own objects, because EditorTestPlay's Start looks for the dialogs
    // they make and must run after them.
    scene["objects"].push_back(
        {{"name", "EditorTestPlay"},
         {"components", {{{"type", "Canvas"}, {"sortingOrder", 30}}, {{"type", "EditorTestPlay"}}}},
         {"children", {button}}});
    return scene;
}

} // namespace rs::editor
