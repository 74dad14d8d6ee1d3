#pragma once
// The level as the game draws it, inside the editor: the level's own pieces made from their
// templates, over the backdrop of its includes (the in-level buttons and the camera aside). The
// world is paused while editing, so nothing falls or walks; a rope still builds its links.
#include "editor/LevelDocument.h"
#include "engine/core/Ref.h"

#include <string>
#include <vector>

namespace rs {
class World;
class Object;
} // namespace rs

namespace rs::editor {

class EditorPreview {
  public:
    /// Makes the picture of `doc` afresh (the old one goes at the end of the frame). A level the
    /// content reader refuses is shown as nothing and says why.
    void Build(World& world, const LevelDocument& doc);
    /// Moves, turns and stretches the pictures of the pieces to what `doc` has, without making
    /// them again: what a drag shows while it lasts.
    void Follow(const LevelDocument& doc);
    void Clear();
    /// The picture of piece `i`, or null.
    Object* PieceObject(int i) const;
    /// Why the last build made nothing ("" when it did).
    const std::string& error() const { return error_; }
    /// The backdrop objects of the includes, read once per set of includes.
    const Json& backdrop() const { return backdrop_; }

  private:
    Ref<Object> root_;
    std::vector<Ref<Object>> pieces_;
    Json includes_;
    Json backdrop_ = Json::array();
    std::string error_;
};

/// The level as a scene to play: its JSON with one more canvas holding the way back to the editor.
Json TestPlayScene(const Json& level);

} // namespace rs::editor
