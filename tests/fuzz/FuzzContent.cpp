// Scene files are read by the loader before anything is created: whatever a file holds, the
// loader either builds a checked scene or throws ContentError naming the problem. This target
// feeds it arbitrary bytes, first as a scene file on disk (the path `ropeshot check` and scene
// loads take), then as an in-memory scene whose every field is checked; a scene that passes the
// checks is created and played for a few frames, since it must then also be safe to play.
#include "engine/core/Content.h"
#include "engine/core/ContentDir.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/services/PreferenceStore.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path gContent; // a content folder of our own: scenes/Fuzzed.json plus the real templates

// Templates no game file has, for what a scene can only do through templates: a chain one past
// the longest (templates/fuzz/chain/17 uses 16, which uses 15, ...) and a link that is itself a
// rope of such links. Seeds name them; the fuzzer may find other uses.
std::vector<std::pair<std::string, rs::Json>> FuzzTemplates() {
    std::vector<std::pair<std::string, rs::Json>> t;
    t.emplace_back("templates/fuzz/chain/1", rs::Json{{"name", "C1"}});
    for (int i = 2; i <= 17; ++i)
        t.emplace_back(
            "templates/fuzz/chain/" + std::to_string(i),
            rs::Json{{"name", "C" + std::to_string(i)},
                     {"children",
                      rs::Json::array({{{"template", "templates/fuzz/chain/" + std::to_string(i - 1)}}})}});
    t.emplace_back("templates/fuzz/selflink",
                   rs::Json{{"name", "Link"},
                            {"components", rs::Json::array({{{"type", "Rope"},
                                                             {"hook", "@h"},
                                                             {"linkTemplate", "templates/fuzz/selflink"},
                                                             {"links", 3}}})},
                            {"children", rs::Json::array({{{"template", "templates/hook"}, {"id", "h"}}})}});
    return t;
}

void RemoveContent() {
    std::error_code ec;
    if (gContent.empty()) return;
    fs::remove_all(gContent, ec);
    fs::remove_all(gContent.parent_path() / (gContent.filename().string() + "-outside"), ec);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    rs::Log::SetQuiet(true);
    // Behaviours may read or write progress; keep that off the disk.
    rs::prefs::OpenInMemory();
    std::string pattern = (fs::temp_directory_path() / "ropeshot-fuzz-content-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    gContent = pattern;
    std::atexit(RemoveContent);
    fs::create_directories(gContent / "scenes");
    // The game's own files, copied: the loader reads nothing through a link out of the content
    // folder it was given.
    std::error_code ec;
    for (const char* shared : {"art", "animations", "audio", "templates"})
        fs::copy(rs::ContentDir() / shared, gContent / shared, fs::copy_options::recursive, ec);
    // What the bad-content cases point at (their seeds name these): links that loop or lead out
    // of the folder, a FIFO, a file past the size limit.
    const fs::path outside = gContent.parent_path() / (gContent.filename().string() + "-outside");
    fs::create_directories(outside);
    std::ofstream(outside / "outside.json") << R"({"name": "Outside"})";
    std::ofstream(outside / "outside.svg") << "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 1 1'/>";
    fs::create_directories(gContent / "cases");
    fs::create_symlink("loop.json", gContent / "cases" / "loop.json", ec);
    mkfifo((gContent / "cases" / "fifo.json").c_str(), 0600);
    fs::create_symlink("/dev/zero", gContent / "cases" / "zero.json", ec);
    fs::create_symlink(outside / "outside.json", gContent / "cases" / "outside.json", ec);
    fs::create_symlink(outside / "outside.svg", gContent / "art" / "outside.svg", ec);
    std::ofstream(gContent / "cases" / "huge.json", std::ios::binary)
        << "{\"name\": \"" << std::string((16u << 20) + 16, 'x') << "\"}";
    for (const auto& [path, json] : FuzzTemplates()) {
        fs::create_directories((gContent / path).parent_path());
        std::ofstream(gContent / (path + ".json")) << json.dump();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(gContent / "scenes" / "Fuzzed.json", std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    try {
        rs::SceneRegistry files(gContent);
        (void)files.Scene("Fuzzed");
    } catch (const rs::ContentError&) {
    }

    rs::Json json = rs::Json::parse(text, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/true);
    if (json.is_discarded()) return 0;
    // Registering a scene copies its JSON, and a copy recurses once per level: a tree nested
    // past the limit is refused before that (the file path above refuses it the same way).
    try {
        rs::CheckJsonDepth(json, "scene Fuzzed");
    } catch (const rs::ContentError&) {
        return 0;
    }
    rs::World world;
    static const auto fuzzTemplates = FuzzTemplates();
    for (const auto& [path, templateJson] : fuzzTemplates)
        world.scenes().AddTemplate(path, templateJson);
    world.scenes().AddScene("Fuzzed", json);
    try {
        auto desc = world.scenes().Scene("Fuzzed");
        world.CheckScene(*desc);
        world.LoadSceneNow("Fuzzed");
    } catch (const rs::ContentError&) {
        return 0;
    }
    world.Step(3, rs::InputFrame{});
    return 0;
}
