// `ropeshot solve`: a search for shots that pass a level, shared out over worker processes;
// --write records what it finds as the level's solution.
#include "app/Command.h"
#include "app/CommandSupport.h"
#include "app/LevelChecks.h"

#include "editor/Proof.h"

#include "engine/core/Content.h"
#include "engine/core/ContentDir.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "engine/sim/Run.h"
#include "engine/sim/Solve.h"
#include "rules/Names.h"
#include "rules/ScoreCalculator.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>

namespace app {
namespace {

rs::SolveSpec SpecFor(int n, rs::editor::LevelSearch reach) {
    const std::string scene = "Level" + std::to_string(n);
    auto world = rs::MakeContentWorld();
    rs::SimOptions o;
    o.scene = scene;
    o.seconds = 1.0 / 60.0;
    rs::RunSimulation(*world, o);
    return rs::editor::LevelSolveSpec(*world, scene, rs::ScoreCalculator::BestScoreArrows(n), reach);
}

/// A point as written into files: the float's value to the ten-thousandth of a unit it was made with.
double Wu(float v) {
    return std::round(static_cast<double>(v) * 10000.0) / 10000.0;
}

/// A screen position as written: to the tenth of a pixel.
double Px(float v) {
    return std::round(static_cast<double>(v) * 10.0) / 10.0;
}

rs::Json OutcomeJson(const rs::SolveOutcome& s) {
    rs::Json shots = rs::Json::array();
    for (auto& p : s.shots) {
        if (p.tap)
            shots.push_back({{"t", p.t},
                             {"tap", {Px(p.screen.x), Px(p.screen.y)}},
                             {"at", {Wu(p.point.x), Wu(p.point.y)}}});
        else
            shots.push_back({{"t", p.t}, {"shot", {Wu(p.point.x), Wu(p.point.y)}}, {"hold", p.hold}});
    }
    return {
        {"found", s.found}, {"score", s.result.score}, {"shots", shots}, {"candidates", s.candidatesTried}};
}

/// A worker's line back: what OutcomeJson wrote.
rs::SolveOutcome OutcomeOf(const rs::Json& j) {
    rs::SolveOutcome o;
    o.found = j.value("found", false);
    o.result.score = j.value("score", 0);
    o.candidatesTried = j.value("candidates", 0);
    for (auto& s : j["shots"]) {
        if (s.contains("tap")) {
            rs::ShotPlan tap;
            tap.tap = true;
            tap.t = s["t"].get<double>();
            tap.hold = 0.0f;
            tap.screen = {s["tap"][0].get<float>(), s["tap"][1].get<float>()};
            tap.point = {s["at"][0].get<float>(), s["at"][1].get<float>()};
            o.shots.push_back(tap);
            continue;
        }
        o.shots.push_back({s["t"].get<double>(),
                           {s["shot"][0].get<float>(), s["shot"][1].get<float>()},
                           s["hold"].get<float>()});
    }
    return o;
}

/// One search of the level, in this process or shared out over `jobs` worker processes.
rs::SolveOutcome Search(int level, int jobs, rs::editor::LevelSearch reach) {
    const rs::SolveSpec spec = SpecFor(level, reach);
    if (jobs <= 1) return rs::Solve(spec);
    std::vector<std::string> args = {"solve", "--level", std::to_string(level)};
    if (reach == rs::editor::LevelSearch::Far) args.push_back("--far");
    const auto results = RunWorkers(args, jobs);
    std::vector<rs::SolveOutcome> outs(results.size());
    for (std::size_t i = 0; i < results.size(); ++i) {
        for (auto& line : Lines(results[i].output)) {
            rs::Json j = rs::Json::parse(line, nullptr, false);
            if (j.is_discarded() || !j.is_object()) continue;
            outs[i] = OutcomeOf(j);
        }
    }
    rs::SolveOutcome best;
    int tried = 0;
    for (auto& o : outs) {
        tried += o.candidatesTried;
        const bool better =
            o.found &&
            (!best.found || o.result.score > best.result.score ||
             (o.result.score == best.result.score && rs::ArrowsOf(o.shots) < rs::ArrowsOf(best.shots)));
        if (better) best = o;
    }
    best.candidatesTried = tried;
    return best;
}

int RunSolve(int level, int jobs, bool write, const std::string& worker, bool far) {
    rs::Log::SetQuiet(true);
    ScratchDataDir scratch;
    try {
        if (const auto problem = LevelLoadProblem(level)) {
            std::cerr << "ropeshot solve: " << *problem << '\n';
            return 2;
        }
        using rs::editor::LevelSearch;
        if (!worker.empty()) {
            // A worker process: its share of the first shot's candidates, one JSON line back.
            rs::SolveSpec spec = SpecFor(level, far ? LevelSearch::Far : LevelSearch::Near);
            if (std::sscanf(worker.c_str(), "%d/%d", &spec.worker, &spec.workers) != 2 || spec.workers < 1) {
                std::cerr << "ropeshot solve: --worker expects I/J\n";
                return 2;
            }
            std::cout << OutcomeJson(rs::Solve(spec)).dump() << '\n';
            return 0;
        }
        // The near search first, which is what the shipped levels' solutions were found with;
        // only where it finds nothing the far one, with taps and long waits.
        rs::SolveOutcome best = Search(level, jobs, LevelSearch::Near);
        if (!best.found) {
            const int tried = best.candidatesTried;
            best = Search(level, jobs, LevelSearch::Far);
            best.candidatesTried += tried;
        }
        const int maxShots = rs::ScoreCalculator::BestScoreArrows(level);
        const int arrows = rs::ArrowsOf(best.shots);
        std::cout << OutcomeJson(best).dump() << '\n';
        if (best.found && arrows < maxShots)
            // The search tries fewer arrows first: a pass with fewer than the level's scale
            // expects means the layout has a way round what it was meant to ask of the player.
            std::cout << "Level" << level << ": unintended shortcut: passes with " << arrows
                      << (arrows == 1 ? " arrow" : " arrows") << " where its scale expects " << maxShots
                      << '\n';
        if (!best.found) {
            std::cerr << "ropeshot solve: no passing shots found for Level" << level << " ("
                      << best.candidatesTried << " candidates)\n";
            return 1;
        }
        if (write) {
            const fs::path file = LevelFile(level);
            // Keep the level file's own key order.
            nlohmann::ordered_json j = nlohmann::ordered_json::parse(
                rs::ReadContentText(rs::ContentDir(), file,
                                    "content/levels/Level" + std::to_string(level) + ".json"),
                nullptr, false, true);
            if (j.is_discarded() || !j.is_object()) {
                std::cerr << "ropeshot solve: cannot read " << file << '\n';
                return 2;
            }
            nlohmann::ordered_json events = nlohmann::ordered_json::array();
            for (const rs::Json& e : rs::SolutionEvents(best.shots)) {
                // In the order level files write them.
                nlohmann::ordered_json o;
                o["t"] = e["t"];
                for (const char* k : {"shot", "hold", "pointer", "pos"})
                    if (e.contains(k)) o[k] = e[k];
                events.push_back(o);
            }
            j["solution"] = {{"events", events}};
            // Written beside the level and moved over it once complete: a full disk must not
            // leave half a level behind.
            const fs::path part = file.string() + ".part";
            {
                std::ofstream out(part, std::ios::binary | std::ios::trunc);
                out << j.dump(2) << '\n';
                out.flush();
                if (!out) {
                    std::cerr << "ropeshot solve: cannot write " << part.string() << ": "
                              << std::strerror(errno) << '\n';
                    std::error_code ec;
                    fs::remove(part, ec);
                    return 2;
                }
            }
            std::error_code ec;
            fs::rename(part, file, ec);
            if (ec) {
                std::cerr << "ropeshot solve: cannot replace " << file.string() << ": " << ec.message()
                          << '\n';
                fs::remove(part, ec);
                return 2;
            }
            std::cout << "wrote the solution into " << file.string() << '\n';
        }
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "ropeshot solve: " << e.what() << '\n';
        return 2;
    }
}

} // namespace

Command AddSolveCommand(CLI::App& app) {
    struct Args {
        int level = 0, jobs = 1;
        bool write = false, far = false;
        std::string worker;
    };
    auto a = std::make_shared<Args>();
    auto* cmd = app.add_subcommand("solve", "Search for shots that pass a level");
    cmd->add_option("--level", a->level, "Level to solve")->required()->check(WholeNumber(1, 100000));
    cmd->add_option("--jobs", a->jobs, "Search processes")->check(WholeNumber(1, 256));
    cmd->add_flag("--write", a->write, "Write the solution into the level file");
    cmd->add_option("--worker", a->worker, "I/J: one worker's share of the search")->group("");
    cmd->add_flag("--far", a->far, "A worker's search reaches far (taps, long waits)")->group("");
    return {cmd, [a] { return RunSolve(a->level, a->jobs, a->write, a->worker, a->far); }};
}

} // namespace app
