#pragma once
// What the level benchmarks share: the level scenes in number order, each level's recorded
// solution, the busiest level, and reading this process's memory use.
#include "engine/core/Content.h"
#include "engine/core/ContentDir.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/physics/Physics.h"
#include "engine/sim/Run.h"
#include "rules/Names.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace rs::bench {

struct LevelInfo {
    int number = 0;
    std::string scene;
    std::optional<InputTimeline> solution;
    std::uintmax_t fileBytes = 0;
};

/// Every level scene under content/levels, in level order, with its solution when it has one.
inline const std::vector<LevelInfo>& Levels() {
    static const std::vector<LevelInfo> levels = [] {
        std::vector<LevelInfo> out;
        SceneRegistry reg(ContentDir());
        for (const std::string& name : reg.SceneNames()) {
            const auto n = LevelNumberFromScene(name);
            if (!name.starts_with("Level") || !n) continue;
            const auto file = ContentDir() / "levels" / (name + ".json");
            std::ifstream in(file, std::ios::binary);
            if (!in) continue;
            std::stringstream ss;
            ss << in.rdbuf();
            LevelInfo info{*n, name, std::nullopt, ss.str().size()};
            const Json j = Json::parse(ss.str(), nullptr, false, true);
            if (j.is_object() && j.contains("solution"))
                info.solution = InputTimeline::Parse(j["solution"], name);
            out.push_back(std::move(info));
        }
        std::sort(out.begin(), out.end(),
                  [](const LevelInfo& a, const LevelInfo& b) { return a.number < b.number; });
        return out;
    }();
    return levels;
}

/// Bodies plus joints of a level once it is set up (ropes built, after its first frame).
inline int PhysicsSize(const std::string& scene) {
    World w;
    w.LoadSceneNow(scene);
    w.Step(1);
    return PhysicsWorld::Of(w).box2d().GetBodyCount() + PhysicsWorld::Of(w).box2d().GetJointCount();
}

/// The level with the most bodies and joints once set up.
inline const LevelInfo* BusiestLevel() {
    static const LevelInfo* busiest = [] {
        Log::SetQuiet(true);
        const LevelInfo* best = nullptr;
        int most = -1;
        for (const LevelInfo& l : Levels())
            if (const int n = PhysicsSize(l.scene); n > most) {
                most = n;
                best = &l;
            }
        return best;
    }();
    return busiest;
}

/// The largest level file.
inline const LevelInfo* LargestLevel() {
    const LevelInfo* best = nullptr;
    for (const LevelInfo& l : Levels())
        if (!best || l.fileBytes > best->fileBytes) best = &l;
    return best;
}

/// The run of a level's solution as `ropeshot check` plays it.
inline SimOptions SolutionRun(const LevelInfo& l) {
    SimOptions o;
    o.scene = l.scene;
    o.seconds = l.solution->EndTime() + 20.0;
    o.stopAfterOutcome = 0.5;
    return o;
}

/// Resident memory now and at its peak, in bytes (Linux /proc).
inline std::size_t StatusField(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with(field))
            return std::size_t(std::stoull(line.substr(std::string(field).size()))) * 1024;
    return 0;
}
inline std::size_t ResidentBytes() {
    return StatusField("VmRSS:");
}
inline std::size_t PeakResidentBytes() {
    return StatusField("VmHWM:");
}

inline double Median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

} // namespace rs::bench
