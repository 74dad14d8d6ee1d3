#include "screens/Chapters.h"

#include "engine/core/Content.h"
#include "engine/core/Object.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "engine/draw/Sprite.h"
#include "engine/services/PreferenceStore.h"
#include "rules/Const.h"
#include "rules/Names.h"
#include "rules/ScoreCalculator.h"
#include "screens/BackGroundMusic.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

namespace rs {

namespace {

int MetaChapter(const SceneDesc& level) {
    const Json& meta = level.meta;
    if (meta.is_object() && meta.contains("chapter") && meta["chapter"].is_number_integer())
        return meta["chapter"].get<int>();
    return 0;
}

/// The "meta" object of a level file's text, parsed alone: the map asks it of every level at
/// once, and the rest of a file is many times larger. The whole file when the object cannot be
/// told apart from the text around it.
Json MetaOf(const std::string& text) {
    const std::size_t key = text.find("\"meta\"");
    const std::size_t open = key == std::string::npos ? key : text.find('{', key);
    if (open != std::string::npos) {
        int depth = 0;
        bool inString = false;
        for (std::size_t i = open; i < text.size(); ++i) {
            const char ch = text[i];
            if (inString) {
                if (ch == '\\')
                    ++i;
                else if (ch == '"')
                    inString = false;
            } else if (ch == '"') {
                inString = true;
            } else if (ch == '{') {
                ++depth;
            } else if (ch == '}' && --depth == 0) {
                return Json::parse(text.substr(open, i - open + 1));
            }
        }
    }
    return Json::parse(text, nullptr, true, true).value("meta", Json());
}

struct ChapterTable {
    std::filesystem::path contentDir;
    std::vector<ChapterInfo> chapters;
    /// By level number (0 unused); read only when asked for, as it opens every level file.
    std::vector<int> chapterOf;
};

std::vector<ChapterInfo> ReadLooks(const std::filesystem::path& contentDir) {
    std::vector<ChapterInfo> out;
    const std::filesystem::path file = contentDir / "chapters.json";
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return out;
    try {
        const Json j = ReadJsonFile(file, "chapters.json");
        for (const Json& c : j.at("chapters")) {
            ChapterInfo info;
            info.number = c.at("chapter").get<int>();
            info.name = c.at("name").get<std::string>();
            info.sky = c.value("sky", std::string("art/sky"));
            info.music = std::clamp(c.value("music", 1.0f), 0.5f, 2.0f);
            if (c.contains("tint"))
                for (int i = 0; i < 3; ++i)
                    info.tint[i] =
                        std::clamp(c["tint"].at(static_cast<std::size_t>(i)).get<float>(), 0.0f, 1.0f);
            for (auto& [from, to] : c.at("art").items())
                info.art[from] = to.get<std::string>();
            out.push_back(std::move(info));
        }
    } catch (const std::exception&) {
        // `ropeshot check` reports a bad table; the game plays on with one look.
        out.clear();
    }
    return out;
}

// Level checks play several worlds at once on their own threads; a table, once made, stays
// where it is for the rest of the run.
std::mutex tablesMutex;

ChapterTable& LooksLocked(World& world) {
    static std::map<std::filesystem::path, std::unique_ptr<ChapterTable>> tables;
    auto& slot = tables[world.scenes().contentDir()];
    if (slot) return *slot;
    slot = std::make_unique<ChapterTable>();
    ChapterTable& table = *slot;
    table.contentDir = world.scenes().contentDir();
    table.chapters = ReadLooks(table.contentDir);
    if (table.chapters.empty()) table.chapters.push_back({1, "", "art/sky", {}, Vec3{1.0f}, 1.0f, 0, 0});
    return table;
}

ChapterTable& LooksFor(World& world) {
    const std::lock_guard lock(tablesMutex);
    return LooksLocked(world);
}

ChapterTable& TableFor(World& world) {
    const std::lock_guard lock(tablesMutex);
    ChapterTable& table = LooksLocked(world);
    if (!table.chapterOf.empty()) return table;
    table.chapterOf.assign(Const::MaxLevel + 1, 0);
    // The level files say where each level belongs, whatever scene of that name a run adds.
    for (int n = 1; n <= Const::MaxLevel; ++n) {
        const std::string name = LevelSceneName(n);
        const std::filesystem::path file = table.contentDir / "levels" / (name + ".json");
        std::error_code ec;
        if (!std::filesystem::exists(file, ec)) continue;
        try {
            SceneDesc meta;
            const std::string display = "levels/" + name + ".json";
            meta.meta = MetaOf(ReadTextFile(file, display));
            CheckJsonDepth(meta.meta, display);
            table.chapterOf[n] = MetaChapter(meta);
        } catch (const std::exception&) {
            // A level that does not read belongs to no chapter; `ropeshot check` names it.
        }
    }
    for (ChapterInfo& c : table.chapters) {
        for (int n = 1; n <= Const::MaxLevel; ++n) {
            const int of = table.chapterOf[n] > 0 ? table.chapterOf[n] : 1;
            if (of != c.number) continue;
            if (c.firstLevel == 0) c.firstLevel = n;
            c.lastLevel = n;
        }
    }
    return table;
}

} // namespace

const std::vector<ChapterInfo>& Chapters(World& world) {
    return TableFor(world).chapters;
}

int ChapterOfLevel(World& world, int n) {
    const ChapterTable& t = TableFor(world);
    if (n < 1 || n >= static_cast<int>(t.chapterOf.size())) return 0;
    return t.chapterOf[n];
}

const ChapterInfo* ChapterHolding(World& world, int n) {
    for (const ChapterInfo& c : Chapters(world))
        if (n >= c.firstLevel && n <= c.lastLevel) return &c;
    return nullptr;
}

ChapterStars StarsOf(const ChapterInfo& chapter) {
    ChapterStars s;
    for (int n = chapter.firstLevel; n >= 1 && n <= chapter.lastLevel; ++n) {
        s.got += ScoreCalculator::GetStar(prefs::GetInt("Score_Level" + std::to_string(n), 0));
        s.most += 3;
    }
    return s;
}

void ChapterLook::Describe(TypeBuilder<ChapterLook>&) {}
RS_REGISTER_COMPONENT(ChapterLook)

void ChapterLook::Start() {
    int chapter = 0;
    try {
        if (auto desc = world().scenes().Scene(Scenes::ActiveName())) chapter = MetaChapter(*desc);
    } catch (const ContentError&) {
        return;
    }
    const auto& all = LooksFor(world()).chapters;
    const auto it =
        std::find_if(all.begin(), all.end(), [&](const ChapterInfo& c) { return c.number == chapter; });
    if (it == all.end()) return;
    BackGroundMusic::SetPitch(it->music);
    for (SpriteRenderer* sr : world().FindComponents<SpriteRenderer>())
        if (auto swap = it->art.find(sr->sprite); swap != it->art.end()) sr->sprite = swap->second;
}

} // namespace rs
