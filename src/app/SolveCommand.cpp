// `ropeshot solve`: a search for shots that pass a level, shared out over worker processes;
// --write records what it finds as the level's solution.
#include "app/Command.h"
#include "app/CommandSupport.h"
#include "app/LevelChecks.h"
#include "editor/MyLevels.h"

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

rs::SolveSpec SpecFor(const std::string& scene, int maxShots, rs::editor::LevelSearch reach) {
    auto world = rs::MakeContentWorld();
    rs::SimOptions o;
    o.scene = scene;
    o.seconds = 1.0 / 60.0;
    rs::RunSimulation(*world, o);
    return rs::editor::LevelSolveSpec(*world, scene, maxShots, reach);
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

/// The level a search is for: a shipped level by its number, or a player's level file.
struct Target {
    int level = 0;
    std::optional<LevelFileArg> file;
    std::string scene;
    int maxShots = 1;
    std::string Name() const { return file ? file->display : "Level" + std::to_string(level); }
    /// How a worker process is told the same level.
    std::vector<std::string> Args() const {
        if (file) return {"solve", file->display};
        return {"solve", "--level", std::to_string(level)};
    }
};

/// The solution as level files write it: shots, and taps as a pointer's down and up.
nlohmann::ordered_json SolutionJson(const rs::SolveOutcome& best) {
    nlohmann::ordered_json events = nlohmann::ordered_json::array();
    for (const rs::Json& e : rs::SolutionEvents(best.shots)) {
        // In the order level files write them.
        nlohmann::ordered_json o;
        o["t"] = e["t"];
        for (const char* k : {"shot", "hold", "pointer", "pos"})
            if (e.contains(k)) o[k] = e[k];
        events.push_back(o);
    }
    return {{"events", events}};
}

/// The solution written into a level file's text, its own key order kept.
std::optional<std::string> WithSolution(const std::string& text, const rs::SolveOutcome& best) {
    nlohmann::ordered_json j = nlohmann::ordered_json::parse(text, nullptr, false, true);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    j["solution"] = SolutionJson(best);
    return j.dump(2) + "\n";
}

/// One search of the level, in this process or shared out over `jobs` worker processes.
rs::SolveOutcome Search(const Target& target, int jobs, rs::editor::LevelSearch reach) {
    const rs::SolveSpec spec = SpecFor(target.scene, target.maxShots, reach);
    if (jobs <= 1) return rs::Solve(spec);
    std::vector<std::string> args = target.Args();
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

int RunSolve(int levelNumber, const std::string& fileArg, int jobs, bool write, const std::string& worker,
             bool far) {
    rs::Log::SetQuiet(true);
    ScratchDataDir scratch;
    try {
        Target target;
        target.level = levelNumber;
        if (!fileArg.empty()) {
            std::string error;
            target.file = UseLevelFile(fileArg, &error);
            if (!target.file) {
                std::cerr << "ropeshot solve: " << error << '\n';
                return 2;
            }
            target.scene = target.file->scene;
            target.maxShots = target.file->arrows;
        } else {
            if (const auto problem = LevelLoadProblem(levelNumber)) {
                std::cerr << "ropeshot solve: " << *problem << '\n';
                return 2;
            }
            target.scene = "Level" + std::to_string(levelNumber);
            target.maxShots = rs::ScoreCalculator::BestScoreArrows(levelNumber);
        }
        const int level = levelNumber;
        using rs::editor::LevelSearch;
        if (!worker.empty()) {
            // A worker process: its share of the first shot's candidates, one JSON line back.
            rs::SolveSpec spec =
                SpecFor(target.scene, target.maxShots, far ? LevelSearch::Far : LevelSearch::Near);
            if (std::sscanf(worker.c_str(), "%d/%d", &spec.worker, &spec.workers) != 2 || spec.workers < 1) {
                std::cerr << "ropeshot solve: --worker expects I/J\n";
                return 2;
            }
            std::cout << OutcomeJson(rs::Solve(spec)).dump() << '\n';
            return 0;
        }
        // The near search first, which is what the shipped levels' solutions were found with;
        // only where it finds nothing the far one, with taps and long waits.
        rs::SolveOutcome best = Search(target, jobs, LevelSearch::Near);
        if (!best.found) {
            const int tried = best.candidatesTried;
            best = Search(target, jobs, LevelSearch::Far);
            best.candidatesTried += tried;
        }
        const int maxShots = target.maxShots;
        const int arrows = rs::ArrowsOf(best.shots);
        std::cout << OutcomeJson(best).dump() << '\n';
        if (best.found && arrows < maxShots)
            // The search tries fewer arrows first: a pass with fewer than the level's scale
            // expects means the layout has a way round what it was meant to ask of the player.
            std::cout << target.Name() << ": unintended shortcut: passes with " << arrows
                      << (arrows == 1 ? " arrow" : " arrows") << " where its scale expects " << maxShots
                      << '\n';
        if (!best.found) {
            std::cerr << "ropeshot solve: no passing shots found for " << target.Name() << " ("
                      << best.candidatesTried << " candidates)\n";
            return 1;
        }
        if (write && target.file) {
            // A player's file: written whole through a temporary file beside it.
            std::string error;
            const auto text = WithSolution(rs::ReadTextFile(target.file->file, target.file->display), best);
            if (!text || !rs::editor::WriteFileAtomically(target.file->file, *text, &error)) {
                std::cerr << "ropeshot solve: cannot write " << target.file->display
                          << (error.empty() ? "" : ": ") << error << '\n';
                return 2;
            }
            std::cout << "wrote the solution into " << target.file->display << '\n';
        } else if (write) {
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
            j["solution"] = SolutionJson(best);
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
        std::string worker, file;
    };
    auto a = std::make_shared<Args>();
    auto* cmd = app.add_subcommand("solve", "Search for shots that pass a level");
    cmd->add_option("file", a->file, "A level file (a player's own) to solve in place of --level");
    cmd->add_option("--level", a->level, "Level to solve")->check(WholeNumber(1, 100000));
    cmd->add_option("--jobs", a->jobs, "Search processes")->check(WholeNumber(1, 256));
    cmd->add_flag("--write", a->write, "Write the solution into the level file");
    cmd->add_option("--worker", a->worker, "I/J: one worker's share of the search")->group("");
    cmd->add_flag("--far", a->far, "A worker's search reaches far (taps, long waits)")->group("");
    return {cmd, [a] {
                if ((a->level == 0) == a->file.empty()) {
                    std::cerr << "ropeshot solve: give --level N or a level file\n";
                    return 2;
                }
                return RunSolve(a->level, a->file, a->jobs, a->write, a->worker, a->far);
            }};
}

} // namespace app
