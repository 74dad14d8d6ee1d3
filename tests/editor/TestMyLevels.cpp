// The player's saved levels: the folder beside the progress store, the ids that name files in
// it, proof before sharing, and the imports a hostile file or code must not get past.
#include "editor/MyLevels.h"

#include "editor/CodePack.h"

#include "support/TempDir.h"

#include "engine/core/ContentDir.h"
#include "engine/services/PreferenceStore.h"
#include "rules/Names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>

namespace rs {
namespace {

namespace fs = std::filesystem;
using namespace rs::editor;

/// The shipped Level 1 as a player's copy of it: a one-arrow level with its solution.
Json LevelOne() {
    // The file is read again on each call, so a test may edit its copy without touching another's.
    // The new title is what the listing test looks for, and it sets the copy apart from the
    // shipped level.
    Json j = Json::parse(testing::ReadFile(ContentDir() / "levels" / "Level1.json"));
    j["meta"]["title"] = "My first level";
    return j;
}

/// Every file in the player's levels folder, hidden ones too.
std::set<std::string> FilesIn(const fs::path& dir) {
    // With the error_code overload a folder that does not exist gives an empty set instead of an
    // exception. Tests in which no save succeeds can therefore expect an empty result whether or
    // not the folder was made.
    std::set<std::string> out;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(dir, ec))
        out.insert(e.path().filename().string());
    return out;
}

// Gives each test a progress store of its own in a temporary data folder. Levels() is the sibling
// of progress.sqlite, the place where these tests expect saved levels to land.
class MyLevelsTest : public ::testing::Test {
  protected:
    // SetUp runs once the members are built, so `data` already names a folder when the store opens
    // in it.
    void SetUp() override { prefs::Open(data / "progress.sqlite"); }
    // Runs before `data` is destroyed: the current store moves off the file first, so neither the
    // folder's removal nor a later test meets a store still open on it.
    void TearDown() override { prefs::OpenInMemory(); }
    testing::ScopedDataDir data;
    fs::path Levels() const { return data / "levels"; }
};

TEST_F(MyLevelsTest, ASavedLevelIsListedWithItsTitleLoadsBackAndIsReplacedInPlace) {
    Json level = LevelOne();
    std::string error;
    // An empty id asks for a new one, so the returned string is the only way to learn the file's
    // name. An empty return means failure, with the reason in `error`.
    const std::string id = SaveMyLevel(level, {}, &error);
    ASSERT_FALSE(id.empty()) << error;
    EXPECT_TRUE(ValidId(id));
    EXPECT_TRUE(fs::is_regular_file(Levels() / (id + ".json")));

    auto list = ListMyLevels();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, id);
    EXPECT_EQ(list[0].title, "My first level");
    EXPECT_EQ(list[0].stars, 0);
    EXPECT_TRUE(list[0].proven) << "its solution passes it";
    EXPECT_TRUE(list[0].problem.empty());

    auto loaded = LoadMyLevel(id, &error);
    ASSERT_TRUE(loaded) << error;
    EXPECT_EQ(*loaded, level);

    // Saving under the same id replaces the file; nothing else is left in the folder (no
    // temporary file of the write).
    level["meta"]["title"] = "Renamed";
    EXPECT_EQ(SaveMyLevel(level, id), id);
    // Comparing the whole set catches a leftover file as well as a second copy under another name,
    // and FilesIn counts hidden files too.
    EXPECT_EQ(FilesIn(Levels()), std::set<std::string>{id + ".json"});
    EXPECT_EQ(ListMyLevels().at(0).title, "Renamed");
    // A second save without an id is a second level.
    const std::string other = SaveMyLevel(level);
    // The level is the same JSON as the one just stored under `id`, so a duplicate must still get
    // an id of its own rather than overwrite its twin.
    EXPECT_NE(other, id);
    EXPECT_EQ(ListMyLevels().size(), 2u);

    // Deleting one of two equal levels must leave the other, hence the count of one and not zero
    // below.
    EXPECT_TRUE(DeleteMyLevel(id));
    EXPECT_FALSE(LoadMyLevel(id));
    EXPECT_EQ(ListMyLevels().size(), 1u);
}

TEST_F(MyLevelsTest, AnIdNeverNamesAPathOutsideTheFolder) {
    // A file beside the folder that a climbing id would reach.
    testing::WriteFile(data / "victim.json", testing::ReadFile(ContentDir() / "levels" / "Level1.json"));
    const Json level = LevelOne();
    // Each string breaks the id's form in some way: climbing, separators of either kind, an
    // absolute path, upper case, a leading dash, a space, 65 characters. The last one is given its
    // length of 3, since without it the string would end at the nul and be a plain "a".
    for (const std::string& id :
         std::vector<std::string>{"../victim", "..", ".", "a/b", "/tmp/x", "", "UPPER", "-dash", "a b",
                                  "x\\..\\y", std::string(65, 'a'), std::string("a\0b", 3)}) {
        SCOPED_TRACE("id \"" + id + "\"");
        EXPECT_FALSE(ValidId(id));
        std::string error;
        EXPECT_FALSE(LoadMyLevel(id, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(DeleteMyLevel(id));
        // For a save the empty id is no error but a request for a new one. Trying it here would
        // write a level and break the check for an empty folder at the end.
        if (!id.empty()) {
            EXPECT_EQ(SaveMyLevel(level, id, &error), "");
        }
    }
    // The climbing id "../victim" would resolve to this file, so its survival shows that the
    // refused deletes did not reach it.
    EXPECT_TRUE(fs::exists(data / "victim.json"));
    EXPECT_TRUE(FilesIn(Levels()).empty());
}

TEST_F(MyLevelsTest, TheListingShowsADamagedFileAsDamagedAndLeavesForeignFilesAlone) {
    const std::string good = SaveMyLevel(LevelOne());
    ASSERT_FALSE(good.empty());
    // The text breaks off inside an object after two line breaks, so the parser has a line to
    // report, which the listing must pass on in `problem`.
    testing::WriteFile(Levels() / "broken.json", "{\"objects\": [\n  {\"template\": \n");
    testing::WriteFile(Levels() / "Copy of level.json", "{}");
    testing::WriteFile(Levels() / "notes.txt", "ideas");
    // A link to a file outside the folder is listed as what it is, and its target is not read.
    testing::WriteFile(data / "secret.txt", "the first line of a secret");
    fs::create_symlink(data / "secret.txt", Levels() / "elsewhere.json");

    const auto list = ListMyLevels();
    // Five entries are in the folder and three are listed: the good level, the broken one and the
    // link. "Copy of level" has spaces and a capital, so it is no valid id, and notes.txt is not a
    // .json file.
    ASSERT_EQ(list.size(), 3u);
    // An id that is not listed comes back as a default MyLevel, which is why the id of `broken` is
    // compared before its other fields are relied on.
    auto named = [&](const std::string& id) {
        for (const MyLevel& l : list)
            if (l.id == id) return l;
        return MyLevel{};
    };
    const MyLevel broken = named("broken");
    EXPECT_EQ(broken.id, "broken");
    const MyLevel link = named("elsewhere");
    EXPECT_FALSE(link.problem.empty());
    // Both the target's name and its text hold the word "secret", so the message may quote
    // neither. A parse error from reading the target could have carried part of its text.
    EXPECT_EQ(link.problem.find("secret"), std::string::npos) << link.problem;
    EXPECT_FALSE(LoadMyLevel("elsewhere"));
    EXPECT_FALSE(broken.problem.empty());
    EXPECT_NE(broken.problem.find("line"), std::string::npos) << broken.problem;
    EXPECT_FALSE(broken.proven);
    EXPECT_TRUE(fs::exists(Levels() / "Copy of level.json"));
}

TEST_F(MyLevelsTest, TheStarsOfASavedLevelComeFromItsOwnKeys) {
    const std::string id = SaveMyLevel(LevelOne());
    // A score of 200 shows as two stars. The 300 stored next for the shipped level is worth three,
    // so a listing that read the wrong key would show 3 instead of 2.
    prefs::SetInt(PrefKeys::MyLevelScore(id), 200);
    // The shipped Level 1's best score does not show on the player's copy of it.
    prefs::SetInt(PrefKeys::ScoreLevel(1), 300);
    EXPECT_EQ(ListMyLevels().at(0).stars, 2);
}

TEST_F(MyLevelsTest, OnlyAProvenLevelIsSharedAndItsCodeGivesTheSameLevelBack) {
    const Json level = LevelOne();
    std::string error;
    const auto code = ShareCode(level, &error);
    ASSERT_TRUE(code) << error;
    // rfind with position 0 can match only at the very start, so this is a test for a prefix.
    EXPECT_EQ(code->rfind("RS2:", 0), 0u);
    // Short enough to paste: packed, well under half of the level's canonical text.
    EXPECT_LT(code->size(), level.dump().size() / 2);
    auto back = ImportCode(*code, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(*back, level);
    // A code of the first version, the level's text unpacked, still reads in this copy.
    back = ImportCode(PlainCodeOf(level), &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(*back, level);
    // Pasted over several lines with spaces around it, it still reads.
    const std::string wrapped = "  " + code->substr(0, 40) + "\n" + code->substr(40) + "\r\n";
    EXPECT_TRUE(ImportCode(wrapped, &error)) << error;

    const fs::path file = data / "shared.json";
    ASSERT_TRUE(ExportFile(level, file, &error)) << error;
    back = ImportFile(file, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(*back, level);

    // The same level with its solution missing the rope: not proven, so not shared.
    Json unproven = level;
    // Only the aim of the first shot changes. The level still reads as valid, so the refusals
    // below can come only from the solution failing to pass it.
    unproven["solution"]["events"][0]["shot"] = Json::array({8.0, 4.0});
    EXPECT_FALSE(IsProven(unproven));
    // Cleared before each refusal, so the word "proven" must come from the call under test and not
    // from an earlier message.
    error.clear();
    EXPECT_FALSE(ShareCode(unproven, &error));
    EXPECT_NE(error.find("proven"), std::string::npos) << error;
    error.clear();
    EXPECT_FALSE(ExportFile(unproven, data / "unproven.json", &error));
    // The refusal must come before the file is opened for writing; otherwise an empty or partial
    // export would be left behind.
    EXPECT_FALSE(fs::exists(data / "unproven.json"));
    EXPECT_NE(error.find("proven"), std::string::npos) << error;
}

TEST_F(MyLevelsTest, ProvingLeavesThePlayersProgressAsItWas) {
    prefs::SetInt(PrefKeys::CurrentLevel, 12);
    Json level = LevelOne();
    level["meta"]["title"] = "Not yet proven in this run";
    // Proving plays the level to a pass, and a pass normally records a score. The checks below
    // show that the player's store is current again afterwards, its values are unchanged and no
    // score was left under the id "proof".
    ASSERT_TRUE(IsProven(level));
    EXPECT_EQ(prefs::Current()->File(), data / "progress.sqlite");
    EXPECT_EQ(prefs::GetInt(PrefKeys::CurrentLevel, 0), 12);
    EXPECT_FALSE(prefs::Current()->HasKey(PrefKeys::MyLevelScore("proof")));
}

/// A hostile import and the words its refusal must hold.
struct Hostile {
    const char* what;
    std::string text;
    // Looked for anywhere in the error, so the wording around it may change without breaking the
    // table.
    std::string expect;
};

// Returns Level 1's text with `object` pasted in as the last of its objects. It works on text and
// not on Json so that it can also carry what no Json value holds, such as NaN or 1e400.
std::string WithObject(const std::string& object) {
    Json j = LevelOne();
    // An indent of one space per depth makes "\n ]" the end of an array directly inside the level.
    // The solution's events lie one deeper and close after two spaces, so the search from the end
    // passes over them and finds the objects.
    std::string text = j.dump(1);
    // As the eighth object, on a line of its own: the refusal must name that line.
    const auto at = text.rfind("\n ]");
    return text.substr(0, at) + ",\n" + object + text.substr(at);
}

// Each rope is modest by itself and only the sum is too large: 15 ropes of 150 links make 2250
// bodies against the limit of 2000, while 13 would make 1950.
std::string ManyObjects(int n) {
    Json j = LevelOne();
    for (int i = 0; i < n; ++i)
        j["objects"].push_back({{"template", "templates/rope"},
                                {"name", "R" + std::to_string(i)},
                                {"components", Json::array({{{"type", "Rope"}, {"links", 150}}})}});
    return j.dump(1);
}

// 300 events 0.1 s apart end at 299 * 0.1 = 29.9 s, so it is their number, over the 200 allowed,
// that must be refused, and not a long playing time as in the case with an event at 3500 s.
std::string TooManyEvents() {
    Json events = Json::array();
    for (int i = 0; i < 300; ++i)
        events.push_back({{"t", 0.1 * i}, {"key", "Escape"}});
    return Json{{"objects", Json::array()}, {"solution", {{"events", events}}}}.dump(1);
}

TEST_F(MyLevelsTest, AHostileFileIsRefusedWithItsLineAndChangesNothing) {
    // The line of the object WithObject adds.
    const std::string marked = WithObject("{\"mark\": 1}");
    const auto at = marked.find("{\"mark\"");
    const std::string lineOfNew =
        "line " + std::to_string(std::count(marked.begin(), marked.begin() + at, '\n') + 1);
    const std::vector<Hostile> table = {
        {"a number past the world",
         WithObject(R"({"template": "templates/goal", "name": "Far", "position": [1e300, 0]})"),
         lineOfNew + ": Far: field \"position\""},
        {"NaN is no JSON number",
         WithObject(R"({"template": "templates/goal", "name": "N", "position": [NaN, 0]})"),
         "not valid JSON: parse error at " + lineOfNew},
        {"a number past a double",
         WithObject(R"({"template": "templates/goal", "name": "N", "position": [1e400, 0]})"),
         "number overflow"},
        {"a negative count of links",
         WithObject(
             R"({"template": "templates/rope", "name": "R", "components": [{"type": "Rope", "links": -5}]})"),
         lineOfNew + ": R"},
        {"a huge count of links",
         WithObject(
             R"({"template": "templates/rope", "name": "R", "components": [{"type": "Rope", "links": 100000000}]})"),
         "at most 2000 bodies"},
        {"more bodies than a scene may make", ManyObjects(15), "at most 2000 bodies"},
        {"a template leaving the content folder",
         WithObject(R"({"template": "../../../etc/passwd", "name": "T"})"), lineOfNew + ": T"},
        {"a template by an absolute path", WithObject(R"({"template": "/etc/passwd", "name": "T"})"),
         lineOfNew + ": T"},
        {"an include leaving the content folder",
         R"({"include": ["templates/../../../etc/hostname"], "objects": []})", "\"include\""},
        {"a picture leaving the content folder",
         WithObject(
             R"({"name": "P", "components": [{"type": "SpriteRenderer", "sprite": "../../../etc/passwd"}]})"),
         lineOfNew + ": P"},
        {"an unknown field", R"({"objects": [], "script": "rm -rf /"})", "unknown field \"script\""},
        {"a list for a level", "[1, 2, 3]", "a level is a JSON object"},
        {"lists nested past the limit", std::string(300, '[') + std::string(300, ']'), "deeper"},
        {"a star scale past three", R"({"meta": {"arrows": 9}, "objects": []})", "meta.arrows"},
        {"a solution that is no timeline", "{\n\"objects\": [],\n\"solution\": {\"events\": 7}\n}",
         "line 3: solution"},
        {"a solution that plays for an hour",
         "{\n\"objects\": [],\n\"solution\": {\"events\": [{\"t\": 3500, \"shot\": [0, 0]}]}\n}",
         "line 3: solution: ends after"},
        {"a solution of too many events", TooManyEvents(), "more than 200 events"},
        {"a file past the size limit", std::string((16u << 20) + 10, ' '), "larger than 16 MiB"},
    };
    // A good level is saved first, so the checks after the loop compare against a folder and a
    // store with something in them to lose.
    const std::string before = SaveMyLevel(LevelOne());
    const auto filesBefore = FilesIn(Levels());
    const auto storeBefore = prefs::Current()->All();
    for (const Hostile& h : table) {
        SCOPED_TRACE(h.what);
        const fs::path file = data / "hostile.json";
        testing::WriteFile(file, h.text);
        std::string error;
        EXPECT_FALSE(ImportFile(file, &error));
        EXPECT_NE(error.find(h.expect), std::string::npos) << error;
        // The message must open with the path of the file, so the player can tell which import
        // failed.
        EXPECT_EQ(error.rfind(file.string() + ": ", 0), 0u) << error;
        // The same text as a code is refused too, for the same reason (a code is one line, so
        // it names the object rather than a line).
        if (h.text.size() < kMaxCodeChars / 2) {
            // With exceptions off, text that does not parse comes back as a discarded value. Rows
            // such as NaN and 1e400 have no Json to make a code from and are tried as files only.
            const Json asLevel = Json::parse(h.text, nullptr, false);
            if (!asLevel.is_discarded()) {
                error.clear();
                EXPECT_FALSE(ImportCode(CodeOf(asLevel), &error));
                // Only the opening is compared, not h.expect, because that may name a line and the
                // text inside a code has no lines to name.
                EXPECT_EQ(error.rfind("the code: ", 0), 0u) << error;
            }
        }
    }
    EXPECT_EQ(FilesIn(Levels()), filesBefore);
    EXPECT_EQ(prefs::Current()->All(), storeBefore);
    EXPECT_TRUE(LoadMyLevel(before));
}

// Takes ints so that values from 0x80 up can be written without narrowing errors, and appends them
// one at a time so that zero bytes are kept.
std::string Bytes(std::initializer_list<int> bytes) {
    std::string out;
    for (int b : bytes)
        out += static_cast<char>(b);
    return out;
}

/// A byte, then seventeen copies of a mebibyte each of the byte before: 17 MiB from 86 bytes.
std::string Bomb() {
    // A copy of 2 + 15 + (2^20 - 17) bytes at distance 1, after one literal in the first token.
    const std::size_t more = (std::size_t{1} << 20) - 17;
    // The length is written in groups of seven bits, lowest first, with the high bit set on all
    // but the last. 2^20 - 17 = 1048559 gives 0xef, 0xff, 0x3f, that is 111 + 127 * 128 + 63 *
    // 16384. The 0x01 after them is the distance.
    const std::string copy =
        Bytes({static_cast<int>((more & 0x7f) | 0x80), static_cast<int>(((more >> 7) & 0x7f) | 0x80),
               static_cast<int>(more >> 14), 0x01});
    // The first token brings the one literal that the later copies repeat; at distance 1 a copy
    // needs a byte before it.
    std::string out = Bytes({0x1f, 'a'}) + copy;
    // Starts at 1 because the first token already made one copy. The size is 6 + 16 * 5 = 86
    // bytes, and the output 1 + 17 * 2^20 = 17825793 bytes, past the limit of 16777216.
    for (int i = 1; i < 17; ++i)
        out += Bytes({0x0f}) + copy;
    return out;
}

TEST(CodePack, EveryShippedLevelAndOddTextsComeBackAsTheyWere) {
    std::vector<std::string> texts = {"", "a", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                                      std::string(5000, '\0'), "{\"name\":\"Rope\"}\xff\x80\x7f"};
    // Neighbouring bytes differ by 239 or 240 modulo 256, so no byte is ever followed by its
    // equal. This tries the packer on the opposite of the long runs above.
    std::string noise;
    for (int i = 0; i < 3000; ++i)
        noise += static_cast<char>((i * 7919 + i / 13) & 0xff);
    texts.push_back(noise);
    for (int n = 1; n <= 280; ++n)
        texts.push_back(
            Json::parse(testing::ReadFile(ContentDir() / "levels" / ("Level" + std::to_string(n) + ".json")))
                .dump());
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 60));
        std::string error;
        // The limit is exactly the text's own size, so a text that just fits must be accepted.
        const auto back = UnpackCode(PackCode(text), text.size(), &error);
        ASSERT_TRUE(back) << error;
        EXPECT_EQ(*back, text);
        // One byte less room than the text needs is refused, not cut.
        if (!text.empty()) {
            // Skipped for the empty text, where size() - 1 would wrap round to the largest size_t
            // and be no limit at all.
            EXPECT_FALSE(UnpackCode(PackCode(text), text.size() - 1));
        }
    }
}

TEST_F(MyLevelsTest, AHostileCodeIsRefusedWithWhatIsWrong) {
    const std::string good = CodeOf(LevelOne());
    std::string mistyped = good;
    // An 'A' becomes 'B' and anything else becomes 'A', so the character surely changes yet stays
    // one a code may hold. Only the checksum can notice it.
    mistyped[mistyped.size() / 2] = mistyped[mistyped.size() / 2] == 'A' ? 'B' : 'A';
    Json badObject = LevelOne();
    // Level 1 has seven objects, numbered from 0, so the added one is "object 7" in the refusal.
    badObject["objects"].push_back({{"template", "../secret"}, {"name", "Sneaky"}});
    Json unproven = LevelOne();
    // CodeOf makes a code without asking for a proof, unlike ShareCode, so the import has to check
    // the proof for itself.
    unproven.erase("solution");
    // The rows work inwards through a code: its form and length, its checksum, the packed bytes,
    // the JSON they give, then the level and its proof. A row aimed at an inner layer must be
    // sound in the outer ones, or the wrong refusal would answer.
    const std::vector<Hostile> table = {
        {"cut short", good.substr(0, good.size() / 2), "cut short"},
        {"cut inside its checksum", good.substr(0, good.size() - 3), "cut short"},
        {"one character mistyped", mistyped, "checksum"},
        {"a character outside the alphabet", "RS1:ab$d:00000000", "checksum"},
        {"not a code at all", "hello there", "not a level code"},
        {"empty", " \n ", "empty"},
        {"past the longest code", "RS1:" + std::string(kMaxCodeChars + 1, 'A') + ":00000000", "longer than"},
        {"a valid code of a hostile level", CodeOf(badObject), "object 7: Sneaky"},
        {"a valid code of an unproven level", CodeOf(unproven), "not proven"},
        {"a valid code of no JSON", "RS1:bm90IGpzb24:" + std::string("00000000"), "checksum"},
        {"a first-version code cut short", PlainCodeOf(LevelOne()).substr(0, 300), "cut short"},
        // Packed bytes no packer writes, behind a checksum that matches them.
        {"packed: nothing at all", CodeOfPacked(""), "holds nothing"},
        {"packed: a copy from before the start", CodeOfPacked(Bytes({0x01, 0x80, 0x80, 0x40})),
         "before its start"},
        {"packed: a copy of distance 0", CodeOfPacked(Bytes({0x11, 'a', 0x00})), "before its start"},
        {"packed: a copy past the limit", CodeOfPacked(Bytes({0x1f, 'a', 0xff, 0xff, 0xff, 0x7f, 0x01})),
         "more than 16777216 bytes"},
        {"packed: literals past the limit", CodeOfPacked(Bytes({0xf0, 0xff, 0xff, 0xff, 0x7f})),
         "more than 16777216 bytes"},
        {"packed: a length too long to be one", CodeOfPacked(Bytes({0x0f, 0x80, 0x80, 0x80, 0x80, 0x01})),
         "too long"},
        {"packed: cut inside a length", CodeOfPacked(Bytes({0xf0, 0x85})), "cut short inside a token"},
        {"packed: cut before a distance", CodeOfPacked(Bytes({0x12, 'a'})), "cut short inside a token"},
        {"packed: cut inside its literals", CodeOfPacked(Bytes({0x50, 'a', 'b'})),
         "cut short inside its text"},
        {"packed: a token copying nothing before the end", CodeOfPacked(Bytes({0x10, 'a', 0x10, 'b'})),
         "copies nothing"},
        {"packed: a bomb of runs past the limit", CodeOfPacked(Bomb()), "more than 16777216 bytes"},
        {"packed: valid bytes of no JSON", CodeOfPacked(PackCode("not json")), "the code: "},
    };
    for (const Hostile& h : table) {
        SCOPED_TRACE(h.what);
        std::string error;
        EXPECT_FALSE(ImportCode(h.text, &error));
        EXPECT_NE(error.find(h.expect), std::string::npos) << error;
    }
    // This test saves nothing, so a single file here would mean that an import had stored a level
    // on its own.
    EXPECT_TRUE(FilesIn(Levels()).empty());
}

TEST_F(MyLevelsTest, ASaveRefusesWhatTheContentReaderRefusesAndKeepsTheOldFile) {
    const std::string id = SaveMyLevel(LevelOne());
    const std::string file = testing::ReadFile(Levels() / (id + ".json"));
    Json bad = LevelOne();
    // 1e30 is a finite number and valid JSON, so the refusal has to come from the check on
    // positions. The message must name the object, BowRig, the first in the list.
    bad["objects"][0]["position"] = Json::array({1e30, 0});
    std::string error;
    EXPECT_EQ(SaveMyLevel(bad, id, &error), "");
    EXPECT_NE(error.find("BowRig"), std::string::npos) << error;
    // The whole text is compared, so a file emptied or half written before the refusal would fail
    // here as well.
    EXPECT_EQ(testing::ReadFile(Levels() / (id + ".json")), file);
    EXPECT_EQ(FilesIn(Levels()).size(), 1u);
}

TEST(MyLevelScenes, APlayersLevelIsNeverReadAsOneOfTheShippedLevels) {
    struct Case {
        const char* scene;
        std::optional<int> number;
        bool mine;
    };
    // In "my/ab123" and "my/00012" digits follow the first five characters, as in "Level7":
    // skipping five without checking them would read 123 and 12. "xxxxx12" has the length of
    // "Level12" but not its prefix, and "my/" has no id after it.
    for (const Case& c : std::vector<Case>{{"Level7", 7, false},
                                           {"Level280", 280, false},
                                           {"LevelMap", std::nullopt, false},
                                           {"my/ab123", std::nullopt, true},
                                           {"my/00012", std::nullopt, true},
                                           {"xxxxx12", std::nullopt, false},
                                           {"my/", std::nullopt, false}}) {
        SCOPED_TRACE(c.scene);
        EXPECT_EQ(LevelNumberFromScene(c.scene), c.number);
        EXPECT_EQ(IsMyLevelScene(c.scene), c.mine);
    }
    // The keys of a player's level never meet the shipped levels' keys.
    EXPECT_NE(PrefKeys::MyLevelScore("1"), PrefKeys::ScoreLevel(1));
    // Asks more than that the two keys differ: the player's key may not even begin like a shipped
    // score's, so a search by that prefix would not pick it up.
    EXPECT_EQ(PrefKeys::MyLevelScore("1").rfind("Score_Level", 0), std::string::npos);
}

} // namespace
} // namespace rs
