#pragma once
// Where the game's content (scenes, levels, art, audio) is read from. One rule for the whole
// program, so that an installed game, a prefix moved after installing and a build tree each find
// their own files, and an installed game whose content is gone says so instead of reading
// another copy.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace rs {

/// Where the content was looked for, and where it was found.
struct ContentLocation {
    /// The content directory; when nothing was found, the first place looked (so that what is
    /// read later fails naming it), or empty when there was none.
    std::filesystem::path dir;
    bool found = false;
    /// Every directory looked in, in order.
    std::vector<std::filesystem::path> lookedIn;
};

/// The rule of ContentDir, given what it reads from the process: `override` is
/// $ROPESHOT_CONTENT (empty when unset), `program` the running program's file (empty when not
/// known), `fromProgramDir` where the install puts the content, relative to the program's
/// directory, `buildTree` the build tree the program was built in and `sourceTree` the source
/// tree it was built from.
///   1. `override` when it is not empty;
///   2. the installed content beside the program, when that directory exists;
///   3. the source tree's content/, only when the program lies in its own build tree;
///   4. else nothing: an installed program never falls back on the source tree it was built
///      from, which a packager's machine may still hold.
ContentLocation FindContent(std::string_view override, const std::filesystem::path& program,
                            const std::filesystem::path& fromProgramDir,
                            const std::filesystem::path& buildTree, const std::filesystem::path& sourceTree);

/// FindContent for this process. The browser build, which cannot name its own file, reads the
/// content from the source tree's path, where its data file puts it.
ContentLocation FindContent();

/// The content directory: FindContent().dir. $ROPESHOT_CONTENT is read at every call; the rest
/// is found once.
std::filesystem::path ContentDir();

/// The message for a content directory that was not found, naming the directories looked in.
std::string MissingContentMessage(const ContentLocation& where);

} // namespace rs
