// The preference file lives on the player's disk, where it can be cut short by a full disk,
// overwritten by another program or damaged by a crash. Whatever the file holds, opening it
// must give a usable store: a damaged file is set aside and a fresh one started, and a value
// written afterwards must read back, in this run and after reopening.
#include "engine/core/Log.h"
#include "engine/services/PreferenceStore.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

fs::path gDir;

// /dev/shm keeps the store's fsyncs cheap, so the fuzzer spends its time in the open path.
fs::path MakeDir() {
    std::error_code ec;
    fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "ropeshot-fuzz-prefs-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern;
}

void RemoveDir() {
    std::error_code ec;
    if (!gDir.empty()) fs::remove_all(gDir, ec);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    rs::Log::SetQuiet(true);
    gDir = MakeDir();
    std::atexit(RemoveDir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(gDir, ec))
        fs::remove_all(entry.path(), ec);
    const fs::path file = gDir / "progress.sqlite";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    bool persistent = false;
    {
        rs::PreferenceStore store(file);
        // Reading any key of a store that opened is fine, whatever it held.
        (void)store.GetInt("currentLevel", 0);
        (void)store.All();
        store.SetInt("Score_Level7", 300);
        if (store.GetInt("Score_Level7", 0) != 300) std::abort();
        persistent = store.IsPersistent();
    }
    if (persistent) {
        // The write went to a sound store: it is there after reopening.
        rs::PreferenceStore again(file);
        if (again.GetInt("Score_Level7", 0) != 300) std::abort();
    }
    return 0;
}
