#pragma once
// Every piece a level can be made of, as the editor offers it: what the palette's button shows,
// the template a placed piece starts from, the box a press picks it by and the handles it has.
// The level file stays the truth: a piece is an object of the level's JSON, known by its template.
#include "engine/core/Math.h"
#include "engine/core/Registry.h"

#include <optional>
#include <string>
#include <vector>

namespace rs::editor {

enum class PieceKind {
    Ground,
    Ledge,
    Boy,
    Rope,
    Saw,
    Spikes,
    Spring,
    Board,
    EndPoint,
    Carrier,
    Gunman,
    Bear,
    Stick,
    Goal,
    Bow,
    Decoration,
    /// A point a walker, a board or a carrier goes to and fro between (a plain object the piece
    /// refers to); moved with its handle, removed with its piece.
    Waypoint,
    /// What the level needs but nobody places: the one StickManager that slides every stick.
    Helper,
    /// An object of a copied level the palette does not know: kept as it is, moved like a piece.
    Other
};

/// How a piece's handle changes its size.
enum class Resize {
    None,
    /// The width of its picture and of its solid box together (ledges, roofs).
    Width,
    /// Its scale along x (a row of spikes).
    ScaleX
};

struct PaletteEntry {
    /// Short name used in code and tests; the palette's button is named "Palette_<key>".
    std::string key;
    /// What the button says.
    std::string label;
    /// The picture on the button ("art/boy_idle").
    std::string icon;
    /// The template a placed piece starts from ("templates/boy"); empty for a waypoint.
    std::string templatePath;
    PieceKind kind = PieceKind::Other;
    /// The name a new piece gets (then "Name2", "Name3" ... while taken).
    std::string name;
    /// The box a press picks the piece by, in its own units: centre offset from its origin and
    /// size, before its scale and turn.
    Vec2 pickOffset{0, 0};
    Vec2 pickSize{1, 1};
    Resize resize = Resize::None;
    /// A turn handle (sticks slide along their own x axis, so turning one sets its way).
    bool rotatable = false;
    /// Walks or moves between two waypoints the piece refers to.
    bool hasPath = false;
    /// Where its waypoints go when it is placed, from its position.
    Vec2 pathFrom{-1.5f, 0.0f};
    Vec2 pathTo{1.5f, 0.0f};
};

/// Every piece, in the palette's order.
const std::vector<PaletteEntry>& Palette();
const PaletteEntry* FindEntry(const std::string& key);
/// The entry whose template an object of a level starts from; null for objects without one.
const PaletteEntry* EntryForObject(const Json& object);
PieceKind KindOf(const Json& object);

/// Rope geometry shared with the rope's own rules: links are 0.3077 apart, and the hanging body's
/// origin sits `RopeDistance + 0.15385 - 0.3` below the hook on a straight rope.
inline constexpr float kLinkSpacing = 0.3077f;
inline constexpr float kHangBelowRopeDistance = 0.15385f - 0.3f;
/// Links of a rope whose hook is `length` world units from the origin of what hangs on it.
int LinksForLength(float length);
/// The RopeDistance that keeps `links` links straight.
double RopeDistanceFor(int links);

} // namespace rs::editor
