#include "editor/LevelText.h"

#include <cstddef>
#include <map>
#include <vector>

namespace rs::editor {

namespace {

/// Where the top-level fields and the elements of the top-level "objects" list begin in a JSON
/// text (comments allowed, as the content reader allows them). It reads only as far as it
/// needs: the text has been parsed already, and a text it cannot follow gives no places.
struct Places {
    std::map<std::string, std::size_t> keys;
    std::vector<std::size_t> objects;
};

Places PlacesOf(const std::string& t) {
    Places p;
    int depth = 0;
    bool inObjects = false; // inside the top-level "objects" list (at depth 2)
    std::string lastKey;
    bool expectKey = false;
    const std::size_t n = t.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = t[i];
        if (c == '/' && i + 1 < n && t[i + 1] == '/') {
            while (i < n && t[i] != '\n')
                ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && t[i + 1] == '*') {
            i += 2;
            while (i + 1 < n && !(t[i] == '*' && t[i + 1] == '/'))
                ++i;
            ++i;
            continue;
        }
        if (inObjects && depth == 2 && c != ' ' && c != '\n' && c != '\r' && c != '\t' && c != ',' &&
            c != ']')
            if (p.objects.empty() || p.objects.back() != i) {
                // The start of an element: remember it, then read the element itself below.
                bool atStart = true;
                for (std::size_t k = i; k-- > 0;) {
                    const char b = t[k];
                    if (b == ' ' || b == '\n' || b == '\r' || b == '\t') continue;
                    atStart = b == '[' || b == ',';
                    break;
                }
                if (atStart) p.objects.push_back(i);
            }
        if (c == '"') {
            const std::size_t start = i;
            std::string s;
            for (++i; i < n && t[i] != '"'; ++i) {
                if (t[i] == '\\') ++i;
                if (i < n) s += t[i];
            }
            if (depth == 1 && expectKey) {
                lastKey = s;
                p.keys.emplace(s, start);
                expectKey = false;
            }
            continue;
        }
        if (c == '{' || c == '[') {
            ++depth;
            if (depth == 1) expectKey = true;
            if (depth == 2 && c == '[' && lastKey == "objects") inObjects = true;
        } else if (c == '}' || c == ']') {
            if (depth == 2) inObjects = false;
            --depth;
        } else if (c == ',' && depth == 1) {
            expectKey = true;
        }
    }
    return p;
}

int LineAt(const std::string& t, std::size_t offset) {
    int line = 1;
    for (std::size_t i = 0; i < offset && i < t.size(); ++i)
        if (t[i] == '\n') ++line;
    return line;
}

bool OneLine(const std::string& t) {
    return t.find('\n') == std::string::npos;
}

} // namespace

std::string LineOf(const std::string& text, const std::string& key) {
    if (text.empty() || OneLine(text)) return {};
    const Places p = PlacesOf(text);
    auto it = p.keys.find(key);
    if (it == p.keys.end()) return {};
    return "line " + std::to_string(LineAt(text, it->second)) + ": ";
}

std::string WithLine(const std::string& message, const std::string& scene, const std::string& display,
                     const Json& level, const std::string& text) {
    if (message.compare(0, scene.size(), scene) != 0 || message.compare(scene.size(), 2, ": ") != 0)
        return display + ": " + message;
    const std::string rest = message.substr(scene.size() + 2);
    // The object the reader names first ("Rope" of "Rope/Link: field ...").
    const std::size_t colon = rest.find(": ");
    const std::string path = colon == std::string::npos ? std::string() : rest.substr(0, colon);
    const std::string head = path.substr(0, path.find('/'));
    int index = -1;
    if (!head.empty() && level.is_object() && level.contains("objects") && level["objects"].is_array()) {
        const Json& objects = level["objects"];
        for (std::size_t i = 0; i < objects.size(); ++i) {
            const Json& o = objects[i];
            if (o.is_object() && o.contains("name") && o["name"].is_string() &&
                o["name"].get<std::string>() == head) {
                index = static_cast<int>(i);
                break;
            }
        }
    }
    std::string where;
    if (index >= 0 && !text.empty() && !OneLine(text)) {
        const Places p = PlacesOf(text);
        if (static_cast<std::size_t>(index) < p.objects.size())
            where = "line " + std::to_string(LineAt(text, p.objects[static_cast<std::size_t>(index)])) + ": ";
    } else if (index >= 0) {
        where = "object " + std::to_string(index + 1) + ": ";
    } else if (path.empty() || head.empty()) {
        // A message about the file as a whole ("unknown field", "include"): the field's line.
        for (const char* key : {"include", "objects"})
            if (rest.find(std::string("\"") + key + "\"") != std::string::npos) where = LineOf(text, key);
    }
    return display + ": " + where + rest;
}

std::string JsonErrorOf(const std::string& text) {
    try {
        const Json again = Json::parse(text, nullptr, true, true);
        (void)again;
    } catch (const Json::exception& e) {
        std::string m = e.what();
        // "[json.exception.parse_error.101] parse error at line 3, column 5: ..." without the
        // library's tag; a long number or string it quotes is cut to its start.
        if (const std::size_t tag = m.find("] "); tag != std::string::npos) m = m.substr(tag + 2);
        if (const std::size_t quote = m.find('\''); quote != std::string::npos && m.size() - quote > 40)
            m = m.substr(0, quote + 33) + "...'";
        return "not valid JSON: " + m;
    }
    return "not valid JSON";
}

} // namespace rs::editor
