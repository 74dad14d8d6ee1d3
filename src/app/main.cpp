// The `ropeshot` command: play the game, take a screenshot of a scripted run, run a scene in
// simulation mode, check every level, search for a level's solution, or rate how hard a level is.
#include "app/Command.h"

#include <array>

int main(int argc, char** argv) {
    CLI::App cli{"Ropeshot: a 2D physics puzzle game. Without a subcommand it starts the game."};
    cli.require_subcommand(0, 1);
    cli.set_version_flag("--version", "ropeshot " ROPESHOT_VERSION, "Print the version and exit");

    // The first command also runs when none is named.
    const std::array commands = {app::AddPlayCommand(cli),  app::AddShotCommand(cli),
                                 app::AddSimCommand(cli),   app::AddCheckCommand(cli),
                                 app::AddSolveCommand(cli), app::AddRateCommand(cli)};

    CLI11_PARSE(cli, argc, argv);

    for (const app::Command& c : commands)
        if (*c.cli) return c.run();
    return commands.front().run();
}
