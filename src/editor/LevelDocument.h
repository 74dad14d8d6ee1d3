#pragma once
// The level being edited: a level's JSON in the format of content/levels/ (docs/content-format.md)
// and the operations the editor makes on it. Pieces are the objects of "objects", known by their
// index there. After every operation the level is put in order the way the game needs it: a rope's
// links follow its length and what hangs on one rope hangs straight under its hook, a walker stands
// on the surface under him and knows which it is, a board rides at the height of the ledge it
// brings him to, a carrier holds the ropes hooked at it, and sticks have their StickManager. So a
// level the editor writes plays as it looks. The same level always serialises to the same bytes.
#include "editor/Palette.h"
#include "engine/core/Math.h"
#include "engine/core/Registry.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace rs::editor {

/// A piece's box in world units: centre, half size along its own axes, and its turn.
struct PieceBox {
    Vec2 centre{0, 0};
    Vec2 half{0.5f, 0.5f};
    float degrees = 0.0f;
    bool Contains(Vec2 p) const;
};

class LevelDocument {
  public:
    /// An empty level: the includes every level has and no pieces.
    LevelDocument();
    explicit LevelDocument(Json level);
    static Json EmptyLevel();
    /// A copy of a level to edit: its pieces and its look; the generator's own notes (its plan,
    /// its chapter opener mark) are left behind, and the comment says where it came from.
    static Json CopyOf(const Json& level, const std::string& from);

    const Json& json() const { return level_; }
    /// The canonical file: one piece a line, keys in a fixed order, ends with a newline.
    std::string Serialize() const { return Canonical(level_); }
    static std::string Canonical(const Json& level);

    int Count() const { return static_cast<int>(objects().size()); }
    const Json& Object(int i) const { return objects().at(static_cast<std::size_t>(i)); }
    PieceKind Kind(int i) const { return KindOf(Object(i)); }
    Vec2 Position(int i) const;
    float Rotation(int i) const;
    /// The width the resize handle sets (a ledge's, or a row of spikes' at its scale).
    float Width(int i) const;
    PieceBox Box(int i) const;
    /// Pieces a player places and picks: neither waypoints nor helpers.
    bool Selectable(int i) const;
    /// The id of a piece ("@id" targets), empty when it has none.
    std::string Id(int i) const;
    std::optional<int> FindId(const std::string& id) const;
    /// What a rope holds, and the ropes holding a piece.
    std::optional<int> RopeTarget(int rope) const;
    std::vector<int> RopesOn(int piece) const;
    /// What the rope holds is nearly under its hook (and so is hung straight under it when it is
    /// the only rope on it).
    bool HangsStraight(int rope) const;
    /// The waypoints a walker, board or carrier goes between (Position1, Position2).
    std::vector<int> Waypoints(int piece) const;
    /// The piece whose path a waypoint belongs to.
    std::optional<int> OwnerOfWaypoint(int waypoint) const;

    /// The piece whose box holds `p` (the smallest one where boxes overlap), waypoints included
    /// (but a waypoint on its own piece gives way to it); nullopt on nothing at all.
    std::optional<int> PieceAt(Vec2 p) const;
    /// Selectable pieces whose position lies in the rectangle between two corners.
    std::vector<int> PiecesIn(Vec2 a, Vec2 b) const;

    // ---- operations; each returns what it made or whether it changed anything ----
    /// Places a piece of the palette with its origin at `at` (and, for pieces with a path, its
    /// waypoints; for a saw the rope it hangs from). Returns the new piece's index.
    std::optional<int> Add(const std::string& paletteKey, Vec2 at);
    /// A rope hooked at `hook`; with a target, that piece hangs on it.
    int AddRope(Vec2 hook, std::optional<int> target);
    /// Moves pieces (with their waypoints; a piece hanging on one rope takes the rope's hook
    /// sideways with it).
    bool Move(const std::vector<int>& pieces, Vec2 delta);
    bool SetPosition(int i, Vec2 p);
    bool SetRotation(int i, float degrees);
    bool SetWidth(int i, float width);
    /// Copies of the pieces (a rope's target copied with it when both are chosen) `offset` away;
    /// returns the copies' indices.
    std::vector<int> Duplicate(const std::vector<int>& pieces, Vec2 offset);
    /// Removes the pieces with their waypoints; references to them are cleared.
    bool Delete(const std::vector<int>& pieces);
    /// Sets one field of a piece's component (added when missing).
    bool SetField(int i, const std::string& component, const std::string& field, const Json& value);
    bool SetMeta(const std::string& key, const Json& value);

    /// Puts the level in order (see the top of this file); the operations call it.
    void Normalize();

  private:
    const Json& objects() const;
    Json& objects();
    Json& Components(int i);
    Json* Component(int i, const std::string& type);
    const Json* Component(int i, const std::string& type) const;
    std::string FreeName(const std::string& base) const;
    std::string FreeId(const std::string& base) const;
    int Append(Json object);
    void SetPos(Json& object, Vec2 p);
    void NormalizeRopes();
    void NormalizeWalkers();
    void NormalizeBoards();
    void NormalizeCarriers();
    void NormalizeSticks();
    /// The top of the highest surface (ground or ledge) under `p`, and its name for a walker.
    std::pair<float, std::string> SurfaceUnder(Vec2 p) const;

    /// The ids' places changed (a piece came or went, an id was given): FindId looks again.
    void idsChanged() { idIndexValid_ = false; }

    Json level_;
    mutable std::unordered_map<std::string, int> idIndex_;
    mutable bool idIndexValid_ = false;
};

/// Rounds a coordinate to what a level file keeps (four decimals).
float Tidy(float v);

} // namespace rs::editor
