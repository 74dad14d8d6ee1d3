// The `ropeshot` command: play the game, take a screenshot of a scripted run, run a scene in
// simulation mode, check every level, or search for a level's solution.
#include "app/App.h"
#include "engine/core/Content.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "engine/services/Analytics.h"
#include "engine/services/Paths.h"
#include "engine/sim/Simulation.h"
#include "rules/Names.h"
#include "rules/ScoreCalculator.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------------------------
// [SECTION] helpers

/// A data directory of its own for a run that must not touch the player's files (analytics and
/// logs go there); removed when the run ends.
class ScratchDataDir {
  public:
    ScratchDataDir() {
        std::string pattern = (fs::temp_directory_path() / "ropeshot-sim-XXXXXX").string();
        if (mkdtemp(pattern.data())) {
            path_ = pattern;
            rs::paths::SetDataDir(path_);
        }
    }
    ~ScratchDataDir() {
        if (path_.empty()) return;
        rs::Analytics::Flush();
        rs::paths::ClearDataDir();
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    ScratchDataDir(const ScratchDataDir&) = delete;
    ScratchDataDir& operator=(const ScratchDataDir&) = delete;

  private:
    fs::path path_;
};

bool ParseSize(const std::string& s, int& w, int& h) {
    std::smatch m;
    static const std::regex re(R"((\d{1,5})x(\d{1,5}))");
    if (!std::regex_match(s, m, re)) return false;
    w = std::stoi(m[1]);
    h = std::stoi(m[2]);
    return w > 0 && h > 0;
}

struct ChildResult {
    int exitCode = -1;
    int signal = 0;
    std::string output;
};

/// Runs this program again with `args` (no shell) and collects what it prints.
ChildResult RunSelf(const std::vector<std::string>& args) {
    ChildResult r;
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) {
        r.output = "cannot find the running program: " + ec.message() + "\n";
        return r;
    }
    int fds[2];
    if (pipe(fds) != 0) {
        r.output = "cannot create a pipe\n";
        return r;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_addclose(&fa, fds[1]);
    std::vector<std::string> all{self.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, self.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        r.output = "cannot start " + self.string() + "\n";
        return r;
    }
    char buf[4096];
    for (;;) {
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n > 0)
            r.output.append(buf, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    return r;
}

/// Runs `count` jobs on `jobs` threads; job i is `fn(i)`.
void Parallel(int count, int jobs, const std::function<void(int)>& fn) {
    std::atomic<int> next{0};
    std::vector<std::thread> pool;
    for (int j = 0; j < std::max(1, std::min(jobs, count)); ++j)
        pool.emplace_back([&] {
            for (int i = next++; i < count; i = next++)
                fn(i);
        });
    for (auto& t : pool)
        t.join();
}

std::vector<std::string> Lines(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

/// Level numbers of the scenes named "Level<N>", ascending.
std::vector<int> LevelNumbers(rs::World& world) {
    static const std::regex re(R"(Level([1-9][0-9]{0,3}))");
    std::vector<int> out;
    for (auto& name : world.scenes().SceneNames()) {
        std::smatch m;
        if (std::regex_match(name, m, re)) out.push_back(std::stoi(m[1]));
    }
    std::sort(out.begin(), out.end());
    return out;
}

fs::path LevelFile(int n) {
    return rs::paths::ContentDir() / "levels" / ("Level" + std::to_string(n) + ".json");
}

/// The level file's "solution" timeline; nullopt when the file has none. Throws ContentError.
std::optional<rs::InputTimeline> LevelSolution(int n) {
    const fs::path file = LevelFile(n);
    const std::string display = "content/levels/Level" + std::to_string(n) + ".json";
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream ss;
    ss << in.rdbuf();
    rs::Json j = rs::Json::parse(ss.str(), nullptr, false, true);
    if (j.is_discarded() || !j.is_object()) throw rs::ContentError(display + ": not valid JSON");
    if (!j.contains("solution")) return std::nullopt;
    return rs::InputTimeline::Parse(j["solution"], display + ": solution");
}

/// What passing level `n` with its best score saves in a fresh store.
rs::LevelExpectation ExpectationFor(int n) {
    rs::LevelExpectation e;
    e.scene = "Level" + std::to_string(n);
    e.maxShots = rs::ScoreCalculator::BestScoreArrows(n);
    e.score = rs::ScoreCalculator::GetLevelScore(n, e.maxShots);
    e.prefs[rs::PrefKeys::ScoreLevel(n)] = e.score;
    e.prefs[rs::PrefKeys::ScoreLevelTemp(n)] = e.score;
    e.prefs[rs::PrefKeys::LevelOpen(n + 1)] = 1;
    e.prefs[rs::PrefKeys::CurrentLevel] = n;
    return e;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] sim

struct SimArgs {
    std::string scene;
    std::string input;
    double seconds = 0.0;
    std::string trace;
    std::string dataDir;
};

int RunSim(const SimArgs& a) {
    rs::Log::SetQuiet(true);
    try {
        rs::InputTimeline tl;
        if (!a.input.empty()) tl = rs::InputTimeline::Load(a.input);
        for (auto& w : tl.warnings)
            std::cerr << "ropeshot sim: " << w << '\n';

        rs::SimOptions o;
        o.scene = a.scene;
        o.seconds = a.seconds > 0 ? a.seconds : std::max(10.0, tl.EndTime() + 5.0);
        std::optional<ScratchDataDir> scratch;
        if (!a.dataDir.empty()) {
            o.prefs = rs::SimOptions::Prefs::DataDir;
            o.dataDir = a.dataDir;
        } else {
            scratch.emplace();
        }
        std::ofstream traceFile;
        const bool traceToStdout = a.trace == "-";
        if (traceToStdout) {
            o.traceOut = &std::cout;
        } else if (!a.trace.empty()) {
            traceFile.open(a.trace, std::ios::binary | std::ios::trunc);
            if (!traceFile) {
                std::cerr << "ropeshot sim: cannot write the trace file " << a.trace << '\n';
                return 2;
            }
            o.traceOut = &traceFile;
        }
        rs::SimResult r = rs::RunSimulation(o, tl);
        if (!traceToStdout) std::cout << r.events.back().dump() << '\n';
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "ropeshot sim: " << e.what() << '\n';
        return 2;
    }
}

// ---------------------------------------------------------------------------------------------
// [SECTION] check

/// Every scene and template: parsed, and every field of every component decoded.
std::vector<std::string> CheckContent(rs::World& world, std::optional<std::string> onlyScene) {
    std::vector<std::string> problems;
    if (!onlyScene) problems = world.scenes().CheckAll();
    auto known = [&](const std::string& m) {
        return std::find(problems.begin(), problems.end(), m) != problems.end();
    };
    for (auto& name : world.scenes().SceneNames()) {
        if (onlyScene && name != *onlyScene) continue;
        try {
            world.CheckScene(*world.scenes().Scene(name));
        } catch (const rs::ContentError& e) {
            if (!known(e.what())) problems.push_back(e.what());
        }
    }
    if (onlyScene) return problems;
    const fs::path tdir = world.scenes().contentDir() / "templates";
    std::error_code ec;
    if (fs::is_directory(tdir, ec))
        for (auto& f : fs::recursive_directory_iterator(tdir, ec)) {
            if (f.path().extension() != ".json") continue;
            const std::string rel =
                fs::relative(f.path(), world.scenes().contentDir()).replace_extension("").string();
            // Include files are checked with the scenes that include them.
            std::ifstream in(f.path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            const rs::Json j = rs::Json::parse(text.str(), nullptr, false, true);
            if (j.is_object() && j.contains("objects")) continue;
            try {
                world.CheckTemplate(world.scenes().GetTemplate(rel));
            } catch (const rs::ContentError& e) {
                if (!known(e.what())) problems.push_back(e.what());
            }
        }
    return problems;
}

std::vector<std::string> CheckOneLevel(int n) {
    std::optional<rs::InputTimeline> solution;
    try {
        solution = LevelSolution(n);
    } catch (const rs::ContentError& e) {
        return {"Level" + std::to_string(n) + ": " + e.what()};
    }
    return rs::CheckLevel(ExpectationFor(n), solution);
}

int RunCheck(int level, int jobs, bool noContent) {
    rs::Log::SetQuiet(true);
    ScratchDataDir scratch;
    std::vector<std::string> failures;
    int passed = 0;
    int failed = 0;
    auto world = rs::MakeContentWorld();

    std::vector<int> levels = LevelNumbers(*world);
    if (level > 0) {
        if (std::find(levels.begin(), levels.end(), level) == levels.end()) {
            std::cout << "Level" << level << ": no such scene\n0 passed, 1 failed\n";
            return 1;
        }
        levels = {level};
    }
    if (!noContent) {
        auto problems = CheckContent(
            *world, level > 0 ? std::optional<std::string>("Level" + std::to_string(level)) : std::nullopt);
        for (auto& p : problems)
            failures.push_back("content: " + p);
        failed += static_cast<int>(problems.size());
    }

    std::vector<std::vector<std::string>> perLevel(levels.size());
    if (jobs > 1 && levels.size() > 1) {
        // Each level runs in a process of its own: the engine keeps one world, one trace and one
        // preference store per process, and a level that crashes takes only itself down.
        Parallel(static_cast<int>(levels.size()), jobs, [&](int i) {
            const int n = levels[static_cast<std::size_t>(i)];
            ChildResult c = RunSelf({"check", "--level", std::to_string(n), "--no-content"});
            auto& out = perLevel[static_cast<std::size_t>(i)];
            for (auto& line : Lines(c.output))
                if (line.find(" passed, ") == std::string::npos) out.push_back(line);
            if (c.signal)
                out.push_back("Level" + std::to_string(n) + ": the check crashed (signal " +
                              std::to_string(c.signal) + ")");
            else if (c.exitCode != 0 && out.empty())
                out.push_back("Level" + std::to_string(n) + ": the check failed (exit " +
                              std::to_string(c.exitCode) + ")");
        });
    } else {
        for (std::size_t i = 0; i < levels.size(); ++i)
            perLevel[i] = CheckOneLevel(levels[i]);
    }
    for (auto& lines : perLevel) {
        if (lines.empty())
            ++passed;
        else
            ++failed;
        failures.insert(failures.end(), lines.begin(), lines.end());
    }
    for (auto& f : failures)
        std::cout << f << '\n';
    std::cout << passed << " passed, " << failed << " failed\n";
    return failed == 0 ? 0 : 1;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] solve

/// The launch speed per world unit of pull in the scene: the bow's "force" over the mass of the
/// rigid body on its arrow template. 0 when the scene has no such bow.
float SpeedPerPull(rs::World& world) {
    for (rs::Object* o : world.AllObjects())
        for (auto& c : o->components()) {
            if (!c->type() || c->type()->name != "Bow") continue;
            const rs::Json f = rs::SaveFields(c.get(), c->type()->fields);
            const float force = f.value("force", 0.0f);
            float mass = 1.0f;
            if (f.contains("arrow") && f["arrow"].is_string()) {
                try {
                    const rs::Template t = world.scenes().GetTemplate(f["arrow"].get<std::string>());
                    for (auto& cd : t.desc().components)
                        if (cd.type->name == "Rigidbody2D") mass = cd.fields.value("mass", 1.0f);
                } catch (const rs::ContentError&) {
                }
            }
            return mass > 0 ? force / mass : 0.0f;
        }
    return 0.0f;
}

rs::SolveSpec SpecFor(int n) {
    rs::SolveSpec spec;
    spec.scene = "Level" + std::to_string(n);
    spec.maxShots = rs::ScoreCalculator::BestScoreArrows(n);
    spec.targetTag = rs::Tags::Link;
    spec.releaseTimes = {0.5, 1.0, 2.0, 3.0};
    spec.aimPullLengths = {1.0f, 1.5f, 2.0f, 2.5f, 3.0f};
    for (int a = 0; a < 360; a += 15)
        spec.gridAngles.push_back(static_cast<float>(a));
    spec.gridLengths = {120.0f, 240.0f, 360.0f};
    auto world = rs::MakeContentWorld();
    rs::SimOptions o;
    o.scene = spec.scene;
    o.seconds = 1.0 / 60.0;
    rs::RunSimulation(*world, o);
    spec.speedPerPull = SpeedPerPull(*world);
    return spec;
}

/// A point as written into files: the float's value to the ten-thousandth of a unit it was made with.
double Wu(float v) {
    return std::round(static_cast<double>(v) * 10000.0) / 10000.0;
}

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
        rs::SolveSpec spec = SpecFor(level);
        rs::SolveOutcome best;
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
            std::vector<rs::SolveOutcome> outs(static_cast<std::size_t>(jobs));
            Parallel(jobs, jobs, [&](int i) {
                ChildResult c = RunSelf({"solve", "--level", std::to_string(level), "--worker",
                                         std::to_string(i) + "/" + std::to_string(jobs)});
                for (auto& line : Lines(c.output)) {
                    rs::Json j = rs::Json::parse(line, nullptr, false);
                    if (j.is_discarded() || !j.is_object()) continue;
                    auto& o = outs[static_cast<std::size_t>(i)];
                    o.found = j.value("found", false);
                    o.result.score = j.value("score", 0);
                    o.candidatesTried = j.value("candidates", 0);
                    for (auto& s : j["shots"])
                        o.shots.push_back({s["t"].get<double>(),
                                           {s["shot"][0].get<float>(), s["shot"][1].get<float>()},
                                           s["hold"].get<float>()});
                }
            });
            int tried = 0;
            for (auto& o : outs) {
                tried += o.candidatesTried;
                const bool better =
                    o.found && (!best.found || o.result.score > best.result.score ||
                                (o.result.score == best.result.score && o.shots.size() < best.shots.size()));
                if (better) best = o;
            }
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
        if (!best.found) {
            std::cerr << "ropeshot solve: no passing shots found for Level" << level << " ("
                      << best.candidatesTried << " candidates)\n";
            return 1;
        }
        if (write) {
            const fs::path file = LevelFile(level);
            std::ifstream in(file, std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            // Keep the level file's own key order.
            nlohmann::ordered_json j = nlohmann::ordered_json::parse(ss.str(), nullptr, false, true);
            if (j.is_discarded() || !j.is_object()) {
                std::cerr << "ropeshot solve: cannot read " << file << '\n';
                return 2;
            }
            nlohmann::ordered_json events = nlohmann::ordered_json::array();
            for (auto& shot : best.shots)
                events.push_back(
                    {{"t", shot.t}, {"shot", {Wu(shot.point.x), Wu(shot.point.y)}}, {"hold", shot.hold}});
            j["solution"] = {{"events", events}};
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << j.dump(2) << '\n';
            std::cout << "wrote the solution into " << file.string() << '\n';
        }
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "ropeshot solve: " << e.what() << '\n';
        return 2;
    }
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Ropeshot: a 2D physics puzzle game. Without a subcommand it starts the game."};
    app.require_subcommand(0, 1);

    rs::PlayOptions play;
    std::string playDataDir;
    auto* playCmd = app.add_subcommand("play", "Open the window and play");
    playCmd->add_option("--scene", play.scene, "First scene (default: the startup loading screen)");
    playCmd->add_option("--data-dir", playDataDir, "Keep saved progress, logs and analytics here");
    playCmd->add_flag("--fullscreen", play.fullscreen, "Start in fullscreen");
    playCmd->add_option("--quit-after", play.quitAfter, "Quit after this many seconds (0: run until closed)")
        ->check(CLI::NonNegativeNumber);

    rs::ShotOptions shot;
    std::string shotInput, shotOut, shotSize, shotDataDir;
    auto* shotCmd = app.add_subcommand("shot", "Run a scene in simulation mode and save one frame as a PNG");
    shotCmd->add_option("--scene", shot.scene, "Scene to run")->required();
    shotCmd->add_option("--input", shotInput, "Input timeline (JSON)")->check(CLI::ExistingFile);
    shotCmd->add_option("--at", shot.at, "Game time of the frame, in seconds")
        ->required()
        ->check(CLI::NonNegativeNumber);
    shotCmd->add_option("--out", shotOut, "PNG file to write")->required();
    shotCmd->add_option("--size", shotSize, "Picture size WxH (default 1280x720)");
    shotCmd->add_option("--data-dir", shotDataDir, "Data directory");
    shotCmd->add_flag("--debug", shot.debugView, "Draw the debug view (colliders, guides)");

    SimArgs sim;
    auto* simCmd = app.add_subcommand("sim", "Run a scene without a window and print how it ended");
    simCmd->add_option("--scene", sim.scene, "Scene to run")->required();
    simCmd->add_option("--input", sim.input, "Input timeline (JSON)")->check(CLI::ExistingFile);
    simCmd
        ->add_option("--seconds", sim.seconds, "Seconds of game time (default: 10, or 5 past the last input)")
        ->check(CLI::PositiveNumber);
    simCmd->add_option("--trace", sim.trace,
                       "Write the trace as JSON lines to FILE, or - for standard output");
    simCmd->add_option("--data-dir", sim.dataDir, "Keep the preference store here (default: in memory)");

    int checkLevel = 0, checkJobs = 1;
    bool checkNoContent = false;
    auto* checkCmd = app.add_subcommand("check", "Check all content and every level's solution");
    checkCmd->add_option("--level", checkLevel, "Only this level")->check(CLI::Range(1, 100000));
    checkCmd->add_option("--jobs", checkJobs, "Levels checked at once")->check(CLI::Range(1, 256));
    checkCmd->add_flag("--no-content", checkNoContent, "Skip the content check")->group("");

    int solveLevel = 0, solveJobs = 1;
    bool solveWrite = false;
    std::string solveWorker;
    auto* solveCmd = app.add_subcommand("solve", "Search for shots that pass a level");
    solveCmd->add_option("--level", solveLevel, "Level to solve")->required()->check(CLI::Range(1, 100000));
    solveCmd->add_option("--jobs", solveJobs, "Search processes")->check(CLI::Range(1, 256));
    solveCmd->add_flag("--write", solveWrite, "Write the solution into the level file");
    solveCmd->add_option("--worker", solveWorker, "I/J: one worker's share of the search")->group("");

    CLI11_PARSE(app, argc, argv);

    if (*shotCmd) {
        if (!shotInput.empty()) shot.inputFile = shotInput;
        shot.out = shotOut;
        if (!shotDataDir.empty()) shot.dataDir = shotDataDir;
        if (!shotSize.empty() && !ParseSize(shotSize, shot.width, shot.height)) {
            std::cerr << "ropeshot shot: --size expects WxH, for example 1280x720\n";
            return 2;
        }
        return rs::RunShot(shot);
    }
    if (*simCmd) return RunSim(sim);
    if (*checkCmd) return RunCheck(checkLevel, checkJobs, checkNoContent);
    if (*solveCmd) return RunSolve(solveLevel, solveJobs, solveWrite, solveWorker);
    if (!playDataDir.empty()) play.dataDir = playDataDir;
    return rs::RunPlay(play);
}
