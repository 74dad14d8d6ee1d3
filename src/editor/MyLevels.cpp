#include "editor/MyLevels.h"

#include "editor/CodePack.h"
#include "editor/LevelText.h"
#include "engine/core/Content.h"
#include "engine/core/Limits.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/services/Paths.h"
#include "engine/services/PreferenceStore.h"
#include "engine/sim/Check.h"
#include "engine/sim/Run.h"
#include "engine/sim/Timeline.h"
#include "rules/Names.h"
#include "rules/ScoreCalculator.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>

namespace rs::editor {

namespace fs = std::filesystem;

namespace {

/// A share code starts with its format's version and ends in ":" and the checksum of what sits
/// between. The first version carries the level's text as it is; the second packs it first (a
/// third of the length or less), and is what the game writes.
constexpr std::string_view kPlainPrefix = "RS1:";
constexpr std::string_view kCodePrefix = "RS2:";
/// The scene name a level is checked under before it has an id of its own.
constexpr const char* kCheckId = "import";

fs::path LevelsDir() {
    return paths::DataDir() / "levels";
}

fs::path FileOf(const std::string& id) {
    return LevelsDir() / (id + ".json");
}

void Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
}

} // namespace

/// Writes `text` into a temporary file beside `file` and moves it over `file`: a reader sees the
/// old file or the new one, never half of one, whatever stops the write.
bool WriteFileAtomically(const fs::path& file, const std::string& text, std::string* error) {
    std::error_code ec;
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
    const fs::path temp =
        file.parent_path() / ("." + file.filename().string() + ".tmp-" + std::to_string(::getpid()));
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        Fail(error, file.string() + ": cannot write the file");
        return false;
    }
    std::size_t done = 0;
    bool ok = true;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok) {
        fs::rename(temp, file, ec);
        ok = !ec;
    }
    if (!ok) {
        fs::remove(temp, ec);
        Fail(error, file.string() + ": cannot write the file (is the disk full?)");
        return false;
    }
    paths::KeepInBrowser(file);
    return true;
}

namespace {

std::uint64_t Fnv1a(std::string_view s) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

std::string Hex(std::uint64_t v, int digits) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string s(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, v >>= 4)
        s[static_cast<std::size_t>(i)] = kDigits[v & 15];
    return s;
}

/// A new id no saved level has: from the level's text and the moment, so two saves of the same
/// level are two levels.
std::string NewId(const std::string& text) {
    static std::atomic<std::uint64_t> counter{0};
    const auto now = std::chrono::system_clock::now().time_since_epoch().count();
    for (std::uint64_t salt = 0;; ++salt) {
        const std::string id = Hex(Fnv1a(text + "#" + std::to_string(now) + "#" + std::to_string(counter++) +
                                         "#" + std::to_string(salt)),
                                   12);
        std::error_code ec;
        if (!fs::exists(FileOf(id), ec)) return id;
    }
}

/// The check a player's level passes under the scene "my/<id>": its stored solution wins with
/// its best score and saves that score under the level's own keys.
} // namespace

LevelExpectation MyLevelExpectation(const std::string& id, int arrows) {
    LevelExpectation e;
    e.scene = std::string(kMyLevelScenePrefix) + id;
    e.maxShots = arrows;
    e.score = ScoreCalculator::ScoreOnScale(arrows, arrows);
    e.prefs[PrefKeys::MyLevelScore(id)] = e.score;
    e.prefs[PrefKeys::MyLevelScoreTemp(id)] = e.score;
    return e;
}

namespace {

/// What was proven already in this run, by the level's canonical text.
std::mutex& ProofMutex() {
    static std::mutex m;
    return m;
}
std::map<std::uint64_t, bool>& ProofMemo() {
    static std::map<std::uint64_t, bool> memo;
    return memo;
}

/// The level's proof as the store remembers it: the hash of the text that was proven.
int ProofStamp(const std::string& text) {
    return static_cast<int>(Fnv1a(text) & 0x3fffffff) | 1;
}
std::string ProofKey(const std::string& id) {
    return "MyLevelProof_" + id;
}

// ---- share codes ------------------------------------------------------------------------

constexpr char kBase64Url[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string Base64Url(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const std::uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16) |
                                (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                                static_cast<unsigned char>(bytes[i + 2]);
        for (int k = 18; k >= 0; k -= 6)
            out += kBase64Url[(v >> k) & 63];
    }
    if (i < bytes.size()) {
        std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kBase64Url[(v >> 18) & 63];
        out += kBase64Url[(v >> 12) & 63];
        if (i + 1 < bytes.size()) out += kBase64Url[(v >> 6) & 63];
    }
    return out;
}

/// The bytes of a base64url text without padding; nullopt for a character outside the alphabet
/// or a length no encoding gives.
std::optional<std::string> FromBase64Url(std::string_view text) {
    if (text.size() % 4 == 1) return std::nullopt;
    std::array<int, 256> value{};
    value.fill(-1);
    for (int i = 0; i < 64; ++i)
        value[static_cast<unsigned char>(kBase64Url[i])] = i;
    std::string out;
    out.reserve(text.size() / 4 * 3 + 2);
    std::uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        const int v = value[static_cast<unsigned char>(c)];
        if (v < 0) return std::nullopt;
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xff);
        }
    }
    return out;
}

std::uint32_t Crc32(std::string_view bytes) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xffffffffu;
    for (unsigned char b : bytes)
        c = table[(c ^ b) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

/// The level text a code carries; the reason when it carries none.
std::optional<std::string> DecodeCode(const std::string& pasted, std::string* error) {
    // A code pasted from a message may come wrapped over lines or with spaces around it; what
    // is far too long to be one is not read at all.
    if (pasted.size() > 2 * kMaxCodeChars) {
        Fail(error, "the code is longer than " + std::to_string(kMaxCodeChars) + " characters");
        return std::nullopt;
    }
    std::string code;
    for (char c : pasted)
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t') code += c;
    if (code.empty()) {
        Fail(error, "the code is empty");
        return std::nullopt;
    }
    if (code.size() > kMaxCodeChars) {
        Fail(error, "the code is longer than " + std::to_string(kMaxCodeChars) + " characters");
        return std::nullopt;
    }
    const bool packed = code.compare(0, kCodePrefix.size(), kCodePrefix) == 0;
    if (!packed && code.compare(0, kPlainPrefix.size(), kPlainPrefix) != 0) {
        Fail(error,
             "this is not a level code (a level code starts with \"" + std::string(kCodePrefix) + "\")");
        return std::nullopt;
    }
    // Both prefixes are as long, so the body starts at the same place in either version.
    static_assert(kPlainPrefix.size() == kCodePrefix.size());
    const std::size_t end = code.rfind(':');
    const std::string_view body(code.data() + kCodePrefix.size(),
                                end >= kCodePrefix.size() ? end - kCodePrefix.size() : 0);
    const std::string_view sum = end >= kCodePrefix.size() ? std::string_view(code).substr(end + 1) : "";
    if (end < kCodePrefix.size() || sum.size() != 8) {
        Fail(error, "the code is cut short: its end is missing (copy the whole code)");
        return std::nullopt;
    }
    const auto bytes = FromBase64Url(body);
    if (!bytes || Hex(Crc32(*bytes), 8) != sum) {
        Fail(error, "the code does not match its checksum: part of it is missing or mistyped");
        return std::nullopt;
    }
    if (!packed) return bytes;
    // The checksum matched, so these are the bytes that were written; they still come from
    // outside, and unpack to no more than the content reader reads of a file.
    std::string why;
    auto text = UnpackCode(*bytes, limits::kMaxFileBytes, &why);
    if (!text) Fail(error, "the code cannot be unpacked: " + why);
    return text;
}

} // namespace

// ---- checking a level ---------------------------------------------------------------------

std::optional<Json> ReadLevel(const std::string& text, const std::string& display, std::string* error) {
    if (text.size() > limits::kMaxFileBytes) {
        Fail(error, display + ": larger than " + std::to_string(limits::kMaxFileBytes >> 20) + " MiB");
        return std::nullopt;
    }
    Json level = Json::parse(text, nullptr, false, true);
    if (level.is_discarded()) {
        Fail(error, display + ": " + JsonErrorOf(text));
        return std::nullopt;
    }
    if (auto problem = LevelProblem(level, display, text)) {
        Fail(error, *problem);
        return std::nullopt;
    }
    return level;
}

std::optional<std::string> LevelProblem(const Json& level, const std::string& display,
                                        const std::string& text) {
    try {
        CheckJsonDepth(level, display);
        if (!level.is_object()) return display + ": a level is a JSON object";
        if (!level.contains("objects") || !level["objects"].is_array())
            return display + ": a level has a list of \"objects\"";
        if (level.contains("meta")) {
            const Json& meta = level["meta"];
            if (!meta.is_object())
                return display + ": " + LineOf(text, "meta") + "\"meta\" must be an object";
            if (meta.contains("arrows") &&
                (!meta["arrows"].is_number_integer() || meta["arrows"].get<std::int64_t>() < 1 ||
                 meta["arrows"].get<std::int64_t>() > 3))
                return display + ": " + LineOf(text, "meta") + "meta.arrows: expected 1, 2 or 3";
            if (meta.contains("title") &&
                (!meta["title"].is_string() || meta["title"].get<std::string>().size() > kMaxTitleBytes))
                return display + ": " + LineOf(text, "meta") + "meta.title: expected a line of at most " +
                       std::to_string(kMaxTitleBytes) + " bytes";
        }
        if (level.contains("solution")) {
            const std::string where = display + ": " + LineOf(text, "solution") + "solution";
            const InputTimeline solution = InputTimeline::Parse(level["solution"], where);
            if (solution.events.size() > kMaxSolutionEvents)
                return where + ": more than " + std::to_string(kMaxSolutionEvents) + " events";
            if (solution.EndTime() > kMaxSolutionSeconds)
                return where + ": ends after " + ShortNumber(solution.EndTime()) +
                       " s; a solution ends within " + ShortNumber(kMaxSolutionSeconds) + " s";
        }
        // One world a thread checks every level, so the templates it has read stay read: the
        // map's page checks each saved level as it lists them. The world the game runs stays
        // the current one.
        World::KeepCurrent keep;
        thread_local std::unique_ptr<World> world;
        if (!world) world = MakeContentWorld();
        const std::string scene = std::string(kMyLevelScenePrefix) + kCheckId;
        world->scenes().AddScene(scene, level);
        world->CheckScene(*world->scenes().Scene(scene));
    } catch (const ContentError& e) {
        return WithLine(e.what(), "scene " + std::string(kMyLevelScenePrefix) + kCheckId, display, level,
                        text);
    } catch (const std::exception& e) {
        return display + ": " + e.what();
    }
    return std::nullopt;
}

int StarScale(const Json& level) {
    if (level.is_object() && level.contains("meta") && level["meta"].is_object()) {
        const Json& m = level["meta"];
        if (m.contains("arrows") && m["arrows"].is_number_integer())
            return std::clamp(m["arrows"].get<int>(), 1, 3);
    }
    return 1;
}

std::string TitleOf(const Json& level) {
    if (level.is_object() && level.contains("meta") && level["meta"].is_object()) {
        const Json& m = level["meta"];
        for (const char* key : {"title", "about"})
            if (m.contains(key) && m[key].is_string() && !m[key].get<std::string>().empty()) {
                std::string title = m[key].get<std::string>();
                if (title.size() > kMaxTitleBytes) {
                    // Cut where a character starts, never inside one.
                    std::size_t end = kMaxTitleBytes;
                    while (end > 0 && (static_cast<unsigned char>(title[end]) & 0xc0) == 0x80)
                        --end;
                    title.resize(end);
                }
                return title;
            }
    }
    return "Untitled level";
}

bool ValidId(const std::string& id) {
    if (id.empty() || id.size() > 64) return false;
    for (char c : id)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')) return false;
    return id.front() != '-' && id.front() != '_';
}

// ---- the player's folder ------------------------------------------------------------------

std::vector<MyLevel> ListMyLevels() {
    std::vector<MyLevel> out;
    try {
        for (const fs::path& file : ListContentFiles(LevelsDir(), ".json", false)) {
            MyLevel l;
            l.id = file.stem().string();
            l.file = file;
            // Only a name the game could have given is ours; anything else in the folder
            // (a copy, a note) never becomes a path the game writes or deletes.
            if (!ValidId(l.id)) continue;
            // A link that leads out of the folder is not read: the folder holds the player's
            // levels, not a way to show another file's start in a parse error.
            std::string error = ContentFileProblem(LevelsDir(), file);
            if (!error.empty()) error = file.filename().string() + ": " + error;
            std::string text;
            try {
                if (error.empty()) text = ReadTextFile(file, file.filename().string());
            } catch (const ContentError& e) {
                error = e.what();
            }
            std::optional<Json> level;
            if (error.empty()) level = ReadLevel(text, file.filename().string(), &error);
            if (!level) {
                l.title = "Damaged level " + l.id;
                l.problem = error;
                out.push_back(std::move(l));
                continue;
            }
            l.title = TitleOf(*level);
            l.stars = ScoreCalculator::GetStar(prefs::GetInt(PrefKeys::MyLevelScore(l.id), 0));
            l.proven = prefs::GetInt(ProofKey(l.id), 0) == ProofStamp(level->dump());
            out.push_back(std::move(l));
        }
    } catch (const std::exception& e) {
        Log::Error(std::string("the player's levels cannot be listed: ") + e.what());
    }
    // By title, as a player looks for one; two of one title in the order of their ids.
    auto lower = [](std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return s;
    };
    std::stable_sort(out.begin(), out.end(), [&](const MyLevel& a, const MyLevel& b) {
        const std::string ta = lower(a.title), tb = lower(b.title);
        return ta != tb ? ta < tb : a.id < b.id;
    });
    return out;
}

std::string SaveMyLevel(const Json& level, const std::string& id) {
    return SaveMyLevel(level, id, nullptr);
}

std::string SaveMyLevel(const Json& level, const std::string& id, std::string* error) {
    if (!id.empty() && !ValidId(id)) {
        Fail(error, "\"" + id + "\" is no name of a saved level");
        return {};
    }
    const std::string canonical = level.dump();
    if (auto problem = LevelProblem(level, "the level", "")) {
        Fail(error, *problem);
        return {};
    }
    const std::string name = id.empty() ? NewId(canonical) : id;
    if (!WriteFileAtomically(FileOf(name), level.dump(1) + "\n", error)) return {};
    // A level that carries its proof is known to be proven from then on, without playing it
    // again each time the map lists it.
    if (level.contains("solution") && IsProven(level)) prefs::SetInt(ProofKey(name), ProofStamp(canonical));
    return name;
}

std::optional<Json> LoadMyLevel(const std::string& id, std::string* error) {
    if (!ValidId(id)) {
        Fail(error, "\"" + id + "\" is no name of a saved level");
        return std::nullopt;
    }
    const fs::path file = FileOf(id);
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
        Fail(error, "no saved level \"" + id + "\"");
        return std::nullopt;
    }
    if (const std::string problem = ContentFileProblem(LevelsDir(), file); !problem.empty()) {
        Fail(error, file.filename().string() + ": " + problem);
        return std::nullopt;
    }
    try {
        return ReadLevel(ReadTextFile(file, file.filename().string()), file.filename().string(), error);
    } catch (const ContentError& e) {
        Fail(error, e.what());
        return std::nullopt;
    }
}

bool DeleteMyLevel(const std::string& id) {
    if (!ValidId(id)) return false;
    std::error_code ec;
    const bool removed = fs::remove(FileOf(id), ec);
    if (removed) paths::KeepInBrowser(FileOf(id));
    return removed && !ec;
}

// ---- proof and sharing --------------------------------------------------------------------

bool IsProven(const Json& level) {
    if (!level.is_object() || !level.contains("solution")) return false;
    const std::string canonical = level.dump();
    const std::uint64_t key = Fnv1a(canonical);
    {
        std::lock_guard<std::mutex> lock(ProofMutex());
        if (auto it = ProofMemo().find(key); it != ProofMemo().end()) return it->second;
    }
    bool proven = false;
    if (!LevelProblem(level, "the level", "")) {
        try {
            const InputTimeline solution = InputTimeline::Parse(level["solution"], "solution");
            const std::string id = "proof";
            auto factory = [&] {
                auto world = MakeContentWorld();
                world->scenes().AddScene(std::string(kMyLevelScenePrefix) + id, level);
                return world;
            };
            std::unique_ptr<PreferenceStore> store;
            prefs::PrivateStoreScope progress(store);
            proven = CheckLevel(MyLevelExpectation(id, StarScale(level)), solution, factory).empty();
        } catch (const std::exception&) {
            proven = false;
        }
    }
    std::lock_guard<std::mutex> lock(ProofMutex());
    ProofMemo()[key] = proven;
    return proven;
}

std::vector<std::string> ProofFailures(const Json& level) {
    if (auto problem = LevelProblem(level, "the level", "")) return {*problem};
    if (!level.contains("solution")) return {"the level carries no solution: prove it first"};
    try {
        const InputTimeline solution = InputTimeline::Parse(level["solution"], "solution");
        auto factory = [&] {
            auto world = MakeContentWorld();
            world->scenes().AddScene(std::string(kMyLevelScenePrefix) + "proof", level);
            return world;
        };
        std::unique_ptr<PreferenceStore> store;
        prefs::PrivateStoreScope progress(store);
        return CheckLevel(MyLevelExpectation("proof", StarScale(level)), solution, factory);
    } catch (const std::exception& e) {
        return {e.what()};
    }
}

std::optional<std::string> ShareCode(const Json& level, std::string* error) {
    if (!IsProven(level)) {
        Fail(error, "only a proven level can be shared: prove it first");
        return std::nullopt;
    }
    return CodeOf(level);
}

std::string CodeOf(const Json& level) {
    // The level's canonical text (keys sorted, no white space): the same level always gives the
    // same code.
    return CodeOfPacked(PackCode(level.dump()));
}

std::string CodeOfPacked(std::string_view packed) {
    return std::string(kCodePrefix) + Base64Url(packed) + ":" + Hex(Crc32(packed), 8);
}

std::string PlainCodeOf(const Json& level) {
    const std::string canonical = level.dump();
    return std::string(kPlainPrefix) + Base64Url(canonical) + ":" + Hex(Crc32(canonical), 8);
}

std::optional<Json> ImportCode(const std::string& code, std::string* error) {
    const auto text = DecodeCode(code, error);
    if (!text) return std::nullopt;
    auto level = ReadLevel(*text, "the code", error);
    if (!level) return std::nullopt;
    if (!IsProven(*level)) {
        Fail(error, "the code's level is not proven: its solution does not pass it");
        return std::nullopt;
    }
    return level;
}

bool ExportFile(const Json& level, const fs::path& file, std::string* error) {
    if (!IsProven(level)) {
        Fail(error, "only a proven level can be shared: prove it first");
        return false;
    }
    return WriteFileAtomically(file, level.dump(1) + "\n", error);
}

std::optional<Json> ReadLevelFile(const fs::path& file, std::string* error) {
    const std::string display = file.string();
    std::error_code ec;
    // A folder, a FIFO that would block or a device is no level file.
    if (!fs::is_regular_file(file, ec)) {
        Fail(error, display + ": " + (fs::exists(file, ec) ? "not a regular file" : "no such file"));
        return std::nullopt;
    }
    try {
        return ReadLevel(ReadTextFile(file, display), display, error);
    } catch (const ContentError& e) {
        Fail(error, e.what());
        return std::nullopt;
    }
}

std::optional<Json> ImportFile(const fs::path& file, std::string* error) {
    auto level = ReadLevelFile(file, error);
    if (!level) return std::nullopt;
    if (!IsProven(*level)) {
        Fail(error, file.string() + ": the level is not proven: its solution does not pass it");
        return std::nullopt;
    }
    return level;
}

std::string RegisterMyLevelScene(World& world, const std::string& id, const Json& level) {
    const std::string name = std::string(kMyLevelScenePrefix) + (ValidId(id) ? id : std::string("draft"));
    world.scenes().AddScene(name, level);
    return name;
}

} // namespace rs::editor
