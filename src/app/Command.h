#pragma once
// One `ropeshot` subcommand: the options it adds to the command line and what it runs once the
// line is parsed. Each subcommand lives in a file of its own (PlayCommand.cpp, ShotCommand.cpp,
// SimCommand.cpp, CheckCommand.cpp, SolveCommand.cpp, RateCommand.cpp, EditCommand.cpp); main.cpp holds the
// table of them.
#include <CLI/CLI.hpp>

#include <functional>

namespace app {

struct Command {
    CLI::App* cli = nullptr;
    /// Runs the parsed command and returns the process exit code.
    std::function<int()> run;
};

Command AddPlayCommand(CLI::App& app);
Command AddShotCommand(CLI::App& app);
Command AddSimCommand(CLI::App& app);
Command AddCheckCommand(CLI::App& app);
Command AddSolveCommand(CLI::App& app);
Command AddRateCommand(CLI::App& app);
Command AddEditCommand(CLI::App& app);

} // namespace app
