#include "engine/core/ContentDir.h"

#include <cstdlib>
#include <system_error>

namespace rs {
namespace {

bool IsDirectory(const std::filesystem::path& dir) {
    std::error_code ec;
    return std::filesystem::is_directory(dir, ec);
}

/// The same directory, links and ".." resolved as far as the directory exists.
bool SameDirectory(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code ea, eb;
    const auto ca = std::filesystem::weakly_canonical(a, ea);
    const auto cb = std::filesystem::weakly_canonical(b, eb);
    return !ea && !eb && ca == cb;
}

} // namespace

ContentLocation FindContent(std::string_view override, const std::filesystem::path& program,
                            const std::filesystem::path& fromProgramDir,
                            const std::filesystem::path& buildTree, const std::filesystem::path& sourceTree) {
    ContentLocation where;
    if (!override.empty()) {
        where.dir = std::filesystem::path(override);
        where.found = true;
        where.lookedIn.push_back(where.dir);
        return where;
    }
    if (program.empty()) return where;
    const auto installed = (program.parent_path() / fromProgramDir).lexically_normal();
    where.dir = installed;
    where.lookedIn.push_back(installed);
    if (IsDirectory(installed)) {
        where.found = true;
        return where;
    }
    if (!buildTree.empty() && !sourceTree.empty() && SameDirectory(program.parent_path(), buildTree)) {
        const auto source = sourceTree / "content";
        where.lookedIn.push_back(source);
        where.dir = source;
        where.found = IsDirectory(source);
    }
    return where;
}

ContentLocation FindContent() {
    if (const char* env = std::getenv("ROPESHOT_CONTENT"); env && *env)
        return FindContent(env, {}, {}, {}, {});
    static const ContentLocation found = [] {
#ifdef __EMSCRIPTEN__
        ContentLocation where;
        // The page's data file holds the content at the top of its file system: a player's
        // log names no folder of the machine the game was built on.
        where.dir = "/content";
        where.found = true;
        where.lookedIn.push_back(where.dir);
        return where;
#else
        // The program's own file, with every link resolved: a link to it elsewhere (say in
        // ~/bin) still finds the content of the prefix it was installed into.
        std::error_code ec;
        auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec) program.clear();
        return FindContent("", program, ROPESHOT_CONTENT_FROM_BINDIR, ROPESHOT_BUILD_DIR,
                           ROPESHOT_SOURCE_DIR);
#endif
    }();
    return found;
}

std::filesystem::path ContentDir() {
    return FindContent().dir;
}

std::string MissingContentMessage(const ContentLocation& where) {
    if (where.lookedIn.empty())
        return "the game's content was not found: the program cannot tell where it lies; set "
               "ROPESHOT_CONTENT "
               "to the content folder";
    std::string folders;
    for (const auto& dir : where.lookedIn) {
        if (!folders.empty()) folders += ", ";
        folders += dir.string();
    }
    return "the game's content was not found; looked in " + folders +
           ". Install the game again, or set ROPESHOT_CONTENT to the content folder";
}

} // namespace rs
