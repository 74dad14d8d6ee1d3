// The `ropeshot` command: play the game, take a screenshot of a scripted run, run a scene in
// simulation mode, check every level, search for a level's solution, or rate how hard a level is.
#include "app/Command.h"
#include "app/CommandSupport.h"
#include "engine/core/ContentDir.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

/// A standard stream the caller closed is taken by a file that refuses every write. Left closed,
/// the next file the game opens (the analytics log, a level being read) would get its number,
/// and the results meant for the caller would be written into that file; this way they fail to
/// be written, and the command says so and exits with an error.
void HoldClosedStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1) continue;
        if (fd == STDOUT_FILENO) app::NoteStandardOutputClosed();
        const int held = open(fd == 0 ? "/dev/null" : "/dev/full", fd == 0 ? O_RDONLY : O_WRONLY);
        if (held >= 0 && held != fd) {
            dup2(held, fd);
            close(held);
        }
    }
}

/// The options the program answers itself, with or without a subcommand.
bool IsProgramOption(std::string_view arg) {
    return arg == "-h" || arg == "--help" || arg == "--version";
}

} // namespace

int main(int argc, char** argv) {
    HoldClosedStandardStreams();
    CLI::App cli{"Ropeshot: a 2D physics puzzle game. Without a subcommand it starts the game, taking the "
                 "options of play (ropeshot --fullscreen)."};
    cli.require_subcommand(0, 1);
    cli.set_version_flag("--version", "ropeshot " ROPESHOT_VERSION, "Print the version and exit");

    // The first command also runs when none is named.
    const std::array commands = {app::AddPlayCommand(cli),  app::AddShotCommand(cli),
                                 app::AddSimCommand(cli),   app::AddCheckCommand(cli),
                                 app::AddSolveCommand(cli), app::AddRateCommand(cli),
                                 app::AddEditCommand(cli)};

    // `ropeshot --fullscreen` is `ropeshot play --fullscreen`, as `ropeshot` is `ropeshot play`:
    // options that come before any subcommand are the game's, unless they are the program's own.
    std::vector<char*> args(argv, argv + argc);
    static char play[] = "play";
    if (argc > 1 && argv[1][0] == '-' && !IsProgramOption(argv[1])) args.insert(args.begin() + 1, play);
    argc = static_cast<int>(args.size());
    argv = args.data();

    CLI11_PARSE(cli, argc, argv);

    // Every command reads the content; --help and --version, answered above, do not.
    if (const rs::ContentLocation content = rs::FindContent(); !content.found) {
        std::fprintf(stderr, "ropeshot: %s\n", rs::MissingContentMessage(content).c_str());
        return 1;
    } else if (std::error_code ec; !std::filesystem::is_directory(content.dir, ec)) {
        // A folder named by ROPESHOT_CONTENT is taken as given: it must be there.
        const bool absent = !ec || ec == std::errc::no_such_file_or_directory;
        std::fprintf(stderr, "ropeshot: the content folder %s %s\n", content.dir.c_str(),
                     absent ? "does not exist" : ("cannot be read (" + ec.message() + ")").c_str());
        return 1;
    }

    for (const app::Command& c : commands)
        if (*c.cli) return c.run();
    return commands.front().run();
}
