// Distance: no two levels are near-copies of each other, piece for piece.
#include "app/LevelChecks.h"

#include "app/CommandSupport.h"
#include "engine/core/World.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <map>

namespace app::levels {

using namespace rs;

// Measures how far apart level layouts are and reports a level whose nearest other level is closer
// than kNearCopyDistance. LayoutOf reduces a level's JSON to pieces, each a kind and a position.
// LayoutDistance pairs the pieces of each kind as closely as it can and returns the longest
// distance left in a pair, and CheckDistances looks for each level's nearest neighbour. Kinds must
// agree in number or the distance is infinite, so what LayoutOf leaves out, or adds to a kind,
// decides which levels can be near at all.
std::vector<Piece> LayoutOf(const Json& file) {
    std::vector<Piece> out;
    if (!file.contains("objects") || !file["objects"].is_array()) return out;
    std::vector<std::string> decor;
    if (file.contains("meta") && file["meta"].is_object() && file["meta"].contains("decor") &&
        file["meta"]["decor"].is_array())
        for (auto& d : file["meta"]["decor"])
            if (d.is_string()) decor.push_back(d.get<std::string>());
    // Filled before the main loop because a rope may refer to an object that comes later in the
    // file.
    std::map<std::string, std::string> templateOfId;
    for (auto& o : file["objects"])
        if (o.is_object() && o.contains("id") && o["id"].is_string())
            templateOfId[o["id"].get<std::string>()] = o.value("template", "");
    static const std::vector<std::string> everywhere = {"templates/circle", "templates/terrain/ground",
                                                        "templates/level/bow"};
    for (auto& o : file["objects"]) {
        if (!o.is_object() || !o.contains("template") || !o["template"].is_string()) continue;
        std::string kind = o["template"].get<std::string>();
        if (std::find(everywhere.begin(), everywhere.end(), kind) != everywhere.end()) continue;
        if (std::find(decor.begin(), decor.end(), o.value("name", "")) != decor.end()) continue;
        if (!o.contains("position") || !o["position"].is_array() || o["position"].size() < 2) continue;
        if (kind == "templates/rope" && o.contains("components") && o["components"].is_array())
            for (auto& c : o["components"])
                if (c.is_object() && c.value("type", "") == "Rope" && c.contains("boy") &&
                    c["boy"].is_string()) {
                    // What hangs on a rope is part of its kind, so ropes holding different
                    // templates do not pair. The reference's first character is dropped before the
                    // lookup; an unknown id adds an empty name.
                    const std::string ref = c["boy"].get<std::string>();
                    kind += " holding " + templateOfId[ref.empty() ? ref : ref.substr(1)];
                }
        out.push_back({kind, {o["position"][0].get<float>(), o["position"][1].get<float>()}});
    }
    return out;
}

namespace {

/// Whether the pieces of one kind pair up with every pair within `d`: a bipartite matching.
bool PairUp(const std::vector<Vec2>& a, const std::vector<Vec2>& b, double d) {
    // For each point of `b`, the index of the `a` point that holds it, or -1 while it is free.
    std::vector<int> matchOfB(b.size(), -1);
    std::function<bool(std::size_t, std::vector<bool>&)> tryA = [&](std::size_t i, std::vector<bool>& seen) {
        for (std::size_t j = 0; j < b.size(); ++j) {
            if (seen[j] || glm::distance(a[i], b[j]) > d) continue;
            seen[j] = true;
            // A taken point can still be won if its holder finds another. Say a0 reaches b0 and
            // b1, but a1 only b0: a0 takes b0 first, then a1 asks for it, a0 moves to b1 and a1
            // gets b0.
            if (matchOfB[j] < 0 || tryA(static_cast<std::size_t>(matchOfB[j]), seen)) {
                matchOfB[j] = static_cast<int>(i);
                return true;
            }
        }
        return false;
    };
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Fresh for each search: within one, `seen` stops the recursion from going round in
        // circles.
        std::vector<bool> seen(b.size(), false);
        if (!tryA(i, seen)) return false;
    }
    return true;
}

} // namespace

double LayoutDistance(const std::vector<Piece>& a, const std::vector<Piece>& b) {
    std::map<std::string, std::pair<std::vector<Vec2>, std::vector<Vec2>>> byKind;
    for (auto& p : a)
        byKind[p.kind].first.push_back(p.at);
    for (auto& p : b)
        byKind[p.kind].second.push_back(p.at);
    double worst = 0.0;
    for (auto& [kind, sides] : byKind) {
        auto& [pa, pb] = sides;
        // PairUp only makes sure that each point of `a` finds a partner, so equal counts are what
        // make the pairing complete on both sides.
        if (pa.size() != pb.size()) return std::numeric_limits<double>::infinity();
        // The bottleneck distance is one of the pairwise distances: the least that pairs all up.
        std::vector<double> ds;
        for (Vec2 p : pa)
            for (Vec2 q : pb)
                ds.push_back(glm::distance(p, q));
        std::sort(ds.begin(), ds.end());
        // The largest distance pairs everything, so `hi` always works. Points at x 0 and 10
        // against 1 and 12 give 1, 2, 9, 12: 2 pairs them all, 1 does not, so the answer is 2.
        std::size_t lo = 0, hi = ds.size() - 1;
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            if (PairUp(pa, pb, ds[mid]))
                hi = mid;
            else
                lo = mid + 1;
        }
        if (!ds.empty()) worst = std::max(worst, ds[lo]);
    }
    return worst;
}

std::vector<std::string> CheckDistances(const std::vector<int>& levels, std::optional<int> only) {
    std::vector<std::string> failures;
    std::vector<std::vector<Piece>> layouts;
    for (int n : levels)
        layouts.push_back(LayoutOf(ReadLevelJson(n)));
    for (std::size_t i = 0; i < levels.size(); ++i) {
        // `only` limits which levels are reported; each is still compared with all the others.
        if (only && levels[i] != *only) continue;
        double nearest = std::numeric_limits<double>::infinity();
        int twin = 0;
        for (std::size_t j = 0; j < levels.size(); ++j) {
            if (i == j) continue;
            const double d = LayoutDistance(layouts[i], layouts[j]);
            // On a tie the first level found stays the twin. Without `only`, two near-copies are
            // each reported.
            if (d < nearest) {
                nearest = d;
                twin = levels[j];
            }
        }
        if (nearest < kNearCopyDistance)
            failures.push_back("Level" + std::to_string(levels[i]) + ": distance: a near-copy of Level" +
                               std::to_string(twin) + " (every piece within " + Fmt(nearest) +
                               " of its twin)");
    }
    return failures;
}

} // namespace app::levels
