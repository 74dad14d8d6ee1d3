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

// Searches for shots that pass a level, prints the outcome as a JSON line and, when asked, stores
// the shots in the level file. RunSolve builds the search from a briefly run world and then goes
// one of three ways: a worker searches its share and reports it, a parent starts workers and
// merges their lines, or one process searches alone. OutcomeJson writes the line that the parent
// parses, so the keys on both sides must stay the same. The exit code is 0 for success, 1 when no
// passing shots were found and 2 for trouble.
rs::SolveSpec SpecFor(int n) {
    const std::string scene = "Level" + std::to_string(n);
    auto world = rs::MakeContentWorld();
    rs::SimOptions o;
    o.scene = scene;
    // A sixtieth of a second is enough: the run is there to load and start the scene in `world`,
    // which the spec is then read from.
    o.seconds = 1.0 / 60.0;
    rs::RunSimulation(*world, o);
    return rs::editor::LevelSolveSpec(*world, scene, rs::ScoreCalculator::BestScoreArrows(n));
}

/// A point as written into files: the float's value to the ten-thousandth of a unit it was made with.
double Wu(float v) {
    // A float widened to double shows its rounding error: 0.1f would be written as
    // 0.10000000149011612. Scaled and rounded it is 1000, which gives 0.1.
    return std::round(static_cast<double>(v) * 10000.0) / 10000.0;
}

// A search that found nothing still gives a full line: found is false, and the parent needs its
// candidates for the total.
rs::Json OutcomeJson(const rs::SolveOutcome& s) {
    rs::Json shots = rs::Json::array();
    for (auto& p : s.shots)
        shots.push_back({{"t", p.t}, {"shot", {Wu(p.point.x), Wu(p.point.y)}}, {"hold", p.hold}});
    return {
        {"found", s.found}, {"score", s.result.score}, {"shots", shots}, {"candidates", s.candidatesTried}};
}

int RunSolve(int level, int jobs, bool write, const std::string& worker) {
    rs::Log::SetQuiet(true);
    ScratchDataDir scratch;
    try {
        // Checked before SpecFor runs the scene, so a level that does not load is reported with
        // its own reason.
        if (const auto problem = LevelLoadProblem(level)) {
            std::cerr << "ropeshot solve: " << *problem << '\n';
            return 2;
        }
        rs::SolveSpec spec = SpecFor(level);
        rs::SolveOutcome best;
        // The worker branch comes before the look at `jobs` and returns from here, so a worker
        // neither starts workers of its own nor writes the level file. It returns 0 even when its
        // share held no pass.
        if (!worker.empty()) {
            // A worker process: its share of the first shot's candidates, one JSON line back.
            if (std::sscanf(worker.c_str(), "%d/%d", &spec.worker, &spec.workers) != 2 || spec.workers < 1) {
                std::cerr << "ropeshot solve: --worker expects I/J\n";
                return 2;
            }
            std::cout << OutcomeJson(rs::Solve(spec)).dump() << '\n';
            return 0;
        }
        if (jobs > 1) {
            const auto results = RunWorkers({"solve", "--level", std::to_string(level)}, jobs);
            // One slot per worker, in order; a worker that printed no usable line leaves its slot
            // at the default outcome.
            std::vector<rs::SolveOutcome> outs(results.size());
            for (std::size_t i = 0; i < results.size(); ++i) {
                for (auto& line : Lines(results[i].output)) {
                    // Parsing without exceptions turns a line that is not JSON into a discarded
                    // value, so stray output is skipped instead of ending the merge.
                    rs::Json j = rs::Json::parse(line, nullptr, false);
                    if (j.is_discarded() || !j.is_object()) continue;
                    auto& o = outs[i];
                    o.found = j.value("found", false);
                    o.result.score = j.value("score", 0);
                    o.candidatesTried = j.value("candidates", 0);
                    // A missing "shots" becomes null here, and looping over null does nothing.
                    for (auto& s : j["shots"])
                        o.shots.push_back({s["t"].get<double>(),
                                           {s["shot"][0].get<float>(), s["shot"][1].get<float>()},
                                           s["hold"].get<float>()});
                }
            }
            int tried = 0;
            for (auto& o : outs) {
                tried += o.candidatesTried;
                // A pass beats no pass, then the higher score wins, then the fewer shots. With
                // equal scores, one shot replaces two; on a full tie the earlier worker's outcome
                // stays.
                const bool better =
                    o.found && (!best.found || o.result.score > best.result.score ||
                                (o.result.score == best.result.score && o.shots.size() < best.shots.size()));
                if (better) best = o;
            }
            // Set after the loop, since copying a winner also copied its own count: workers that
            // tried 40 and 60 must report 100, whichever won.
            best.candidatesTried = tried;
        } else {
            best = rs::Solve(spec);
        }
        std::cout << OutcomeJson(best).dump() << '\n';
        if (best.found && static_cast<int>(best.shots.size()) < spec.maxShots)
            // The search tries fewer arrows first: a pass with fewer than the level's scale
            // expects means the layout has a way round what it was meant to ask of the player.
            std::cout << "Level" << level << ": unintended shortcut: passes with " << best.shots.size()
                      << (best.shots.size() == 1 ? " arrow" : " arrows") << " where its scale expects "
                      << spec.maxShots << '\n';
        // The JSON line is already out, with found false. Returning here also keeps --write from
        // replacing a stored solution with an empty one.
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
            // The parse accepts comments in the level file and reports bad JSON as a discarded
            // value; comments are not kept when the file is written back.
            if (j.is_discarded() || !j.is_object()) {
                std::cerr << "ropeshot solve: cannot read " << file << '\n';
                return 2;
            }
            nlohmann::ordered_json events = nlohmann::ordered_json::array();
            for (auto& shot : best.shots)
                events.push_back(
                    {{"t", shot.t}, {"shot", {Wu(shot.point.x), Wu(shot.point.y)}}, {"hold", shot.hold}});
            // Replaces the whole "solution" value, not only its events. An existing key keeps its
            // place in the file, a new one goes last.
            j["solution"] = {{"events", events}};
            // Written beside the level and moved over it once complete: a full disk must not
            // leave half a level behind.
            const fs::path part = file.string() + ".part";
            {
                // The stream lives in its own block so that it is closed before the rename;
                // Windows can refuse to move a file that is still open.
                std::ofstream out(part, std::ios::binary | std::ios::trunc);
                out << j.dump(2) << '\n';
                // Buffered text may fail only when it reaches the disk, so the state is tested
                // after the flush.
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
                // The message is printed first because this call overwrites `ec`.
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
        bool write = false;
        std::string worker;
    };
    // The options write into these fields when the command line is parsed, after this function has
    // returned. The returned callback shares ownership and so keeps them alive until the run.
    auto a = std::make_shared<Args>();
    auto* cmd = app.add_subcommand("solve", "Search for shots that pass a level");
    cmd->add_option("--level", a->level, "Level to solve")->required()->check(WholeNumber(1, 100000));
    cmd->add_option("--jobs", a->jobs, "Search processes")->check(WholeNumber(1, 256));
    cmd->add_flag("--write", a->write, "Write the solution into the level file");
    // The empty group hides the option from the help text; it is meant for the processes a parent
    // starts.
    cmd->add_option("--worker", a->worker, "I/J: one worker's share of the search")->group("");
    return {cmd, [a] { return RunSolve(a->level, a->jobs, a->write, a->worker); }};
}

} // namespace app
