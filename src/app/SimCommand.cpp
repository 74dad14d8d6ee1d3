// `ropeshot sim`: a scene run without a window, its trace, and how it ended as one JSON line.
#include "app/Command.h"
#include "app/CommandSupport.h"

#include "engine/core/Content.h"
#include "engine/core/Log.h"
#include "engine/services/PreferenceStore.h"
#include "engine/sim/Run.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>

namespace app {
namespace {

struct SimArgs {
    std::string scene;
    std::string input;
    double seconds = 0.0;
    std::string trace;
    std::string dataDir;
};

/// Flushes `out`; false (with the reason on stderr) when the output is gone: a full disk or a
/// closed standard output must not end a run as if all went well.
bool Flushed(std::ostream& out, const std::string& what) {
    out.flush();
    if (out) return true;
    std::cerr << "ropeshot sim: cannot write " << what << ": "
              << (&out == &std::cout ? OutputProblem(errno) : std::string(std::strerror(errno))) << '\n';
    return false;
}

int RunSim(const SimArgs& a) {
    rs::Log::SetQuiet(true);
    // The run's own log lines go to the trace; errors (a store that cannot be used, content that
    // cannot be copied) also go to standard error, so a script sees them without a trace.
    const int sink = rs::Log::AddSink([](bool isError, std::string_view line) {
        if (isError) std::cerr << "ropeshot sim: " << line << '\n';
    });
    struct SinkGuard {
        int id;
        ~SinkGuard() { rs::Log::RemoveSink(id); }
    } guard{sink};
    try {
        rs::InputTimeline tl;
        if (!a.input.empty()) tl = rs::InputTimeline::Load(a.input);
        for (auto& w : tl.warnings)
            std::cerr << "ropeshot sim: " << w << '\n';

        rs::SimOptions o;
        o.scene = a.scene;
        if (IsLevelFileArg(a.scene)) {
            // A player's level file: read through the content reader's limits, then run as its
            // own scene.
            std::string error;
            const auto f = UseLevelFile(a.scene, &error);
            if (!f) {
                std::cerr << "ropeshot sim: " << error << '\n';
                return 2;
            }
            o.scene = f->scene;
        }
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
        if (traceFile.is_open() && !Flushed(traceFile, "the trace file " + a.trace)) return 2;
        if (!Flushed(std::cout, traceToStdout ? "the trace" : "the result")) return 2;
        if (!a.dataDir.empty() && (!rs::prefs::Current() || !rs::prefs::Current()->IsPersistent())) {
            std::cerr << "ropeshot sim: nothing was saved in " << a.dataDir << '\n';
            return 3;
        }
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "ropeshot sim: " << e.what() << '\n';
        return 2;
    }
}

} // namespace

Command AddSimCommand(CLI::App& app) {
    auto a = std::make_shared<SimArgs>();
    auto* cmd = app.add_subcommand("sim", "Run a scene without a window and print how it ended");
    cmd->add_option("--scene", a->scene, "Scene to run, or a level file (a player's own, FILE.json)")
        ->required()
        ->check(SceneName());
    cmd->add_option("--input", a->input, "Input timeline (JSON)")->check(CLI::ExistingFile);
    cmd->add_option("--seconds", a->seconds, "Seconds of game time (default: 10, or 5 past the last input)")
        ->check(GameSeconds(false));
    cmd->add_option("--trace", a->trace, "Write the trace as JSON lines to FILE, or - for standard output");
    cmd->add_option("--data-dir", a->dataDir, "Keep the preference store here (default: in memory)");
    return {cmd, [a] { return RunSim(*a); }};
}

} // namespace app
