// `ropeshot edit [FILE]`: the window, opened on the level editor. With FILE, the editor starts on
// that level (a new one when the file does not exist yet) and Save writes it back there; a file of
// the game's own content is opened as a copy and never written.
#include "app/App.h"
#include "app/Command.h"
#include "app/CommandSupport.h"
#include "editor/EditorSession.h"
#include "editor/LevelDocument.h"
#include "engine/core/Content.h"
#include "engine/core/ContentDir.h"

#include <filesystem>
#include <iostream>
#include <memory>

namespace app {

namespace {

bool InsideContent(const std::filesystem::path& file) {
    std::error_code ec;
    const auto content = std::filesystem::weakly_canonical(rs::ContentDir(), ec);
    const auto path = std::filesystem::weakly_canonical(std::filesystem::absolute(file), ec);
    const auto rel = path.lexically_relative(content);
    return !rel.empty() && *rel.begin() != "..";
}

} // namespace

// Registers the options now and returns a function that runs after parsing: it prepares the shared
// editor session, copies the given options into the play options, and hands over to RunPlay. It
// returns 1 when the level cannot be read, 2 when the size is malformed, and otherwise RunPlay's
// own result.
Command AddEditCommand(CLI::App& app) {
    struct Args {
        rs::PlayOptions play;
        std::string file, dataDir, size, trace;
    };
    // CLI11 writes into these fields during parsing, after this function has returned. The
    // lambda's copy of the shared pointer keeps them alive until the command runs.
    auto a = std::make_shared<Args>();
    auto* cmd = app.add_subcommand("edit", "Open the window on the level editor");
    cmd->add_option("FILE", a->file, "A level file to edit (made when it does not exist)");
    cmd->add_option("--data-dir", a->dataDir, "Keep saved progress, levels, logs and analytics here");
    cmd->add_option("--quit-after", a->play.quitAfter, "Quit after this many seconds (0: run until closed)")
        ->check(GameSeconds(true));
    cmd->add_option("--size", a->size, "Window size WxH (default: the last one, else 1280x720)");
    cmd->add_option("--trace", a->trace, "Write the trace as JSON lines to FILE, or - for standard output");
    return {cmd, [a] {
                auto& session = rs::editor::EditorSession::Get();
                if (!a->file.empty()) {
                    const std::filesystem::path file(a->file);
                    std::error_code ec;
                    if (std::filesystem::exists(file, ec)) {
                        try {
                            const rs::Json level = rs::ReadJsonFile(file, a->file);
                            if (InsideContent(file)) {
                                // session.file is not set on this path, unlike the other two, so
                                // the session is given no path back to the game's own file.
                                session.Begin(rs::editor::LevelDocument::CopyOf(level, file.stem().string()),
                                              "a copy of " + file.filename().string());
                            } else {
                                session.Begin(level, a->file);
                                session.file = a->file;
                            }
                        } catch (const rs::ContentError& e) {
                            std::cerr << "ropeshot edit: " << e.what() << "\n";
                            return 1;
                        }
                    } else {
                        // A path that does not exist yet is no error: the session starts from an
                        // empty level and remembers where to save it.
                        session.Begin(rs::editor::LevelDocument::EmptyLevel(), a->file);
                        session.file = a->file;
                    }
                }
                // Options left out stay empty strings and are skipped, so the defaults in
                // PlayOptions remain in force.
                if (!a->dataDir.empty()) a->play.dataDir = a->dataDir;
                if (!a->trace.empty()) a->play.trace = a->trace;
                if (!a->size.empty()) {
                    int w = 0, h = 0;
                    // The size is checked here and not during parsing, so a bad one is reported
                    // after the level has been read but before RunPlay is called.
                    if (!ParseSize(a->size, w, h)) {
                        std::cerr << "ropeshot edit: --size expects WxH, for example 1280x720\n";
                        return 2;
                    }
                    a->play.width = w;
                    a->play.height = h;
                }
                a->play.scene = rs::editor::kEditorScene;
                return rs::RunPlay(a->play);
            }};
}

} // namespace app
