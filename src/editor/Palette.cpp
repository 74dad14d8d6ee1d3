#include "editor/Palette.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace rs::editor {

namespace {

PaletteEntry Entry(std::string key, std::string label, std::string icon, std::string templatePath,
                   PieceKind kind, std::string name, Vec2 pickOffset, Vec2 pickSize) {
    PaletteEntry e;
    e.key = std::move(key);
    e.label = std::move(label);
    e.icon = std::move(icon);
    e.templatePath = std::move(templatePath);
    e.kind = kind;
    e.name = std::move(name);
    e.pickOffset = pickOffset;
    e.pickSize = pickSize;
    return e;
}

std::vector<PaletteEntry> MakePalette() {
    std::vector<PaletteEntry> p;
    // The boxes are those of the templates' pictures (content/templates/), so that a press picks
    // what the player sees.
    p.push_back(Entry("bow", "Bow", "art/bow", "templates/level/bow", PieceKind::Bow, "BowRig", {0, 0},
                      {0.9f, 1.6f}));
    p.push_back(Entry("ground", "Ground", "art/ground", "templates/terrain/ground", PieceKind::Ground,
                      "Ground", {0, 0}, {20, 1}));
    for (int level = 1; level <= 3; ++level)
        for (bool rtl : {false, true}) {
            const std::string n = std::to_string(level);
            const std::string file = std::string(rtl ? "ledge_rtl_level" : "ledge_level") + n;
            PaletteEntry e = Entry(std::string(rtl ? "ledge_rtl" : "ledge") + n,
                                   std::string(rtl ? "Ledge " + n + " <" : "Ledge " + n), "art/" + file,
                                   "templates/terrain/" + file, PieceKind::Ledge,
                                   "Level" + n + (rtl ? "RightToLeft" : ""), {0, 0}, {4, 0.5f});
            e.resize = Resize::Width;
            p.push_back(e);
        }
    PaletteEntry roof = Entry("roof", "Roof", "art/ledge_level3", "templates/terrain/roof", PieceKind::Ledge,
                              "Roof", {0, 0}, {3, 0.5f});
    roof.resize = Resize::Width;
    p.push_back(roof);
    p.push_back(Entry("boy", "Boy", "art/boy_hang", "templates/boy", PieceKind::Boy, "Boy", {0, -0.66f},
                      {0.6f, 1.2f}));
    p.push_back(Entry("rope", "Rope", "art/hook", "templates/rope", PieceKind::Rope, "Rope", {0, 0.05f},
                      {0.5f, 0.5f}));
    p.push_back(Entry("saw", "Saw", "art/saw_stopped", "templates/saw", PieceKind::Saw, "Saw", {0, -0.75f},
                      {0.95f, 0.95f}));
    PaletteEntry spikes = Entry("spikes", "Spikes", "art/spikes", "templates/spikes", PieceKind::Spikes,
                                "Spikes", {0, 0.25f}, {2, 1});
    spikes.resize = Resize::ScaleX;
    p.push_back(spikes);
    p.push_back(Entry("spring", "Spring", "art/spring_big", "templates/spring", PieceKind::Spring, "Spring",
                      {0, 0}, {0.8f, 0.8f}));
    p.push_back(Entry("spring_small", "Small spring", "art/spring_small", "templates/spring_small",
                      PieceKind::Spring, "Spring1", {0, 0}, {0.8f, 0.48f}));
    PaletteEntry board = Entry("board", "Board", "art/board", "templates/board", PieceKind::Board, "Board",
                               {0, 0}, {3, 0.75f});
    board.hasPath = true;
    board.pathFrom = {0, 0};
    board.pathTo = {4, 0};
    p.push_back(board);
    p.push_back(Entry("endpoint", "Board stop", "art/endpoint", "templates/endpoint", PieceKind::EndPoint,
                      "EndPoint", {0, 0}, {0.3f, 1.0f}));
    PaletteEntry carrier = Entry("carrier", "Carrier", "art/rail", "templates/carrier", PieceKind::Carrier,
                                 "Carrier", {0, 0}, {0.6f, 0.6f});
    carrier.hasPath = true;
    carrier.pathFrom = {0, 0};
    carrier.pathTo = {4, 0};
    p.push_back(carrier);
    PaletteEntry gunman = Entry("gunman", "Gunman", "art/gunman_walk1", "templates/gunman", PieceKind::Gunman,
                                "Gunman", {0, 0}, {0.65f, 1.3f});
    gunman.hasPath = true;
    p.push_back(gunman);
    PaletteEntry bear = Entry("bear", "Bear", "art/bear_walk1", "templates/bear", PieceKind::Bear, "Bear",
                              {0, 0}, {1.6f, 1.04f});
    bear.hasPath = true;
    p.push_back(bear);
    PaletteEntry stick =
        Entry("stick", "Stick", "art/stick", "templates/stick", PieceKind::Stick, "Stick", {0, 0}, {3, 0.5f});
    stick.rotatable = true;
    p.push_back(stick);
    p.push_back(
        Entry("goal", "Goal", "art/goal", "templates/goal", PieceKind::Goal, "Goal", {0, 0}, {0.8f, 1.6f}));
    p.push_back(Entry("ring", "Ring", "art/circle_target", "templates/circle", PieceKind::Decoration,
                      "Circle", {0, 0}, {0.8f, 0.8f}));
    return p;
}

} // namespace

const std::vector<PaletteEntry>& Palette() {
    static const std::vector<PaletteEntry> palette = MakePalette();
    return palette;
}

const PaletteEntry* FindEntry(const std::string& key) {
    for (const PaletteEntry& e : Palette())
        if (e.key == key) return &e;
    return nullptr;
}

const PaletteEntry* EntryForObject(const Json& object) {
    if (!object.is_object() || !object.contains("template") || !object["template"].is_string())
        return nullptr;
    const std::string t = object["template"].get<std::string>();
    for (const PaletteEntry& e : Palette())
        if (e.templatePath == t) return &e;
    return nullptr;
}

PieceKind KindOf(const Json& object) {
    if (const PaletteEntry* e = EntryForObject(object)) return e->kind;
    if (!object.is_object()) return PieceKind::Other;
    if (object.contains("components") && object["components"].is_array())
        for (const Json& c : object["components"])
            if (c.is_object() && c.value("type", "") == "StickManager") return PieceKind::Helper;
    // A bare object with an id and no parts of its own is somebody's waypoint.
    if (!object.contains("template") && !object.contains("components") && !object.contains("children") &&
        object.contains("id"))
        return PieceKind::Waypoint;
    return PieceKind::Other;
}

int LinksForLength(float length) {
    const float ropeDistance = length - kHangBelowRopeDistance;
    return std::clamp(static_cast<int>(std::lround(ropeDistance / kLinkSpacing + 0.5f)), 1, 40);
}

double RopeDistanceFor(int links) {
    // In double, as the level generator works it out, so that both write the same figure.
    // Rounded as a decimal printout rounds the exact value: 16.5 links' 5.07705 (a little under,
    // in binary) is 5.077.
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", (static_cast<double>(links) - 0.5) * 0.3077);
    return std::strtod(text, nullptr);
}

} // namespace rs::editor
