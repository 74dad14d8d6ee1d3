/*
 * Holds a level as JSON and answers and edits by piece, a piece being an index in "objects".
 * Pieces refer to each other by "@id" text, which RefId and FindId resolve through an index that
 * must be dropped with idsChanged whenever ids or indices change. Methods that edit pieces change
 * the JSON and then run Normalize, which derives again what follows from the positions: rope
 * links, walkers' heights, board tags, carriers' ropes and the stick helper. Deleting shifts later
 * indices, so callers must not keep old ones. Canonical writes the whole level in a fixed layout.
 */
#include "editor/LevelDocument.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

namespace rs::editor {

namespace {

constexpr float kWaypointBox = 0.35f;
/// How far above the surface a walker's origin stands (half his picture's height).
constexpr float kGunmanStands = 0.6f;
constexpr float kBearStands = 0.47f;
/// A carrier holds the ropes hooked this close to it.
constexpr float kCarrierReach = 0.6f;
constexpr int kCarrierRopes = 6;
/// What hangs on one rope this close to under its hook is put straight under it.
constexpr float kStraightBelow = 0.5f;
/// The heights of the three ledge levels (their centres), which a board brings him to.
constexpr float kLedgeHeights[] = {-2.25f, -0.75f, 0.75f};

/// Rounds as a decimal printout does, from the number's exact value: 5.07705 (a little under,
/// in binary) becomes 5.077, as the level generator writes it.
double RoundTo(double v, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    const double r = std::strtod(text, nullptr);
    // A tiny negative such as -0.00001 prints as -0.0000 and reads back as negative zero, which
    // this turns into plain 0 so that no "-0.0" gets into the level.
    return r == 0.0 ? 0.0 : r;
}

double Round4(double v) {
    return RoundTo(v, 4);
}

/// The component type whose waypoints a piece of this kind goes between.
const char* PathComponent(PieceKind k) {
    switch (k) {
    case PieceKind::Gunman:
        return "Enemy";
    case PieceKind::Bear:
        return "Bear";
    case PieceKind::Board:
        return "MovingBoard";
    case PieceKind::Carrier:
        return "MovingPlayer";
    default:
        return nullptr;
    }
}

// "@boy" gives "boy"; text without the sign, a lone "@" and anything that is not text give "",
// which FindId takes as no piece.
std::string RefId(const Json& v) {
    if (!v.is_string()) return {};
    const std::string s = v.get<std::string>();
    return s.size() > 1 && s[0] == '@' ? s.substr(1) : std::string{};
}

// Turns counter-clockwise for positive degrees: (1, 0) by 90 becomes (0, 1).
Vec2 Rotated(Vec2 v, float degrees) {
    const float r = glm::radians(degrees);
    const float c = std::cos(r), s = std::sin(r);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

// A single number scales both axes, a list such as [2, 1, 1] gives 2 by 1, and a missing or
// unreadable scale counts as 1 by 1.
Vec2 ScaleOf(const Json& o) {
    if (!o.contains("scale")) return {1, 1};
    const Json& s = o["scale"];
    if (s.is_number()) return {s.get<float>(), s.get<float>()};
    if (s.is_array() && s.size() >= 2 && s[0].is_number() && s[1].is_number())
        return {s[0].get<float>(), s[1].get<float>()};
    return {1, 1};
}

// ---- canonical writing ----

void WriteCompact(std::ostringstream& out, const Json& j, bool piece);

// Writes the keys in `first` that the object has, in that order, then the others in the object's
// own order, so an unknown key is kept and not lost. pieceChildren lets the "children" value, and
// no other, be written in piece order again.
void WriteKeyed(std::ostringstream& out, const Json& j, const std::vector<std::string>& first,
                bool pieceChildren) {
    out << '{';
    bool comma = false;
    auto one = [&](const std::string& k, const Json& v) {
        if (comma) out << ", ";
        comma = true;
        out << Json(k).dump() << ": ";
        WriteCompact(out, v, pieceChildren && (k == "children"));
    };
    for (const std::string& k : first)
        if (j.contains(k)) one(k, j[k]);
    for (auto it = j.begin(); it != j.end(); ++it)
        if (std::find(first.begin(), first.end(), it.key()) == first.end()) one(it.key(), it.value());
    out << '}';
}

const std::vector<std::string>& PieceKeys() {
    static const std::vector<std::string> keys = {"template", "name",       "id",       "tag",
                                                  "layer",    "active",     "position", "rotation",
                                                  "scale",    "components", "children", "comment"};
    return keys;
}

/// One value on one line, as the level files write it ({"a": 1, "b": [2, 3]}). Pieces (and
/// their children) keep the order a reader expects; components start with their type.
void WriteCompact(std::ostringstream& out, const Json& j, bool piece) {
    if (j.is_object()) {
        if (piece) {
            WriteKeyed(out, j, PieceKeys(), true);
        } else if (j.contains("type")) {
            WriteKeyed(out, j, {"type"}, false);
        } else {
            WriteKeyed(out, j, {}, false);
        }
    } else if (j.is_array()) {
        out << '[';
        for (std::size_t i = 0; i < j.size(); ++i) {
            if (i) out << ", ";
            WriteCompact(out, j[i], piece);
        }
        out << ']';
    } else {
        out << j.dump();
    }
}

} // namespace

float Tidy(float v) {
    return static_cast<float>(Round4(static_cast<double>(v)));
}

// The point is turned back around the centre so that the test can be made along the axes; the edge
// counts as inside. For a box of half size (2, 0.5) turned by 90, a point 1.5 above the centre
// becomes (1.5, 0) and is in.
bool PieceBox::Contains(Vec2 p) const {
    const Vec2 local = Rotated(p - centre, -degrees);
    return std::abs(local.x) <= half.x && std::abs(local.y) <= half.y;
}

LevelDocument::LevelDocument() : level_(EmptyLevel()) {}

// Whatever comes in, the document ends up an object with an "objects" list; the const objects()
// indexes that key without looking and depends on it.
LevelDocument::LevelDocument(Json level) : level_(std::move(level)) {
    if (!level_.is_object()) level_ = EmptyLevel();
    if (!level_.contains("objects") || !level_["objects"].is_array()) level_["objects"] = Json::array();
}

Json LevelDocument::EmptyLevel() {
    return Json{{"comment", "A new level"},
                {"meta", {{"arrows", 1}}},
                {"include", {"templates/level/base", "templates/level/ui"}},
                {"objects", Json::array()}};
}

Json LevelDocument::CopyOf(const Json& level, const std::string& from) {
    Json copy = level;
    copy["comment"] = "A copy of " + from;
    if (copy.contains("meta") && copy["meta"].is_object()) {
        for (const char* k : {"plan", "opener", "taps", "idea"})
            copy["meta"].erase(k);
    }
    return LevelDocument(copy).json();
}

// Known keys come first in a set order and the rest follow in the level's own order. Each object
// takes one line, so changing one piece changes one line of the text.
std::string LevelDocument::Canonical(const Json& level) {
    std::ostringstream out;
    out << "{\n";
    const std::vector<std::string> order = {"comment", "meta", "include", "solution", "objects"};
    std::vector<std::string> keys;
    for (const std::string& k : order)
        if (level.contains(k)) keys.push_back(k);
    for (auto it = level.begin(); it != level.end(); ++it)
        if (std::find(order.begin(), order.end(), it.key()) == order.end()) keys.push_back(it.key());
    for (std::size_t n = 0; n < keys.size(); ++n) {
        const std::string& k = keys[n];
        const Json& v = level[k];
        out << ' ' << Json(k).dump() << ": ";
        if (k == "objects" && v.is_array()) {
            if (v.empty()) {
                out << "[]";
            } else {
                out << "[\n";
                for (std::size_t i = 0; i < v.size(); ++i) {
                    out << "  ";
                    WriteCompact(out, v[i], true);
                    out << (i + 1 < v.size() ? ",\n" : "\n");
                }
                out << " ]";
            }
        } else {
            WriteCompact(out, v, false);
        }
        out << (n + 1 < keys.size() ? ",\n" : "\n");
    }
    out << "}\n";
    return out.str();
}

const Json& LevelDocument::objects() const {
    return level_["objects"];
}

Json& LevelDocument::objects() {
    return level_["objects"];
}

Vec2 LevelDocument::Position(int i) const {
    const Json& o = Object(i);
    if (o.contains("position") && o["position"].is_array() && o["position"].size() >= 2)
        return {o["position"][0].get<float>(), o["position"][1].get<float>()};
    // The ground's template puts it in its place; every other template starts at the origin.
    if (Kind(i) == PieceKind::Ground) return {0.0f, -4.5f};
    return {0, 0};
}

float LevelDocument::Rotation(int i) const {
    const Json& o = Object(i);
    if (!o.contains("rotation")) return 0.0f;
    const Json& r = o["rotation"];
    if (r.is_number()) return r.get<float>();
    if (r.is_array() && r.size() >= 3 && r[2].is_number()) return r[2].get<float>();
    return 0.0f;
}

const Json* LevelDocument::Component(int i, const std::string& type) const {
    const Json& o = Object(i);
    if (!o.contains("components") || !o["components"].is_array()) return nullptr;
    for (const Json& c : o["components"])
        if (c.is_object() && c.value("type", "") == type) return &c;
    return nullptr;
}

// Returns the first component of the type, or null. The pointer leads into level_, so adding a
// component or an object can leave it dangling; find it again after that.
Json* LevelDocument::Component(int i, const std::string& type) {
    Json& o = objects()[static_cast<std::size_t>(i)];
    if (!o.contains("components") || !o["components"].is_array()) return nullptr;
    for (Json& c : o["components"])
        if (c.is_object() && c.value("type", "") == type) return &c;
    return nullptr;
}

Json& LevelDocument::Components(int i) {
    Json& o = objects()[static_cast<std::size_t>(i)];
    if (!o.contains("components") || !o["components"].is_array()) o["components"] = Json::array();
    return o["components"];
}

// The width lives in one of two places: the sprite's size for pieces that resize by Width, or else
// the x scale times the palette's pick size, where 2 at scale 1.5 gives 3. A piece without a
// palette entry counts as 1.
float LevelDocument::Width(int i) const {
    const PaletteEntry* e = EntryForObject(Object(i));
    if (!e) return 1.0f;
    if (e->resize == Resize::Width) {
        if (const Json* s = Component(i, "SpriteRenderer"))
            if (s->contains("size") && (*s)["size"].is_array() && !(*s)["size"].empty())
                return (*s)["size"][0].get<float>();
        return e->pickSize.x;
    }
    return e->pickSize.x * ScaleOf(Object(i)).x;
}

PieceBox LevelDocument::Box(int i) const {
    const Json& o = Object(i);
    PieceBox b;
    b.degrees = Rotation(i);
    const Vec2 pos = Position(i);
    const PieceKind kind = Kind(i);
    if (kind == PieceKind::Waypoint) {
        b.centre = pos;
        b.half = Vec2(kWaypointBox * 0.5f);
        return b;
    }
    const PaletteEntry* e = EntryForObject(o);
    if (!e) {
        b.centre = pos;
        b.half = kind == PieceKind::Helper ? Vec2(0) : Vec2(0.25f);
        return b;
    }
    const Vec2 scale = ScaleOf(o);
    Vec2 size = e->pickSize;
    if (e->resize == Resize::Width) size.x = Width(i);
    // A mirrored piece has a negative scale; without abs its half size would be negative too and
    // Contains could never hold.
    size *= glm::abs(scale);
    b.half = size * 0.5f;
    // Here the sign of the scale is kept, so a mirrored piece's offset is mirrored, and then
    // turned with the piece.
    b.centre = pos + Rotated(e->pickOffset * scale, b.degrees);
    return b;
}

// Waypoints and helpers are not chosen on their own: Move, Duplicate and Delete take a piece's
// waypoints along, and NormalizeSticks looks after the helpers.
bool LevelDocument::Selectable(int i) const {
    const PieceKind k = Kind(i);
    return k != PieceKind::Waypoint && k != PieceKind::Helper;
}

std::string LevelDocument::Id(int i) const {
    const Json& o = Object(i);
    return o.contains("id") && o["id"].is_string() ? o["id"].get<std::string>() : std::string{};
}

std::optional<int> LevelDocument::FindId(const std::string& id) const {
    if (id.empty()) return std::nullopt;
    // Asked for many times an edit (every rope, every path); the ids change far more rarely.
    if (!idIndexValid_) {
        idIndex_.clear();
        // Going from the end lets the lowest index overwrite the others, so of two pieces with one
        // id the first in the list is found.
        for (int i = Count() - 1; i >= 0; --i)
            if (const std::string own = Id(i); !own.empty()) idIndex_[own] = i;
        idIndexValid_ = true;
    }
    const auto it = idIndex_.find(id);
    if (it == idIndex_.end()) return std::nullopt;
    return it->second;
}

// The "boy" field names whatever hangs on the rope, a saw as well. No field, a null left by Delete
// or an id that no object has all mean an empty rope.
std::optional<int> LevelDocument::RopeTarget(int rope) const {
    if (Kind(rope) != PieceKind::Rope) return std::nullopt;
    const Json* c = Component(rope, "Rope");
    if (!c || !c->contains("boy")) return std::nullopt;
    return FindId(RefId((*c)["boy"]));
}

std::vector<int> LevelDocument::RopesOn(int piece) const {
    std::vector<int> out;
    for (int r = 0; r < Count(); ++r)
        if (RopeTarget(r) == piece) out.push_back(r);
    return out;
}

std::vector<int> LevelDocument::Waypoints(int piece) const {
    std::vector<int> out;
    const char* type = PathComponent(Kind(piece));
    if (!type) return out;
    const Json* c = Component(piece, type);
    if (!c) return out;
    // Gives at most two indices, Position1 first; a reference to something that is not a waypoint
    // is passed over, so that moving or deleting the piece does not take it along.
    for (const char* f : {"Position1", "Position2"})
        if (c->contains(f))
            if (auto w = FindId(RefId((*c)[f])); w && Kind(*w) == PieceKind::Waypoint) out.push_back(*w);
    return out;
}

std::optional<int> LevelDocument::OwnerOfWaypoint(int waypoint) const {
    for (int i = 0; i < Count(); ++i) {
        const auto w = Waypoints(i);
        if (std::find(w.begin(), w.end(), waypoint) != w.end()) return i;
    }
    return std::nullopt;
}

// The smallest area under the point wins, so a small piece on a large one can still be picked;
// with equal areas the earlier piece stays.
std::optional<int> LevelDocument::PieceAt(Vec2 p) const {
    std::optional<int> best;
    float bestArea = 0.0f;
    auto consider = [&](int i, float area) {
        if (!best || area < bestArea) {
            best = i;
            bestArea = area;
        }
    };
    for (int i = 0; i < Count(); ++i) {
        const PieceKind k = Kind(i);
        if (k == PieceKind::Helper) continue;
        const PieceBox b = Box(i);
        if (b.Contains(p)) consider(i, 4.0f * b.half.x * b.half.y);
        if (k == PieceKind::Rope) {
            // The chain itself picks its rope too, down to the grip of what hangs on it.
            const Vec2 hook = Position(i);
            // A rope with nothing on it is picked along two units straight down from its hook.
            Vec2 end = hook - Vec2(0, 2.0f);
            if (auto t = RopeTarget(i)) end = Position(*t);
            const Vec2 d = end - hook;
            const float len2 = glm::dot(d, d);
            // s is how far along the chain the nearest point lies, held between 0 and 1 so it
            // stays between the ends; a chain of no length uses the hook and avoids dividing by
            // zero.
            const float s = len2 > 0 ? std::clamp(glm::dot(p - hook, d) / len2, 0.0f, 1.0f) : 0.0f;
            // The chain counts as a strip 0.3 wide, so one of length 2 has the area 0.61 against
            // the boxes.
            if (glm::length(p - (hook + d * s)) <= 0.15f) consider(i, 0.3f * std::sqrt(len2) + 0.01f);
        }
    }
    // A path's end lying on its own piece (where a walker starts) gives way to the piece: a
    // press there means the walker.
    if (best && Kind(*best) == PieceKind::Waypoint)
        if (auto owner = OwnerOfWaypoint(*best); owner && Box(*owner).Contains(p)) return owner;
    return best;
}

std::vector<int> LevelDocument::PiecesIn(Vec2 a, Vec2 b) const {
    const Vec2 lo = glm::min(a, b), hi = glm::max(a, b);
    std::vector<int> out;
    for (int i = 0; i < Count(); ++i) {
        if (!Selectable(i)) continue;
        const Vec2 c = Box(i).centre;
        if (c.x >= lo.x && c.x <= hi.x && c.y >= lo.y && c.y <= hi.y) out.push_back(i);
    }
    return out;
}

// With "Rope" and "Rope2" taken this gives "Rope3".
std::string LevelDocument::FreeName(const std::string& base) const {
    std::set<std::string> taken;
    for (const Json& o : objects())
        if (o.contains("name") && o["name"].is_string()) taken.insert(o["name"].get<std::string>());
    if (!taken.count(base)) return base;
    for (int n = 2;; ++n)
        if (!taken.count(base + std::to_string(n))) return base + std::to_string(n);
}

// The answer comes from the id index, so an id written into the level is seen here only after
// idsChanged.
std::string LevelDocument::FreeId(const std::string& base) const {
    if (!FindId(base)) return base;
    for (int n = 2;; ++n)
        if (!FindId(base + std::to_string(n))) return base + std::to_string(n);
}

// Rounds to four decimals and keeps a third number, the depth, when there was one.
void LevelDocument::SetPos(Json& object, Vec2 p) {
    Json pos = Json::array({Round4(p.x), Round4(p.y)});
    if (object.contains("position") && object["position"].is_array() && object["position"].size() >= 3)
        pos.push_back(object["position"][2]);
    object["position"] = pos;
}

int LevelDocument::Append(Json object) {
    objects().push_back(std::move(object));
    idsChanged();
    return Count() - 1;
}

std::optional<int> LevelDocument::Add(const std::string& paletteKey, Vec2 at) {
    const PaletteEntry* e = FindEntry(paletteKey);
    if (!e) return std::nullopt;
    if (e->kind == PieceKind::Rope) return AddRope(at, std::nullopt);
    Json o = {{"template", e->templatePath}, {"name", FreeName(e->name)}};
    if (e->kind != PieceKind::Ground) SetPos(o, at);
    // Ropes refer to a boy or a saw by id, and a path's ends take their ids from the piece:
    // "Board2" gives "Board2From" and "Board2To".
    const bool needsId = e->kind == PieceKind::Boy || e->kind == PieceKind::Saw || e->hasPath;
    if (needsId) o["id"] = FreeId(e->kind == PieceKind::Boy ? "boy" : e->name);
    if (e->hasPath) {
        const std::string id = o["id"].get<std::string>();
        const std::string from = FreeId(id + "From"), to = FreeId(id + "To");
        Json fromObj = {{"name", FreeName(from)}, {"id", from}};
        SetPos(fromObj, at + e->pathFrom);
        Append(fromObj);
        Json toObj = {{"name", FreeName(to)}, {"id", to}};
        SetPos(toObj, at + e->pathTo);
        Append(toObj);
        Json c = {{"type", PathComponent(e->kind)},
                  {"Position1", "@" + from},
                  {"Position2", "@" + to},
                  {"StartPosition", "@" + from}};
        switch (e->kind) {
        case PieceKind::Gunman:
            c["MovingSpeed"] = 0.6;
            // A first value; NormalizeWalkers puts in the surface he stands on, or leaves this
            // when it finds none below him.
            c["EnemyCurrentPosition"] = "Ground";
            break;
        case PieceKind::Bear:
            c["MovingSpeed"] = 0.5;
            c["BearCurrentPosition"] = "Ground";
            break;
        case PieceKind::Board:
            c["MovingSpeed"] = 2;
            break;
        default:
            c["MovingSpeed"] = 1;
            break;
        }
        o["components"] = Json::array({c});
    }
    const int index = Append(o);
    if (e->kind == PieceKind::Saw) {
        // A saw comes on its rope: eight links above it, as the levels hang them.
        // The hook goes on the grid's finest step, and the saw hangs from it.
        const double hook = RoundTo(std::round((at.y + RopeDistanceFor(8) + 0.15385 - 0.3) * 20.0) / 20.0, 2);
        // Working in twentieths put the hook on a step of 0.05, 3.47 becoming 3.45. AddRope's
        // Normalize then sets the saw straight under it, so its height can differ a little from
        // at.y.
        AddRope({at.x, static_cast<float>(hook)}, index);
    }
    Normalize();
    return index;
}

int LevelDocument::AddRope(Vec2 hook, std::optional<int> target) {
    const std::string id = FreeId("Rope");
    Json rope = {{"template", "templates/rope"}, {"name", FreeName("Rope")}, {"id", id}};
    SetPos(rope, hook);
    // Seven links are a start: NormalizeRopes works them out again for a rope that holds
    // something, while an empty rope keeps them.
    Json c = {{"type", "Rope"}, {"links", 7}, {"RopeDistance", Round4(RopeDistanceFor(7))}};
    if (target && *target >= 0 && *target < Count()) {
        const PieceKind k = Kind(*target);
        if (k == PieceKind::Boy || k == PieceKind::Saw) {
            std::string tid = Id(*target);
            if (tid.empty()) {
                tid = FreeId(k == PieceKind::Boy ? "boy" : "Saw");
                objects()[static_cast<std::size_t>(*target)]["id"] = tid;
                idsChanged();
            }
            c["boy"] = "@" + tid;
        }
    }
    rope["components"] = Json::array({c});
    const int index = Append(rope);
    Normalize();
    return index;
}

bool LevelDocument::Move(const std::vector<int>& pieces, Vec2 delta) {
    if (pieces.empty() || (delta.x == 0 && delta.y == 0)) return false;
    // A set, so a waypoint that is reached twice, or chosen along with its piece, is moved once.
    std::set<int> moving(pieces.begin(), pieces.end());
    for (int p : pieces) {
        for (int w : Waypoints(p))
            moving.insert(w);
        if (Kind(p) == PieceKind::Carrier)
            if (const Json* c = Component(p, "MovingPlayer"))
                for (int n = 1; n <= kCarrierRopes; ++n) {
                    const std::string f = "Rope" + std::to_string(n);
                    if (c->contains(f))
                        if (auto r = FindId(RefId((*c)[f]))) moving.insert(*r);
                }
    }
    // What hangs straight on one rope and its hook go sideways together, whichever is moved.
    std::set<int> along;
    // Collected apart from `moving`, which is being walked, and because these go by delta.x only.
    // Dragging a lone saw by (1, 0.5) moves its hook by (1, 0), and NormalizeRopes then fits the
    // chain to the new distance.
    for (int p : moving) {
        const auto ropes = RopesOn(p);
        if (ropes.size() == 1 && !moving.count(ropes[0]) && HangsStraight(ropes[0])) along.insert(ropes[0]);
        if (auto t = RopeTarget(p); t && !moving.count(*t) && RopesOn(*t).size() == 1 && HangsStraight(p))
            along.insert(*t);
    }
    for (int p : moving) {
        if (p < 0 || p >= Count()) continue;
        SetPos(objects()[static_cast<std::size_t>(p)], Position(p) + delta);
    }
    // How high it then hangs sets the rope's length.
    for (int r : along)
        SetPos(objects()[static_cast<std::size_t>(r)], Position(r) + Vec2(delta.x, 0));
    Normalize();
    return true;
}

// Compares positions as they are now, which is why Move asks before it shifts anything.
bool LevelDocument::HangsStraight(int rope) const {
    const auto t = RopeTarget(rope);
    return t && std::abs(Position(rope).x - Position(*t).x) <= kStraightBelow;
}

bool LevelDocument::SetPosition(int i, Vec2 p) {
    if (i < 0 || i >= Count()) return false;
    return Move({i}, p - Position(i));
}

bool LevelDocument::SetRotation(int i, float degrees) {
    if (i < 0 || i >= Count()) return false;
    // fmod keeps the sign, so -90 stays -90 and becomes 270 by the next line, while 450 becomes
    // 90.
    float d = std::fmod(degrees, 360.0f);
    if (d < 0) d += 360.0f;
    const double value = Round4(d);
    Json& o = objects()[static_cast<std::size_t>(i)];
    if (value == 0.0) {
        if (!o.contains("rotation")) return false;
        o.erase("rotation");
    } else {
        if (o.contains("rotation") && o["rotation"] == Json(value)) return false;
        o["rotation"] = value;
    }
    Normalize();
    return true;
}

bool LevelDocument::SetWidth(int i, float width) {
    if (i < 0 || i >= Count()) return false;
    const PaletteEntry* e = EntryForObject(Object(i));
    if (!e || e->resize == Resize::None) return false;
    width = std::clamp(width, 0.5f, 40.0f);
    if (e->resize == Resize::Width) {
        const double w = Round4(width);
        bool changed = false;
        // Sprite and collider get the same size so that what is seen and what is hit stay alike; a
        // component the object lacks is added with just its type and size.
        for (const char* type : {"SpriteRenderer", "BoxCollider2D"}) {
            Json* c = Component(i, type);
            if (!c) {
                Components(i).push_back(Json{{"type", type}});
                // Taken from the list after the push, as the push may have moved its elements.
                c = &Components(i).back();
            }
            const double h = c->contains("size") && (*c)["size"].is_array() && (*c)["size"].size() == 2
                                 ? (*c)["size"][1].get<double>()
                                 : static_cast<double>(e->pickSize.y);
            const Json size = Json::array({w, h});
            if ((*c).value("size", Json()) != size) changed = true;
            (*c)["size"] = size;
        }
        Normalize();
        return changed;
    }
    // A pick size of 2 and a width of 3 give the scale [1.5, 1, 1].
    const double sx = Round4(width / e->pickSize.x);
    Json& o = objects()[static_cast<std::size_t>(i)];
    const Json scale = Json::array({sx, 1, 1});
    if (o.value("scale", Json()) == scale) return false;
    o["scale"] = scale;
    Normalize();
    return true;
}

std::vector<int> LevelDocument::Duplicate(const std::vector<int>& pieces, Vec2 offset) {
    std::set<int> group;
    for (int p : pieces) {
        if (p < 0 || p >= Count() || !Selectable(p)) continue;
        group.insert(p);
        for (int w : Waypoints(p))
            group.insert(w);
    }
    // New ids first, so that the copies refer to each other and not to the originals.
    std::map<std::string, std::string> ids;
    std::set<std::string> reserved;
    // `reserved` holds ids given out in this call, which FindId cannot see until the copies are
    // appended. If they are free, "boy" becomes "boy2", and a copy of "boy2" becomes "boy22".
    auto freshId = [&](const std::string& base) {
        std::string id = base;
        for (int n = 2; FindId(id) || reserved.count(id); ++n)
            id = base + std::to_string(n);
        reserved.insert(id);
        return id;
    };
    std::vector<Json> copies;
    for (int p : group) {
        Json copy = Object(p);
        const std::string id = Id(p);
        if (!id.empty()) {
            ids[id] = freshId(id);
            copy["id"] = ids[id];
        }
        copies.push_back(copy);
    }
    std::vector<int> made;
    std::size_t n = 0;
    // A second pass, because a piece may refer to one later in the group and its new id has to be
    // known by then.
    for (int p : group) {
        Json copy = copies[n++];
        const std::string base = copy.value("name", std::string("Object"));
        copy["name"] = FreeName(base);
        SetPos(copy, Position(p) + offset);
        // References inside the group go to the copies and the others stay: a rope copied without
        // its boy holds the same boy.
        if (copy.contains("components") && copy["components"].is_array())
            for (Json& c : copy["components"])
                for (auto it = c.begin(); it != c.end(); ++it)
                    if (auto ref = RefId(it.value()); !ref.empty() && ids.count(ref))
                        it.value() = "@" + ids[ref];
        const int index = Append(copy);
        if (std::find(pieces.begin(), pieces.end(), p) != pieces.end()) made.push_back(index);
    }
    Normalize();
    return made;
}

bool LevelDocument::Delete(const std::vector<int>& pieces) {
    std::set<int> gone;
    for (int p : pieces) {
        if (p < 0 || p >= Count() || !Selectable(p)) continue;
        gone.insert(p);
        for (int w : Waypoints(p))
            gone.insert(w);
    }
    if (gone.empty()) return false;
    std::set<std::string> goneIds;
    for (int p : gone)
        if (!Id(p).empty()) goneIds.insert(Id(p));
    // From the back, so that the indices still to be erased keep their meaning: with 2 and 5,
    // erasing 2 first would leave the old piece 6 at 5.
    for (auto it = gone.rbegin(); it != gone.rend(); ++it)
        objects().erase(static_cast<std::size_t>(*it));
    idsChanged();
    // References to erased pieces become null and the fields stay, so a rope whose boy is gone
    // remains as an empty rope.
    for (Json& o : objects())
        if (o.contains("components") && o["components"].is_array())
            for (Json& c : o["components"])
                for (auto f = c.begin(); f != c.end(); ++f)
                    if (goneIds.count(RefId(f.value()))) f.value() = nullptr;
    Normalize();
    return true;
}

bool LevelDocument::SetField(int i, const std::string& component, const std::string& field,
                             const Json& value) {
    if (i < 0 || i >= Count() || field == "type") return false;
    Json* c = Component(i, component);
    if (!c) {
        Components(i).push_back(Json{{"type", component}});
        c = &Components(i).back();
    }
    if (c->contains(field) && (*c)[field] == value) return false;
    (*c)[field] = value;
    Normalize();
    return true;
}

// No Normalize here, since none of its steps reads meta.
bool LevelDocument::SetMeta(const std::string& key, const Json& value) {
    if (!level_.contains("meta") || !level_["meta"].is_object()) level_["meta"] = Json::object();
    if (level_["meta"].contains(key) && level_["meta"][key] == value) return false;
    level_["meta"][key] = value;
    return true;
}

// Finds the highest top of a ground or ledge below the point. When there is none the name is empty
// and the height means nothing, so callers go by the name.
std::pair<float, std::string> LevelDocument::SurfaceUnder(Vec2 p) const {
    float best = -1e9f;
    std::string name;
    for (int i = 0; i < Count(); ++i) {
        const PieceKind k = Kind(i);
        if (k != PieceKind::Ground && k != PieceKind::Ledge) continue;
        const PieceBox b = Box(i);
        const float top = b.centre.y + b.half.y;
        // The 0.05 of slack lets something standing on the surface still find it after rounding.
        if (std::abs(p.x - b.centre.x) > b.half.x || top > p.y + 0.05f || top <= best) continue;
        best = top;
        const std::string t = Object(i).value("template", std::string());
        name = "Ground";
        for (int level = 1; level <= 3; ++level)
            if (t.ends_with("level" + std::to_string(level))) name = "Level" + std::to_string(level);
    }
    return {best, name};
}

// Sticks go first because that step adds or removes objects and so can move indices; the others
// keep the list as it is and only write into its objects.
void LevelDocument::Normalize() {
    NormalizeSticks();
    NormalizeWalkers();
    NormalizeBoards();
    NormalizeCarriers();
    NormalizeRopes();
}

void LevelDocument::NormalizeRopes() {
    for (int r = 0; r < Count(); ++r) {
        if (Kind(r) != PieceKind::Rope) continue;
        const auto target = RopeTarget(r);
        if (!target) continue;
        const Vec2 hook = Position(r);
        const Vec2 held = Position(*target);
        // On one rope, put nearly under its hook, it hangs straight under it, where the chain holds
        // it at rest. Put well to the side, or on two ropes, it stays where the player put it (he
        // swings from there), and each chain is as long as its way to it.
        const bool alone = RopesOn(*target).size() == 1 && HangsStraight(r);
        const float length = alone ? hook.y - held.y : glm::length(hook - held);
        // Links are whole, so the chain's length comes from their number and not from the measured
        // distance; a lone piece is moved below to fit.
        const int links = LinksForLength(length);
        const double ropeDistance = RopeDistanceFor(links);
        Json* c = Component(r, "Rope");
        (*c)["links"] = links;
        (*c)["RopeDistance"] = Round4(ropeDistance);
        if (alone) {
            // With the hook at 3 and a rope distance of 2 the piece goes to 3 - 1.85385 = 1.14615,
            // stored as 1.146. Add uses the same sum the other way round to find a saw's hook.
            const double y =
                std::round((static_cast<double>(hook.y) - (ropeDistance + 0.15385 - 0.3)) * 1000.0) / 1000.0;
            SetPos(objects()[static_cast<std::size_t>(*target)], Vec2(hook.x, static_cast<float>(y)));
        }
    }
}

void LevelDocument::NormalizeWalkers() {
    for (int i = 0; i < Count(); ++i) {
        const PieceKind k = Kind(i);
        if (k != PieceKind::Gunman && k != PieceKind::Bear) continue;
        const float stands = k == PieceKind::Gunman ? kGunmanStands : kBearStands;
        const Vec2 pos = Position(i);
        // The search starts at his feet: a gunman at 2 over a ledge with its top at -0.5 is set
        // down at 0.1.
        const auto [top, name] = SurfaceUnder(pos - Vec2(0, stands));
        if (name.empty()) continue;
        const float y = top + stands;
        SetPos(objects()[static_cast<std::size_t>(i)], {pos.x, y});
        // The path's ends keep their x and take his height, so that he walks level.
        for (int w : Waypoints(i))
            SetPos(objects()[static_cast<std::size_t>(w)], {Position(w).x, y});
        if (Json* c = Component(i, k == PieceKind::Gunman ? "Enemy" : "Bear"))
            (*c)[k == PieceKind::Gunman ? "EnemyCurrentPosition" : "BearCurrentPosition"] = name;
    }
}

void LevelDocument::NormalizeBoards() {
    for (int i = 0; i < Count(); ++i) {
        if (Kind(i) != PieceKind::Board) continue;
        const float y = Position(i).y;
        int level = 1;
        // The nearest height wins: -1 lies 0.25 from level 2. Halfway, at -1.5, the lower level is
        // kept. The board's own height is not changed.
        for (int l = 1; l <= 3; ++l)
            if (std::abs(y - kLedgeHeights[l - 1]) < std::abs(y - kLedgeHeights[level - 1])) level = l;
        objects()[static_cast<std::size_t>(i)]["tag"] = "MovingBoardLevel" + std::to_string(level);
        for (int w : Waypoints(i))
            SetPos(objects()[static_cast<std::size_t>(w)], {Position(w).x, y});
    }
}

void LevelDocument::NormalizeCarriers() {
    for (int i = 0; i < Count(); ++i) {
        if (Kind(i) != PieceKind::Carrier) continue;
        Json* c = Component(i, "MovingPlayer");
        if (!c) continue;
        // The held ropes are worked out anew from the hooks' distance, in list order, so a rope
        // dragged away drops out and one brought near is taken up.
        std::vector<std::string> held;
        for (int r = 0; r < Count() && static_cast<int>(held.size()) < kCarrierRopes; ++r)
            if (Kind(r) == PieceKind::Rope && glm::length(Position(r) - Position(i)) <= kCarrierReach) {
                if (Id(r).empty()) {
                    objects()[static_cast<std::size_t>(r)]["id"] = FreeId("Rope");
                    idsChanged();
                }
                held.push_back(Id(r));
            }
        c = Component(i, "MovingPlayer");
        // With two ropes held, Rope1 and Rope2 are written and Rope3 to Rope6 erased, so none is
        // left from before.
        for (int n = 1; n <= kCarrierRopes; ++n) {
            const std::string f = "Rope" + std::to_string(n);
            if (n <= static_cast<int>(held.size()))
                (*c)[f] = "@" + held[static_cast<std::size_t>(n - 1)];
            else
                c->erase(f);
        }
        for (int w : Waypoints(i))
            SetPos(objects()[static_cast<std::size_t>(w)], {Position(w).x, Position(i).y});
    }
}

void LevelDocument::NormalizeSticks() {
    bool sticks = false;
    std::vector<int> helpers;
    for (int i = 0; i < Count(); ++i) {
        if (Kind(i) == PieceKind::Stick) sticks = true;
        if (Kind(i) == PieceKind::Helper) helpers.push_back(i);
    }
    // A level with sticks gets one StickManager if it has no helper; without sticks the helpers
    // go.
    if (sticks && helpers.empty())
        Append(Json{{"name", FreeName("StickManager")},
                    {"components", Json::array({Json{{"type", "StickManager"}}})}});
    // Erased from the back so that the remaining indices in `helpers` still hold.
    if (!sticks)
        for (auto it = helpers.rbegin(); it != helpers.rend(); ++it)
            objects().erase(static_cast<std::size_t>(*it));
    // Erasing may have moved the indices after it, so the id index is dropped.
    idsChanged();
}

} // namespace rs::editor
