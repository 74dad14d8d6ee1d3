// A level comes in from outside as a share code or as a file's text: whatever the bytes, the
// import either gives a level that passed every content limit or refuses it with a message,
// and never crashes, hangs or writes anything. This target feeds the same bytes to both forms,
// and once more as the packed bytes of a code with a checksum that matches them: a mutated code
// seldom keeps its checksum, and the unpacker must hold against bytes that do.
#include "editor/MyLevels.h"
#include "engine/core/Log.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        rs::Log::SetQuiet(true);
        return true;
    }();
    (void)quiet;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string error;
    if (!rs::editor::ImportCode(bytes, &error) && error.empty()) __builtin_trap();
    error.clear();
    if (!rs::editor::ImportCode(rs::editor::CodeOfPacked(bytes), &error) && error.empty()) __builtin_trap();
    error.clear();
    if (!rs::editor::ReadLevel(bytes, "fuzz", &error) && error.empty()) __builtin_trap();
    return 0;
}
