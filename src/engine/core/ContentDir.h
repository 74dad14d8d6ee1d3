#pragma once
// Where the game's content (scenes, levels, art, audio) is read from. One rule for the whole
// program, so that an installed game, a prefix moved after installing and a build tree each find
// their own files.

#include <filesystem>
#include <string_view>

namespace rs {

/// The content directory: $ROPESHOT_CONTENT when set and not empty; else the installed content
/// beside the running program (../share/ropeshot from its directory, with the default install
/// layout) when that directory exists; else the source tree's content/ folder, for a program run
/// from its build tree. $ROPESHOT_CONTENT is read at every call; the rest is found once.
std::filesystem::path ContentDir();

/// The rule of ContentDir, given what it reads from the process: `override` is
/// $ROPESHOT_CONTENT (empty when unset), `program` the running program's file (empty when not
/// known), `fromProgramDir` where the install puts the content, relative to the program's
/// directory, and `sourceTree` the source tree.
std::filesystem::path FindContentDir(std::string_view override, const std::filesystem::path& program,
                                     const std::filesystem::path& fromProgramDir,
                                     const std::filesystem::path& sourceTree);

} // namespace rs
