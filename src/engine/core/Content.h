#pragma once
// Scene and template files. Files are parsed once into descriptions (ObjectDesc trees) that
// are checked completely before anything is created, so bad content gives one clear error
// naming the file, the object path and the field, and never a half-loaded scene.
//
// The format is documented in docs/content-format.md.
#include "engine/core/Math.h"
#include "engine/core/Registry.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace rs {

/// The first scene of the application (the startup loading screen): what `ropeshot play` and
/// random play start from.
inline constexpr const char* kStartupScene = "Startup";

struct ComponentDesc {
    const ComponentType* type = nullptr;
    Json fields; // the component's JSON object, minus "type"
};

struct ObjectDesc {
    std::string name = "Object";
    std::string id; // "@id" target; unique within its file
    std::string tag = "Untagged";
    int layer = 0;
    bool active = true;
    Vec3 position{0, 0, 0};
    Vec3 rotation{0, 0, 0}; // Euler degrees
    Vec3 scale{1, 1, 1};
    std::vector<ComponentDesc> components;
    std::vector<ObjectDesc> children;
    std::string source; // "file: path" for messages
};

/// An object tree in a file that can be created many times (Instantiate).
class Template {
  public:
    Template() = default;
    Template(std::string path, std::shared_ptr<const ObjectDesc> desc)
        : path_(std::move(path)), desc_(std::move(desc)) {}
    explicit operator bool() const { return static_cast<bool>(desc_); }
    const std::string& path() const { return path_; }
    const ObjectDesc& desc() const { return *desc_; }
    const ObjectDesc* root() const { return desc_.get(); }

  private:
    std::string path_;
    std::shared_ptr<const ObjectDesc> desc_;
};

struct SceneDesc {
    std::string name;
    std::string file;
    std::vector<ObjectDesc> objects; // includes first, then the scene's own objects
    /// The file's "meta" and "solution" as written (null when absent): data the engine does not
    /// read, kept for the game (a level's hint) and the tools.
    Json meta;
    Json solution;
};

/// Reads a file of at most limits::kMaxFileBytes; throws ContentError naming `display`.
std::string ReadTextFile(const std::filesystem::path& p, const std::string& display);

/// Why `path`, as content names another file (a template, an include, a picture), cannot lie
/// inside the content folder: it is absolute or climbs out with ".."; empty when it can.
std::string ContentPathProblem(const std::string& path);
/// Why `file` cannot be read as content of `contentDir`: it is missing, a link that loops, a
/// link (or a folder link) that leads out of the content folder, or no regular file (a folder,
/// a FIFO that would block, a device); empty when it can. Links inside the folder are fine.
std::string ContentFileProblem(const std::filesystem::path& contentDir, const std::filesystem::path& file);
/// ReadTextFile of a file that must pass ContentFileProblem; throws ContentError naming `display`.
std::string ReadContentText(const std::filesystem::path& contentDir, const std::filesystem::path& file,
                            const std::string& display);
/// ReadJsonFile of a file that must pass ContentFileProblem; throws ContentError naming `display`.
Json ReadContentJson(const std::filesystem::path& contentDir, const std::filesystem::path& file,
                     const std::string& display);
/// The files directly in `dir` (or below it, when `recursive`) whose names end in `extension`,
/// sorted; what cannot be listed (a folder that vanished, a link that loops) is left out
/// rather than thrown: each file is then read, and judged, on its own.
std::vector<std::filesystem::path> ListContentFiles(const std::filesystem::path& dir,
                                                    const std::string& extension, bool recursive);
/// Throws ContentError when `j` nests deeper than limits::kMaxJsonDepth.
void CheckJsonDepth(const Json& j, const std::string& display);
/// ReadTextFile, parsed (comments allowed) and depth-checked; errors give the parser's position.
Json ReadJsonFile(const std::filesystem::path& p, const std::string& display);

/// The layer pairs content/physics.json says never collide (none without the file). Throws
/// ContentError naming the file and the entry.
std::vector<std::pair<int, int>> ReadIgnoredLayerPairs(const std::filesystem::path& contentDir);

/// Knows every scene and template under the content folder and parses them on demand (cached).
class SceneRegistry {
  public:
    explicit SceneRegistry(std::filesystem::path contentDir);
    const std::filesystem::path& contentDir() const { return contentDir_; }

    /// Exact name first, then ignoring case; nullopt when no scene matches.
    std::optional<std::string> Resolve(const std::string& name) const;
    std::vector<std::string> SceneNames() const;
    /// Registers an in-memory scene (tests); replaces any file scene of that name.
    void AddScene(const std::string& name, const Json& sceneJson);
    /// Registers an in-memory template under a path such as "templates/test_box".
    void AddTemplate(const std::string& path, const Json& objectJson);

    /// Parsed and checked description; throws ContentError.
    std::shared_ptr<const SceneDesc> Scene(const std::string& name);
    Template GetTemplate(const std::string& path);
    /// Checks every scene and template file; returns one message per bad file.
    std::vector<std::string> CheckAll();
    void ClearCache();

  private:
    std::shared_ptr<const SceneDesc> ParseScene(const std::string& name, const Json& j,
                                                const std::string& file);
    Json ReadFile(const std::filesystem::path& p, const std::string& display);

    std::filesystem::path contentDir_;
    std::map<std::string, std::filesystem::path> sceneFiles_;
    std::map<std::string, Json> memScenes_;
    std::map<std::string, Json> memTemplates_;
    std::map<std::string, std::shared_ptr<const SceneDesc>> sceneCache_;
    // Only the scenes used last stay parsed: a long session visits all 280 levels, and keeping
    // every one of them would grow memory with each new level for no gain (a parse is quick).
    static constexpr std::size_t kCachedScenes = 16;
    std::map<std::string, std::uint64_t> sceneLastUse_;
    std::uint64_t sceneUseClock_ = 0;
    std::map<std::string, Template> templateCache_;
    std::vector<std::string> templateStack_; // cycle detection
    /// Levels above the template being read: where its instance (or the behaviour copying it) sits.
    int depthBase_ = 0;
    void CheckCopies(const ObjectDesc& d, int depth);
    friend class DescParser;
};

} // namespace rs
