#include "engine/core/ContentDir.h"

#include <cstdlib>
#include <system_error>

namespace rs {

std::filesystem::path FindContentDir(std::string_view override, const std::filesystem::path& program,
                                     const std::filesystem::path& fromProgramDir,
                                     const std::filesystem::path& sourceTree) {
    if (!override.empty()) return std::filesystem::path(override);
    if (!program.empty()) {
        const auto installed = (program.parent_path() / fromProgramDir).lexically_normal();
        std::error_code ec;
        if (std::filesystem::is_directory(installed, ec)) return installed;
    }
    return sourceTree / "content";
}

std::filesystem::path ContentDir() {
    // The program's own file, with every link resolved: a link to it elsewhere (say in
    // ~/bin) still finds the content of the prefix it was installed into.
    static const std::filesystem::path program = [] {
        std::error_code ec;
        auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        return ec ? std::filesystem::path() : exe;
    }();
    const char* env = std::getenv("ROPESHOT_CONTENT");
    return FindContentDir(env ? env : "", program, ROPESHOT_CONTENT_FROM_BINDIR, ROPESHOT_SOURCE_DIR);
}

} // namespace rs
