/*
 * Reads scenes and templates from JSON into checked ObjectDesc trees; a mistake ends the read with
 * a ContentError that says where it is. SceneRegistry finds the JSON in memory or under the
 * content folder and hands it to a DescParser, which comes back to the registry for each template
 * an object names, so the two recurse through each other. templateStack_ and depthBase_ carry the
 * state of that recursion and stop cycles and deep nesting. Finished trees are cached, and a tree
 * that failed is not.
 */
#include "engine/core/Content.h"

#include "engine/core/Limits.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

namespace rs {

namespace fs = std::filesystem;

namespace {

// A key that is not listed is an error, so a new object field has to be added here as well as read
// in Parse. "comment" is let through and not read.
const std::set<std::string> kObjectKeys = {"name",       "id",       "tag",      "layer",
                                           "active",     "position", "rotation", "scale",
                                           "components", "children", "template", "comment"};

/// A mistake in how templates fit together rather than in one field: too deep a nesting or
/// chain, or a template that makes copies of itself (a rope whose links are that rope), which
/// would never end. Unlike a field's mistake it is never left for later: what it would stop is
/// the parse that would recurse or copy without end.
class StructureError : public ContentError {
  public:
    using ContentError::ContentError;
};

/// Sets the depth templates are read at for as long as it lives.
class DepthBaseScope {
  public:
    // The old depth is kept before the new one is written, and the destructor puts it back even
    // when a parse throws, so scopes inside one another unwind in order.
    DepthBaseScope(int& base, int value) : base_(base), saved_(base) { base_ = value; }
    ~DepthBaseScope() { base_ = saved_; }
    DepthBaseScope(const DepthBaseScope&) = delete;
    DepthBaseScope& operator=(const DepthBaseScope&) = delete;

  private:
    int& base_;
    int saved_;
};

/// Levels of objects in `d`'s tree, `d` itself counting 1.
int DepthOf(const ObjectDesc& d) {
    int deepest = 0;
    for (auto& c : d.children)
        deepest = std::max(deepest, DepthOf(c));
    return 1 + deepest;
}

// The root counts too, so a caller that has counted it already takes 1 off.
std::size_t CountObjects(const ObjectDesc& d) {
    std::size_t n = 1;
    for (auto& c : d.children)
        n += CountObjects(c);
    return n;
}

std::string Lower(std::string s) {
    // Taken as unsigned char because std::tolower is undefined for the negative values a plain
    // char can hold.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

} // namespace

/// Turns JSON objects into checked ObjectDesc trees, resolving template instances.
class DescParser {
  public:
    DescParser(SceneRegistry& reg, std::string file) : reg_(reg), file_(std::move(file)) {}

    [[noreturn]] void Fail(const std::string& path, const std::string& what) const {
        throw ContentError(file_ + ": " + path + ": " + what);
    }

    /// A transform number: finite, and at most `bound` either side of 0.
    float ReadNumber(const Json& j, const std::string& path, const char* key, double bound) const {
        const double d = j.get<double>();
        // Written as a negated <= so that NaN, which fails every comparison, is refused too. The
        // test is made on the double, before the cast, so a number past a float's range does not
        // reach it.
        if (!(std::abs(d) <= bound))
            Fail(path, std::string("field \"") + key + "\": " + ShortNumber(d) + " is outside " +
                           ShortNumber(-bound) + " to " + ShortNumber(bound));
        return static_cast<float>(d);
    }

    Vec3 ReadVec3(const Json& j, const std::string& path, const char* key, Vec3 def, double bound) const {
        if (j.is_number() && std::string(key) == "scale") {
            const float s = ReadNumber(j, path, key, bound);
            return {s, s, s};
        }
        if (!j.is_array() || j.size() < 2 || j.size() > 3)
            Fail(path, std::string("field \"") + key + "\": expected [x, y] or [x, y, z]");
        // With two numbers z comes from `def`, not from a template's value: position [3, 4] gives
        // z 0, while scale [3, 4] gives z 1.
        Vec3 v = def;
        for (std::size_t i = 0; i < j.size(); ++i) {
            if (!j[i].is_number()) Fail(path, std::string("field \"") + key + "\": expected numbers");
            v[static_cast<int>(i)] = ReadNumber(j[i], path, key, bound);
        }
        return v;
    }

    void Parse(const Json& j, ObjectDesc& d, const std::string& parentPath, int depth = 1) {
        if (!j.is_object())
            Fail(parentPath.empty() ? "objects" : parentPath, "an object must be a JSON object");
        // Depth counts from the scene's top: a template's objects sit as deep as its instance.
        // Checked as the parse goes down, so the parse itself never goes deeper than this.
        if (reg_.depthBase_ + depth > limits::kMaxObjectDepth)
            throw StructureError(file_ + ": " + (parentPath.empty() ? "objects" : parentPath) +
                                 ": \"children\" nest deeper than " +
                                 std::to_string(limits::kMaxObjectDepth) + " levels" +
                                 (reg_.depthBase_ > 0 ? ", counting the objects around the template" : ""));
        CountObject(parentPath, 1);
        // A template instance starts from the template's tree.
        if (j.contains("template")) {
            if (!j["template"].is_string()) Fail(parentPath, "field \"template\": expected a template path");
            const std::string templatePath = j["template"].get<std::string>();
            // The name is not read into `d` until the template is in place, so the path for
            // messages is put together from the JSON here.
            std::string where = parentPath;
            if (j.contains("name") && j["name"].is_string())
                where = (parentPath.empty() ? "" : parentPath + "/") + j["name"].get<std::string>();
            if (where.empty()) where = "objects";
            // The template's root takes this object's place, `depth - 1` levels below the top.
            const int base = reg_.depthBase_;
            Template t;
            try {
                // An instance at depth 3 with base 0 reads its template at base 2, so that the
                // template's root, at depth 1 in its own parse, counts as level 3 again.
                DepthBaseScope scope(reg_.depthBase_, base + depth - 1);
                t = reg_.GetTemplate(templatePath);
            } catch (const ContentError& e) {
                // Mistakes inside the template file name that file; a path that leads nowhere
                // is this file's mistake.
                const std::string m = e.what();
                // These openings mark the messages GetTemplate throws without naming a file; they
                // get this file and object put in front. Other messages name their file already
                // and pass unchanged. The wording in GetTemplate and these tests have to change
                // together.
                if (m.rfind("unknown template", 0) != 0 && m.rfind("template \"", 0) != 0 &&
                    m.rfind("template path \"", 0) != 0)
                    throw;
                const std::string line = file_ + ": " + where + ": field \"template\": " + m;
                // The kind of error is kept as well as the text: CheckCopies drops a plain
                // ContentError but lets a StructureError through, so a cycle rethrown as the plain
                // kind would be lost there.
                if (dynamic_cast<const StructureError*>(&e)) throw StructureError(line);
                throw ContentError(line);
            }
            // A template read before, for a place nearer the top, is measured here.
            if (base + depth - 1 + DepthOf(t.desc()) > limits::kMaxObjectDepth)
                throw StructureError(file_ + ": " + where + ": field \"template\": template \"" +
                                     templatePath + "\" puts objects deeper than " +
                                     std::to_string(limits::kMaxObjectDepth) + " levels here");
            // The instance itself was counted above, so a template of 5 objects adds 4. The limit
            // is tested before the tree is copied into `d`.
            CountObject(parentPath, CountObjects(t.desc()) - 1);
            d = t.desc();
            // An id that is not a string counts as none here and is refused further down, where
            // the object's path is known.
            ScopeIds(d, j.contains("id") && j["id"].is_string() ? j["id"].get<std::string>() : std::string());
        }
        if (j.contains("name")) {
            if (!j["name"].is_string()) Fail(parentPath, "field \"name\": expected a string");
            d.name = j["name"].get<std::string>();
        }
        const std::string path = parentPath.empty() ? d.name : parentPath + "/" + d.name;
        d.source = file_ + ": " + path;
        // Left until the name is known, so that the message can give the object's own path.
        for (auto it = j.begin(); it != j.end(); ++it)
            if (!kObjectKeys.count(it.key())) Fail(path, "unknown field \"" + it.key() + "\"");
        if (j.contains("id")) {
            if (!j["id"].is_string()) Fail(path, "field \"id\": expected a string");
            d.id = j["id"].get<std::string>();
        }
        if (j.contains("tag")) {
            if (!j["tag"].is_string()) Fail(path, "field \"tag\": expected a string");
            d.tag = j["tag"].get<std::string>();
        }
        if (j.contains("layer")) {
            const Json& l = j["layer"];
            // JSON integers are held as signed or unsigned 64-bit numbers. The range is tested at
            // that width, since get<int> could wrap a large one into range: 4294967299 would come
            // out as 3 in 32 bits.
            if (!l.is_number_integer() || (!l.is_number_unsigned() && l.get<std::int64_t>() < 0) ||
                l.get<std::uint64_t>() > 31)
                Fail(path, "field \"layer\": expected a whole number from 0 to 31");
            d.layer = l.get<int>();
        }
        if (j.contains("active")) {
            if (!j["active"].is_boolean()) Fail(path, "field \"active\": expected true or false");
            d.active = j["active"].get<bool>();
        }
        if (j.contains("position"))
            d.position = ReadVec3(j["position"], path, "position", {0, 0, 0}, limits::kWorldExtent);
        // Any angle is a turn, but one past a float's range is no number at all.
        constexpr double kAnyAngle = std::numeric_limits<float>::max();
        if (j.contains("rotation")) {
            // A bare number goes into the z entry, with x and y at 0.
            if (j["rotation"].is_number())
                d.rotation = {0, 0, ReadNumber(j["rotation"], path, "rotation", kAnyAngle)};
            else
                d.rotation = ReadVec3(j["rotation"], path, "rotation", {0, 0, 0}, kAnyAngle);
        }
        if (j.contains("scale")) d.scale = ReadVec3(j["scale"], path, "scale", {1, 1, 1}, limits::kMaxScale);
        if (j.contains("components")) {
            const Json& cs = j["components"];
            if (!cs.is_array()) Fail(path, "field \"components\": expected a list");
            for (std::size_t i = 0; i < cs.size(); ++i) {
                const Json& c = cs[i];
                if (!c.is_object() || !c.contains("type") || !c["type"].is_string())
                    Fail(path, "components[" + std::to_string(i) + "]: expected an object with a \"type\"");
                const std::string type = c["type"].get<std::string>();
                const ComponentType* ct = ComponentRegistry::Get().Find(type);
                if (!ct) Fail(path, "unknown component \"" + type + "\"");
                for (auto it = c.begin(); it != c.end(); ++it)
                    if (it.key() != "type" && !ct->FindField(it.key()))
                        Fail(path, "component " + type + ": unknown field \"" + it.key() + "\"");
                // Overriding a template's component merges the fields.
                auto existing = std::find_if(d.components.begin(), d.components.end(),
                                             [&](const ComponentDesc& cd) { return cd.type == ct; });
                // Without a template, two entries of one type make two components. In an instance
                // the entry goes to the first component of that type, even one that an earlier
                // entry of this list added. Fields are replaced whole, so a list in the instance
                // takes the place of the template's list; fields it does not name keep the
                // template's values.
                if (existing != d.components.end() && j.contains("template")) {
                    for (auto it = c.begin(); it != c.end(); ++it)
                        if (it.key() != "type") existing->fields[it.key()] = it.value();
                } else {
                    ComponentDesc cd;
                    cd.type = ct;
                    cd.fields = c;
                    cd.fields.erase("type");
                    d.components.push_back(std::move(cd));
                }
            }
        }
        // Re-stamp sources of a template's own children so that messages name this file.
        if (j.contains("template")) Restamp(d, path);
        // Children given by an instance are added after the template's own and are not matched
        // with them by name.
        if (j.contains("children")) {
            const Json& ch = j["children"];
            if (!ch.is_array()) Fail(path, "field \"children\": expected a list");
            for (auto& c : ch) {
                ObjectDesc cd;
                Parse(c, cd, path, depth + 1);
                d.children.push_back(std::move(cd));
            }
        }
    }

    // Ids inside a template belong to each copy: rename them so that two copies in one scene do
    // not collide, and point the copy's own references at the renamed ids.
    void ScopeIds(ObjectDesc& root, const std::string& rootId) {
        std::map<std::string, std::string> renames;
        // Appended, not "~" + std::to_string(...): GCC 12 at -O3 sees a false overlap
        // (-Wrestrict) in a literal joined to a temporary string.
        std::string prefix = "~";
        prefix += std::to_string(++instanceCounter_);
        prefix += ':';
        // Two passes, because a reference may point at an object later in the tree: the renames
        // are all known before the first is applied.
        CollectIds(root, prefix, renames);
        // The root takes the instance's own id, so that the rest of the scene can refer to it.
        // With root "rope", child "hook" and an instance called "left", "@rope" inside the copy
        // becomes "@left" and "@hook" becomes "@~1:hook". An instance without an id leaves the
        // root as "~1:rope".
        if (!root.id.empty() && !rootId.empty()) renames[root.id] = rootId;
        ApplyIds(root, renames);
    }
    static void CollectIds(ObjectDesc& d, const std::string& prefix,
                           std::map<std::string, std::string>& renames) {
        // An id that came from a template nested in this one has a prefix already and gets
        // another: "hook" becomes "~1:hook" and then "~2:~1:hook".
        if (!d.id.empty()) renames[d.id] = prefix + d.id;
        for (auto& c : d.children)
            CollectIds(c, prefix, renames);
    }
    static void RewriteRefs(Json& j, const std::map<std::string, std::string>& renames) {
        if (j.is_string()) {
            const std::string& s = j.get_ref<const std::string&>();
            // A lone "@" is left as it is, and so is a reference whose id is not in the copied
            // tree, since it has no entry in `renames`.
            if (s.size() > 1 && s[0] == '@')
                if (auto it = renames.find(s.substr(1)); it != renames.end()) j = "@" + it->second;
        } else if (j.is_array() || j.is_object()) {
            for (auto& e : j)
                RewriteRefs(e, renames);
        }
    }
    static void ApplyIds(ObjectDesc& d, const std::map<std::string, std::string>& renames) {
        if (!d.id.empty())
            if (auto it = renames.find(d.id); it != renames.end()) d.id = it->second;
        for (auto& c : d.components)
            RewriteRefs(c.fields, renames);
        for (auto& c : d.children)
            ApplyIds(c, renames);
    }

    void Restamp(ObjectDesc& d, const std::string& path) {
        d.source = file_ + ": " + path;
        for (auto& c : d.children)
            Restamp(c, path + "/" + c.name);
    }

    // Adds to `out` without clearing it, so the lists of several includes and of the scene itself
    // can be gathered in one vector.
    void ParseList(const Json& list, std::vector<ObjectDesc>& out, const std::string& what) {
        if (!list.is_array()) throw ContentError(file_ + ": \"" + what + "\" must be a list");
        for (auto& j : list) {
            ObjectDesc d;
            Parse(j, d, "");
            out.push_back(std::move(d));
        }
    }

    /// Objects described so far, shared by the parsers of one scene (its includes too).
    void ShareCount(std::size_t& count) { count_ = &count; }

  private:
    void CountObject(const std::string& path, std::size_t n) {
        *count_ += n;
        if (*count_ > limits::kMaxSceneObjects)
            Fail(path.empty() ? "objects" : path,
                 "more than " + std::to_string(limits::kMaxSceneObjects) + " objects in one file");
    }

    SceneRegistry& reg_;
    std::string file_;
    // Used unless ShareCount is called. A template is parsed on a count of its own, and its
    // objects join the scene's count when an instance takes them in, so they are not counted
    // twice.
    std::size_t ownCount_ = 0;
    std::size_t* count_ = &ownCount_;
    // One counter for all parsers, so that copies made by a scene's parser and by those of its
    // includes do not share a prefix. It is not reset, so the number in an id depends on what was
    // read before.
    inline static int instanceCounter_ = 0;
};

SceneRegistry::SceneRegistry(fs::path contentDir) : contentDir_(std::move(contentDir)) {
    // A scene goes by its file name without folder or extension. A name found in two folders
    // belongs to the later one: levels win over scenes, and samples over both.
    for (const char* sub : {"scenes", "levels", "samples"})
        for (const fs::path& file : ListContentFiles(contentDir_ / sub, ".json", false))
            sceneFiles_[file.stem().string()] = file;
}

std::optional<std::string> SceneRegistry::Resolve(const std::string& name) const {
    // An exact match wins over one that differs in case. Scene looks a name up as it is given, so
    // a name typed in another case has to be turned into the stored spelling here first.
    if (memScenes_.count(name) || sceneFiles_.count(name)) return name;
    const std::string l = Lower(name);
    for (auto& [n, j] : memScenes_)
        if (Lower(n) == l) return n;
    for (auto& [n, p] : sceneFiles_)
        if (Lower(n) == l) return n;
    return std::nullopt;
}

std::vector<std::string> SceneRegistry::SceneNames() const {
    // The set sorts the names and drops the double entry of a file scene that one in memory
    // replaces.
    std::set<std::string> names;
    for (auto& [n, p] : sceneFiles_)
        names.insert(n);
    for (auto& [n, j] : memScenes_)
        names.insert(n);
    return {names.begin(), names.end()};
}

void SceneRegistry::AddScene(const std::string& name, const Json& sceneJson) {
    memScenes_[name] = sceneJson;
    // Without this Scene would go on returning the tree parsed from the JSON just replaced.
    sceneCache_.erase(name);
    sceneLastUse_.erase(name);
}

void SceneRegistry::AddTemplate(const std::string& path, const Json& objectJson) {
    memTemplates_[path] = objectJson;
    // Drops this template's tree alone. Cached scenes and templates that copied the old one keep
    // that copy until they are read again, as after ClearCache.
    templateCache_.erase(path);
}

void SceneRegistry::ClearCache() {
    sceneCache_.clear();
    sceneLastUse_.clear();
    templateCache_.clear();
}

std::string ReadTextFile(const fs::path& p, const std::string& display) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw ContentError(display + ": cannot open the file");
    // Read in pieces and stop once past the limit: a huge or endless file (/dev/zero) is refused
    // without being read, and a small one costs no more than its size.
    std::string text;
    char piece[64 * 1024];
    // The last piece is usually short, which makes read() fail although bytes arrived, so gcount()
    // is asked too. The read after it brings 0 bytes and ends the loop.
    while (in.read(piece, sizeof piece) || in.gcount() > 0) {
        text.append(piece, static_cast<std::size_t>(in.gcount()));
        // Tested after each piece, so the text held passes the limit by at most 64 KiB.
        if (text.size() > limits::kMaxFileBytes)
            throw ContentError(display + ": the file is larger than " +
                               std::to_string(limits::kMaxFileBytes >> 20) + " MiB");
    }
    return text;
}

void CheckJsonDepth(const Json& root, const std::string& display) {
    // Walked with a list of its own, not by recursion: the depth is what is in question.
    std::vector<std::pair<const Json*, int>> todo{{&root, 1}};
    while (!todo.empty()) {
        // Copied out, not bound by reference: pop_back and the emplace_back below would leave a
        // reference dangling.
        auto [j, depth] = todo.back();
        todo.pop_back();
        // Numbers, strings and the like add no level. The root counts as 1, and an empty list
        // counts like a full one.
        if (!j->is_structured()) continue;
        if (depth > limits::kMaxJsonDepth)
            throw ContentError(display + ": lists and objects nest deeper than " +
                               std::to_string(limits::kMaxJsonDepth) + " levels");
        for (auto& e : *j)
            todo.emplace_back(&e, depth + 1);
    }
}

std::string ContentPathProblem(const std::string& path) {
    if (path.empty()) return "\"\" names no file";
    const fs::path p(path);
    // Goes by the text alone and does not touch the disk. A path can be rooted without being
    // absolute: on Windows "C:x" has a root name but still depends on that drive's current folder.
    bool climbs = p.is_absolute() || p.has_root_name() || p.has_root_directory();
    // A ".." is refused wherever it stands, even in "a/../b", which would stay inside. Links are
    // not seen here; ContentFileProblem follows them.
    for (const auto& part : p)
        climbs = climbs || part == "..";
    return climbs ? "\"" + path + "\" leaves the content folder" : std::string();
}

std::string ContentFileProblem(const fs::path& contentDir, const fs::path& file) {
    // Every link resolved, so that where the bytes really come from is what is judged.
    std::error_code ec;
    const fs::path real = fs::canonical(file, ec);
    if (ec == std::errc::too_many_symbolic_link_levels) return "a link that leads round in a loop";
    // The callers compare against the exact text "no such file" to word a missing file
    // differently, so it has to stay the same here and there.
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) return "no such file";
    if (ec) return ec.message();
    // Resolved like the file. If the content folder were itself reached through a link, an
    // unresolved root would make the files in it look as if they lay outside.
    const fs::path root = fs::canonical(contentDir, ec);
    if (ec) return "the content folder " + contentDir.string() + " cannot be read: " + ec.message();
    // For a root of /game/content, the file /game/other/a.json gives "../other/a.json", which
    // starts with "..". An empty result means the two have no relative path, such as on different
    // Windows drives.
    const fs::path inside = real.lexically_relative(root);
    if (inside.empty() || *inside.begin() == "..") return "a link out of the content folder";
    const fs::file_status st = fs::status(real, ec);
    // A FIFO would block the reader for ever, a device (/dev/zero) never ends.
    if (ec || !fs::is_regular_file(st)) return "not a regular file";
    return {};
}

std::string ReadContentText(const fs::path& contentDir, const fs::path& file, const std::string& display) {
    if (const std::string problem = ContentFileProblem(contentDir, file); !problem.empty())
        throw ContentError(display + ": " + (problem == "no such file" ? "cannot open the file" : problem));
    return ReadTextFile(file, display);
}

Json ReadContentJson(const fs::path& contentDir, const fs::path& file, const std::string& display) {
    if (const std::string problem = ContentFileProblem(contentDir, file); !problem.empty())
        throw ContentError(display + ": " + (problem == "no such file" ? "cannot open the file" : problem));
    return ReadJsonFile(file, display);
}

std::vector<fs::path> ListContentFiles(const fs::path& dir, const std::string& extension, bool recursive) {
    // The error-code forms throughout: a folder that cannot be listed is left out, never thrown.
    std::vector<fs::path> out;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return out;
    auto take = [&](auto it) {
        // A default-made directory iterator is the end one. An error part way ends the listing and
        // keeps the files found so far.
        for (const decltype(it) end; !ec && it != end; it.increment(ec))
            if (it->path().extension() == extension) out.push_back(it->path());
    };
    if (recursive)
        take(fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec));
    else
        take(fs::directory_iterator(dir, ec));
    // A directory is listed in no fixed order; sorting makes the result, and the order of
    // CheckAll's template messages, the same on each machine.
    std::sort(out.begin(), out.end());
    return out;
}

namespace {
/// The parser's message ends with the text it stopped at in quotes ("last read: '...'",
/// "number overflow parsing '...'"); a 400-digit number or a long string is cut to its start.
std::string ShortParseError(const std::string& m) {
    constexpr std::size_t kShown = 32;
    const std::size_t open = m.find('\'');
    // The length from the first quote on covers 32 shown characters and the two quotes, so 34 or
    // fewer are left alone. A 400-digit number keeps its first 32 digits, followed by dots and a
    // closing quote.
    if (open == std::string::npos || m.size() - open <= kShown + 2) return m;
    return m.substr(0, open + 1 + kShown) + "...'";
}
} // namespace

Json ReadJsonFile(const fs::path& p, const std::string& display) {
    const std::string text = ReadTextFile(p, display);
    // The third argument turns exceptions off and the fourth allows comments in the file. A
    // failure comes back as a discarded value without a position, hence the second parse below.
    Json j = Json::parse(text, nullptr, false, true);
    if (j.is_discarded()) {
        // Parse again with exceptions for the position of the error.
        try {
            Json again = Json::parse(text, nullptr, true, true);
            (void)again;
        } catch (const Json::exception& e) {
            // Parse errors and numbers out of range (1e400) alike.
            throw ContentError(display + ": not valid JSON: " + ShortParseError(e.what()));
        }
        throw ContentError(display + ": not valid JSON");
    }
    // Later walks such as RewriteRefs recurse once for each level, so a file nested too deep is
    // refused before they see it.
    CheckJsonDepth(j, display);
    return j;
}

std::vector<std::pair<int, int>> ReadIgnoredLayerPairs(const fs::path& contentDir) {
    const fs::path file = contentDir / "physics.json";
    const std::string display = "content/physics.json";
    std::error_code ec;
    // The file is optional. symlink_status looks at the link and not at its target, so a link that
    // leads nowhere counts as present and is reported by the read below, not taken for a missing
    // file.
    if (!fs::exists(fs::symlink_status(file, ec))) return {};
    const Json j = ReadContentJson(contentDir, file, display);
    if (!j.is_object()) throw ContentError(display + ": expected a JSON object");
    for (auto it = j.begin(); it != j.end(); ++it)
        if (it.key() != "comment" && it.key() != "ignoreLayerCollisions")
            throw ContentError(display + ": unknown field \"" + it.key() + "\"");
    std::vector<std::pair<int, int>> pairs;
    if (!j.contains("ignoreLayerCollisions")) return pairs;
    const Json& list = j["ignoreLayerCollisions"];
    if (!list.is_array())
        throw ContentError(display + ": field \"ignoreLayerCollisions\": expected a list of pairs");
    // The same rule as an object's "layer" in Parse: a whole number from 0 to 31, tested at 64
    // bits before it is narrowed to int.
    auto layer = [](const Json& l) {
        return l.is_number_integer() && (l.is_number_unsigned() || l.get<std::int64_t>() >= 0) &&
               l.get<std::uint64_t>() <= 31;
    };
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Json& pair = list[i];
        if (!pair.is_array() || pair.size() != 2 || !layer(pair[0]) || !layer(pair[1]))
            throw ContentError(display + ": field \"ignoreLayerCollisions[" + std::to_string(i) +
                               "]\": expected a pair of layers from 0 to 31, such as [8, 9]");
        pairs.emplace_back(pair[0].get<int>(), pair[1].get<int>());
    }
    return pairs;
}

Json SceneRegistry::ReadFile(const fs::path& p, const std::string& display) {
    return ReadContentJson(contentDir_, p, display);
}

Template SceneRegistry::GetTemplate(const std::string& path) {
    // A template enters the cache only once it has been read to the end, so a hit here cannot hide
    // a cycle: one still being read is on the stack alone.
    if (auto it = templateCache_.find(path); it != templateCache_.end()) return it->second;
    if (std::find(templateStack_.begin(), templateStack_.end(), path) != templateStack_.end())
        throw StructureError("template \"" + path + "\" includes itself");
    if (const std::string problem = ContentPathProblem(path); !problem.empty())
        throw ContentError("template path " + problem);
    Json j;
    std::string display = "content/" + path + ".json";
    // A template in memory takes the place of a file with the same path, and that file is then not
    // looked at.
    if (auto m = memTemplates_.find(path); m != memTemplates_.end()) {
        j = m->second;
        // With no quote after the word, messages about this template do not match the openings
        // that Parse tests for, so they are passed on as already naming their source.
        display = "template " + path;
        // JSON from memory did not come through ReadJsonFile, which tests the depth of files.
        CheckJsonDepth(j, display);
    } else {
        const fs::path file = contentDir_ / (path + ".json");
        const std::string problem = ContentFileProblem(contentDir_, file);
        if (problem == "no such file") throw ContentError("unknown template \"" + path + "\"");
        if (!problem.empty()) throw ContentError("template \"" + path + "\": " + display + " is " + problem);
        j = ReadFile(file, display);
    }
    // The object depth does not cover this: a template whose root is itself an instance stays at
    // the same level, so a long chain of such templates would recurse without adding depth.
    if (templateStack_.size() >= static_cast<std::size_t>(limits::kMaxTemplateChain))
        throw StructureError("template \"" + path + "\" is more than " +
                             std::to_string(limits::kMaxTemplateChain) + " templates deep (\"" +
                             templateStack_.front() + "\" uses a template that uses ...)");
    templateStack_.push_back(path);
    auto desc = std::make_shared<ObjectDesc>();
    try {
        DescParser p(*this, display);
        p.Parse(j, *desc, "");
        // Run while this path is still on the stack, so that a behaviour copying this very
        // template, directly or through others, is found out.
        CheckCopies(*desc, 1);
    } catch (...) {
        // Popped on failure too. Otherwise CheckAll, which goes on after an error, would take a
        // later use of this template for a cycle.
        templateStack_.pop_back();
        throw;
    }
    templateStack_.pop_back();
    Template t(path, desc);
    // Reached only on success: a broken template is read again at its next use and reports its
    // mistake there as well.
    templateCache_[path] = t;
    return t;
}

void SceneRegistry::CheckCopies(const ObjectDesc& d, int depth) {
    // The templates this one's behaviours copy during play, and the ones those copy: one that
    // leads back to a template still being read (on templateStack_) would copy itself forever.
    // A copy is read as if it sat where the behaviour is, so that reading copies of copies is
    // held to the same depth as reading templates inside templates.
    for (auto& cd : d.components)
        for (auto it = cd.fields.begin(); it != cd.fields.end(); ++it) {
            const FieldInfo* fi = cd.type->FindField(it.key());
            if (!fi || !fi->holdsTemplate || !it.value().is_string()) continue;
            const std::string target = it.value().get<std::string>();
            if (std::find(templateStack_.begin(), templateStack_.end(), target) != templateStack_.end())
                throw StructureError(d.source + ": field \"" + cd.type->name + "." + it.key() +
                                     "\": template \"" + target + "\" makes copies of itself");
            // The depth is worked out as for an instance in Parse: the copy's root takes the level
            // of the object that holds the field. Each copy is read through GetTemplate, which
            // runs this check on it in turn.
            const int base = depthBase_;
            const std::string field = d.source + ": field \"" + cd.type->name + "." + it.key() + "\": ";
            try {
                const Template copy = [&] {
                    DepthBaseScope scope(depthBase_, base + depth - 1);
                    return GetTemplate(target);
                }();
                if (base + depth - 1 + DepthOf(copy.desc()) > limits::kMaxObjectDepth)
                    throw StructureError(field + "template \"" + target + "\" puts objects deeper than " +
                                         std::to_string(limits::kMaxObjectDepth) + " levels here");
            } catch (const StructureError&) {
                // Caught ahead of its base class, whose handler below would otherwise swallow it.
                throw;
            } catch (const ContentError&) {
                // Any other mistake in it is reported where the field is decoded.
            }
        }
    for (auto& c : d.children)
        CheckCopies(c, depth + 1);
}

std::shared_ptr<const SceneDesc> SceneRegistry::ParseScene(const std::string& name, const Json& j,
                                                           const std::string& file) {
    auto desc = std::make_shared<SceneDesc>();
    desc->name = name;
    desc->file = file;
    if (!j.is_object()) throw ContentError(file + ": a scene file must be a JSON object");
    // A file was tested when it was read, but a scene added from memory has not been until now.
    CheckJsonDepth(j, file);
    for (auto it = j.begin(); it != j.end(); ++it)
        if (it.key() != "include" && it.key() != "objects" && it.key() != "comment" &&
            it.key() != "solution" && it.key() != "meta")
            throw ContentError(file + ": unknown field \"" + it.key() + "\"");
    DescParser parser(*this, file);
    std::size_t objects = 0;
    parser.ShareCount(objects);
    if (j.contains("include")) {
        if (!j["include"].is_array()) throw ContentError(file + ": \"include\" must be a list of paths");
        for (auto& inc : j["include"]) {
            if (!inc.is_string()) throw ContentError(file + ": \"include\" must be a list of paths");
            const std::string path = inc.get<std::string>();
            if (const std::string problem = ContentPathProblem(path); !problem.empty())
                throw ContentError(file + ": field \"include\": " + problem);
            fs::path incFile = contentDir_ / (path + ".json");
            const std::string incDisplay = "content/" + path + ".json";
            const std::string problem = ContentFileProblem(contentDir_, incFile);
            if (problem == "no such file") throw ContentError(file + ": unknown include \"" + path + "\"");
            if (!problem.empty())
                throw ContentError(file + ": field \"include\": " + incDisplay + " is " + problem);
            Json ij = ReadFile(incFile, incDisplay);
            // Only "objects" is used from an include. An "include" list of its own is not
            // followed, so includes cannot form a cycle.
            if (!ij.is_object() || !ij.contains("objects"))
                throw ContentError(incDisplay + ": an include holds {\"objects\": [...]}");
            // A parser for each include, so that messages name the include's file, while the
            // object count stays the scene's: the limit holds for all of them together.
            DescParser ip(*this, incDisplay);
            ip.ShareCount(objects);
            ip.ParseList(ij["objects"], desc->objects, "objects");
        }
    }
    // The scene's own objects come after those of its includes, which stand in the order they are
    // listed.
    if (j.contains("objects")) parser.ParseList(j["objects"], desc->objects, "objects");
    if (j.contains("meta")) desc->meta = j["meta"];
    if (j.contains("solution")) desc->solution = j["solution"];
    return desc;
}

std::shared_ptr<const SceneDesc> SceneRegistry::Scene(const std::string& name) {
    if (auto it = sceneCache_.find(name); it != sceneCache_.end()) {
        sceneLastUse_[name] = ++sceneUseClock_;
        return it->second;
    }
    // Makes room before the parse by dropping the scene used longest ago: with last uses 7, 4 and
    // 9, the one at 4 goes. The room is made even if the parse then fails. Callers that still hold
    // the dropped scene's shared_ptr keep it alive.
    if (sceneCache_.size() >= kCachedScenes) {
        auto oldest = sceneCache_.begin();
        for (auto it = sceneCache_.begin(); it != sceneCache_.end(); ++it)
            if (sceneLastUse_[it->first] < sceneLastUse_[oldest->first]) oldest = it;
        // Erased first, because the key is read from the cache entry that the next line destroys.
        sceneLastUse_.erase(oldest->first);
        sceneCache_.erase(oldest);
    }
    std::shared_ptr<const SceneDesc> d;
    // A scene in memory takes the place of a file with the same name.
    if (auto m = memScenes_.find(name); m != memScenes_.end()) {
        d = ParseScene(name, m->second, "scene " + name);
    } else {
        auto f = sceneFiles_.find(name);
        if (f == sceneFiles_.end()) throw ContentError("unknown scene \"" + name + "\"");
        // Named from the folder above the content ("content/levels/Level3.json"), without
        // touching the disk: the file itself may be what cannot be resolved.
        std::error_code ec;
        const fs::path file = fs::absolute(f->second, ec);
        const fs::path above = fs::absolute(contentDir_, ec).lexically_normal().parent_path();
        std::string display = file.lexically_normal().lexically_relative(above).string();
        // No relative path can be made when the two have different roots, such as two Windows
        // drives; the stored path is shown then.
        if (display.empty()) display = f->second.string();
        d = ParseScene(name, ReadFile(f->second, display), display);
    }
    sceneCache_[name] = d;
    sceneLastUse_[name] = ++sceneUseClock_;
    return d;
}

std::vector<std::string> SceneRegistry::CheckAll() {
    std::vector<std::string> problems;
    // Starts from empty caches, so that the files are read as they are now and not answered from
    // earlier parses.
    ClearCache();
    for (auto& [name, path] : sceneFiles_) {
        try {
            (void)Scene(name);
        } catch (const ContentError& e) {
            // The first mistake ends the read of a scene, so each scene adds at most one message.
            // A broken template is reported by the scenes that use it and once more by the loop
            // below.
            problems.push_back(e.what());
        }
    }
    for (const fs::path& file : ListContentFiles(contentDir_ / "templates", ".json", true)) {
        // The path as objects name it, from the content folder and without extension:
        // content/templates/link.json becomes "templates/link".
        std::string rel = file.lexically_relative(contentDir_).replace_extension("").string();
        try {
            // Files that scenes include ({"objects": [...]}) may sit among the templates.
            const std::string display = "content/" + rel + ".json";
            Json j = ReadFile(file, display);
            if (j.is_object() && j.contains("objects")) {
                std::vector<ObjectDesc> objects;
                // Parsed for its mistakes alone; the objects are thrown away. Such a list has no
                // single root, so GetTemplate could not read it.
                DescParser(*this, display).ParseList(j["objects"], objects, "objects");
                continue;
            }
            (void)GetTemplate(rel);
        } catch (const ContentError& ex) {
            problems.push_back(ex.what());
        }
    }
    return problems;
}

} // namespace rs
