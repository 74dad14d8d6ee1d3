// The preference store keeps the player's progress: what was written must come back after a
// reopen, a restart and a kill, and a damaged file must never stop the game.

#include "engine/services/PreferenceStore.h"

#include "support/ChildProcess.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <optional>
#include <set>

namespace rs {
namespace {

using testing::CountLines;
using testing::LogCapture;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Writes, damages and reopens a SQLite file in a temporary folder and checks which values, files
// and log lines result. Most tests close one PreferenceStore by ending its block before a second
// one opens the same file, so that values come from disk and not from memory. Helpers reach the
// file past the store: Exec builds tables the store would not make itself, RowCount looks at the
// rows, and this one lists copies that were set aside. The last two tests go through the
// process-wide store in rs::prefs, which must be closed or replaced first because an earlier test
// may have left one open.
std::vector<std::filesystem::path> SetAsideFiles(const std::filesystem::path& file) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
        const std::string name = entry.path().filename().string();
        // SQLite names its side files by appending -wal or -shm to the database name, so a
        // set-aside copy may have companions; leaving them out keeps the count at one per damaged
        // store.
        if (name.rfind(file.filename().string() + ".damaged-", 0) == 0 &&
            name.find("-wal") == std::string::npos && name.find("-shm") == std::string::npos) {
            found.push_back(entry.path());
        }
    }
    return found;
}

// Counts rows with plain SQLite, read-only, so that the look changes nothing. A failed open or
// query ends as -1, which no real count can equal, because stepping a null statement reports an
// error and not a row.
int RowCount(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM prefs", -1, &stmt, nullptr);
    const int count = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return count;
}

// Runs one or more statements separated by semicolons, creating the file if it is absent. It
// returns void because the ASSERT macros need that, and a failed one leaves only this function:
// the calling test goes on with the failure recorded.
void Exec(const std::filesystem::path& file, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

class PreferenceStoreTest : public ::testing::Test {
  protected:
    // Declared first because the path below is built from it, and members are initialized in
    // declaration order. The path names a file that does not exist yet.
    TempDir dir;
    std::filesystem::path file = dir / "progress.sqlite";
    LogCapture log;
};

TEST_F(PreferenceStoreTest, ValuesSurviveReopeningWithOneRowPerKey) {
    const std::map<std::string, int> written{
        {"Score_Level12", 300},
        {"currentLevel", 12},
        {"Negative", -7},
        {"Largest", INT_MAX},
        {"Smallest", INT_MIN},
        {"Ünïcode key", 1},
        {"quote'); DROP TABLE prefs; --", 5}, // keys are data, never SQL
    };
    {
        // The block closes the store before the file is opened again, so the second store cannot
        // lean on values the first one held.
        PreferenceStore store(file);
        ASSERT_TRUE(store.IsPersistent());
        EXPECT_EQ(store.GetInt("currentLevel", 42), 42);
        EXPECT_FALSE(store.HasKey("currentLevel"));
        store.SetInt("currentLevel", 3); // overwritten below: still one row
        for (const auto& [key, value] : written) {
            store.SetInt(key, value);
        }
    }
    PreferenceStore reopened(file);
    // Comparing the whole map also catches extra or altered keys, which lookups of single keys
    // would miss.
    EXPECT_EQ(reopened.All(), written);
    EXPECT_TRUE(reopened.HasKey("currentLevel"));
    EXPECT_EQ(reopened.GetInt("Score_Level12", 0), 300);
    EXPECT_EQ(reopened.GetInt("Score_Level13", 0), 0);
    // currentLevel was written twice, so a store that added rows instead of replacing them would
    // have 8 here, not 7.
    EXPECT_EQ(RowCount(file), int(written.size()));
    EXPECT_TRUE(log.Errors().empty()) << log.ErrorText();
}

TEST_F(PreferenceStoreTest, WritesOfAnotherProcessSurviveItsExit) {
    Process child = testing::ForkChild([&](int) {
        PreferenceStore store(file);
        store.SetInt("Level2", 1);
        store.SetInt("Score_Level1", 200);
    });
    ASSERT_TRUE(child.started());
    // The child has exited before the file is opened here, so the two processes never use it at
    // the same time.
    ASSERT_TRUE(child.Wait().ok());
    PreferenceStore store(file);
    EXPECT_EQ(store.GetInt("Level2", 0), 1);
    EXPECT_EQ(store.GetInt("Score_Level1", 0), 200);
}

// A child writes as fast as it can and reports each write that returned; the parent kills it
// mid-burst. Every reported write must be in the file.
TEST_F(PreferenceStoreTest, KillDuringBurstLosesNoReturnedWrite) {
    Process child = testing::ForkChild([&](int report) {
        PreferenceStore store(file);
        for (int i = 0;; ++i) {
            store.SetInt("burst" + std::to_string(i), i * 7);
            // The number is sent only after SetInt has returned, so a number that reaches the
            // parent stands for a write the caller was told is done. The reverse does not hold: a
            // write may be stored without a report, and the test accepts that.
            if (write(report, &i, sizeof i) != sizeof i) {
                // _exit skips the exit handlers and static destructors that the child inherited
                // from the test process.
                _exit(1);
            }
        }
    });
    ASSERT_TRUE(child.started());
    const int reports = child.readFd();
    std::vector<int> reported;
    int i = 0;
    // The size is tested before the read, so no number is taken off the descriptor and then
    // dropped. If the child ends early, read stops returning whole ints and the loop finishes
    // instead of waiting for 150.
    while (reported.size() < 150 && read(reports, &i, sizeof i) == sizeof i) {
        reported.push_back(i);
    }
    child.Kill();
    // Drains what the child had already sent, since those writes count as returned too. The loop
    // ends when read finds no further whole number.
    while (read(reports, &i, sizeof i) == sizeof i) { // reports written just before the kill
        reported.push_back(i);
    }
    // Guards against a hollow pass: a child that failed at once would leave nothing to check
    // below.
    ASSERT_GE(reported.size(), 150u);

    PreferenceStore store(file);
    for (int n : reported) {
        // Value 20 was stored as 140. The default of -1 is no multiple of 7, so a missing key
        // cannot look like a match.
        ASSERT_EQ(store.GetInt("burst" + std::to_string(n), -1), n * 7) << "write " << n << " was lost";
    }
    EXPECT_TRUE(log.Errors().empty()) << log.ErrorText();
}

// Each case damages the file in its own way; each time the store must set the file aside
// unchanged, say so naming the file, and work afresh.
struct Damage {
    const char* name;
    // Gets a path where nothing exists yet and must leave a closed file there.
    std::function<void(const std::filesystem::path&)> make;
};

// Writes enough rows for the file to span several pages, which the cuts and overwrites below rely
// on. The store closes on return, so the damage is done to a file nobody holds open.
void MakeFullStore(const std::filesystem::path& file) {
    PreferenceStore store(file);
    for (int i = 0; i < 1500; ++i) {
        store.SetInt("Score_Level" + std::to_string(i), i);
    }
}

const Damage kDamages[] = {
    {"text file", [](const auto& f) { WriteFile(f, "currentLevel=12\nSoundON=1\n"); }},
    {"truncated store",
     [](const auto& f) {
         MakeFullStore(f);
         // 12388 bytes end 100 bytes into the fourth 4096-byte block, so the file stops in the
         // middle of a page. resize_file would extend a shorter file with zeros, which is why the
         // store has to be filled first.
         std::filesystem::resize_file(f, 3 * 4096 + 100);
     }},
    {"garbled store",
     [](const auto& f) {
         MakeFullStore(f);
         std::string bytes = ReadFile(f);
         // Leaves the first 4096 bytes alone, so the file still begins like a SQLite database and
         // the damage shows only further in. Every third byte after that gets the low eight bits
         // of i * 31: 0 at 4096, 93 at 4099, 186 at 4102.
         for (std::size_t i = 4096; i < bytes.size(); i += 3)
             bytes[i] = char(i * 31);
         WriteFile(f, bytes);
     }},
    {"garbled header",
     [](const auto& f) {
         MakeFullStore(f);
         std::string bytes = ReadFile(f);
         // The replacement is 16 bytes long, the same as SQLite's header string, so nothing behind
         // it moves.
         bytes.replace(0, 16, "not a header....");
         WriteFile(f, bytes);
     }},
    {"other schema", [](const auto& f) { Exec(f, "CREATE TABLE prefs (name TEXT, amount REAL)"); }},
    {"other program's database",
     [](const auto& f) { Exec(f, "CREATE TABLE users (id INTEGER PRIMARY KEY, name TEXT)"); }},
};

void PrintTo(const Damage& damage, std::ostream* out) {
    *out << damage.name;
}

// Joins the fixture's folder, path and log with a parameter, so each kind of damage runs as a
// separate test on a fresh folder.
class DamagedStoreTest : public PreferenceStoreTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedStoreTest, IsSetAsideWithALogLineAndAFreshStoreStarts) {
    GetParam().make(file);
    // Taken before the store opens the path, because afterwards a fresh database lies there.
    const std::string damagedBytes = ReadFile(file);
    {
        PreferenceStore store(file);
        const auto errors = log.Errors();
        ASSERT_EQ(errors.size(), 1u) << log.ErrorText();
        EXPECT_NE(errors[0].find(file.string()), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find("damaged"), std::string::npos) << errors[0];
        const auto aside = SetAsideFiles(file);
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_NE(errors[0].find(aside[0].string()), std::string::npos) << errors[0];
        // Compared inside EXPECT_TRUE so that a failure does not print two binary files.
        EXPECT_TRUE(ReadFile(aside[0]) == damagedBytes) << "the damaged file must be kept as it was";

        EXPECT_TRUE(store.IsPersistent());
        // Nothing is salvaged from the damaged file, not even rows that could still be read.
        EXPECT_TRUE(store.All().empty());
        store.SetInt("currentLevel", 4);
    }
    PreferenceStore reopened(file);
    EXPECT_EQ(reopened.All(), (std::map<std::string, int>{{"currentLevel", 4}}));
    // Still the one line from the first opening: the fresh store must open without complaint.
    EXPECT_EQ(log.Errors().size(), 1u) << log.ErrorText();
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedStoreTest, ::testing::ValuesIn(kDamages), [](const auto& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
});

TEST_F(PreferenceStoreTest, DamageSetAsideTwiceKeepsBothCopies) {
    WriteFile(file, "first damaged file");
    { PreferenceStore store(file); }
    // Overwrites the fresh store that the first opening put at this path, so the second opening
    // meets damage again.
    WriteFile(file, "second damaged file");
    { PreferenceStore store(file); }
    const auto aside = SetAsideFiles(file);
    ASSERT_EQ(aside.size(), 2u);
    // Directory order is unspecified, so the contents are compared as a set. The two texts differ
    // on purpose: if the second copy had replaced the first, one would be missing.
    std::set<std::string> contents{ReadFile(aside[0]), ReadFile(aside[1])};
    EXPECT_EQ(contents, (std::set<std::string>{"first damaged file", "second damaged file"}));
}

// A file that cannot be opened is not damaged: it is left where it is, and the run keeps its
// values in memory.
TEST_F(PreferenceStoreTest, UnopenableFileIsLeftAloneAndTheRunGoesOn) {
    WriteFile(dir / "blocker", "a file where a folder should be");
    // A path below a regular file cannot be opened or created by any user, root included, so this
    // does not depend on permissions.
    const auto unreachable = dir / "blocker" / "progress.sqlite";
    PreferenceStore store(unreachable);
    EXPECT_FALSE(store.IsPersistent());
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find(unreachable.string()), std::string::npos);
    EXPECT_EQ(ReadFile(dir / "blocker"), "a file where a folder should be");
    store.SetInt("SoundON", 0);
    EXPECT_EQ(store.GetInt("SoundON", 1), 0);
}

// A table without STRICT (an older or hand-edited store) can hold any value. Each value the game
// cannot read as an integer reads as absent, with a line naming its key, and the next write of
// that key replaces it.
TEST_F(PreferenceStoreTest, ValuesOfTheWrongTypeReadAsAbsentWithALineEach) {
    // One stored value as an SQL literal, with what the store must make of it. A nullopt means
    // both that HasKey is false and that GetInt gives the caller's default.
    struct Case {
        const char* key;
        const char* sqlValue;
        std::optional<int> read; // nullopt: absent
        const char* line;        // in the error line, or "" for none
    };
    // INTEGER affinity decides what the file really holds: '200' is converted to the number 200 on
    // insert, while 'on', the blob and 2.5 keep their own types. 9000000000 is an integer in
    // SQLite but beyond INT_MAX, so it counts as present and reads as INT_MAX.
    const Case cases[] = {
        {"currentLevel", "12", 12, ""},
        {"SoundON", "'on'", std::nullopt, "\"SoundON\" is text"},
        {"AlarmON", "x'0001'", std::nullopt, "\"AlarmON\" is a blob"},
        {"Score_Level3", "NULL", std::nullopt, "\"Score_Level3\" is NULL"},
        {"Score_Level4", "2.5", std::nullopt, "\"Score_Level4\" is a real number"},
        {"Score_Level5", "'200'", 200, ""}, // text that reads as an integer is stored as one
        {"Level9", "9000000000", INT_MAX, "\"Level9\" (9000000000) does not fit an int"},
    };
    // Leaving out STRICT, and NOT NULL on the value, is what lets the inserts below succeed.
    Exec(file, "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value INTEGER) WITHOUT ROWID");
    for (const Case& c : cases)
        Exec(file, ("INSERT INTO prefs VALUES ('" + std::string(c.key) + "', " + c.sqlValue + ")").c_str());
    Exec(file, "INSERT INTO prefs VALUES (x'6b6579', 1)"); // a key that is not text
    {
        PreferenceStore store(file);
        EXPECT_TRUE(store.IsPersistent());
        for (const Case& c : cases) {
            SCOPED_TRACE(c.key);
            EXPECT_EQ(store.HasKey(c.key), c.read.has_value());
            EXPECT_EQ(store.GetInt(c.key, -1), c.read.value_or(-1));
            if (*c.line) {
                // HasKey and GetInt have both asked for the key by now, and the line must still
                // appear once, not once per lookup.
                EXPECT_EQ(CountLines(log.Errors(), c.line), 1u) << log.ErrorText();
            }
        }
        EXPECT_EQ(CountLines(log.Errors(), "a key that is a blob is skipped"), 1u) << log.ErrorText();
        // Four values read as absent, one that does not fit an int, and the blob key: six lines,
        // with none for the two good values.
        EXPECT_EQ(log.Errors().size(), 6u) << log.ErrorText();
        EXPECT_TRUE(SetAsideFiles(file).empty()) << "a store with bad values is still ours";
        // Writes over the text 'on', and the reopened store below must then read a plain 0.
        store.SetInt("SoundON", 0);
    }
    PreferenceStore reopened(file);
    EXPECT_EQ(reopened.GetInt("SoundON", 1), 0);
}

TEST_F(PreferenceStoreTest, ManyBadValuesAreLoggedAFewAtATime) {
    // The recursive query counts from 1 to 5000 and gives each key k1 to k5000 a text value, all
    // in one call.
    Exec(file, "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value INTEGER) WITHOUT ROWID;"
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
               "INSERT INTO prefs SELECT 'k' || i, 'text' FROM n");
    PreferenceStore store(file);
    EXPECT_TRUE(store.All().empty());
    // Ten values get a line of their own and one more line sums up the other 4990, which makes 11.
    EXPECT_EQ(log.Errors().size(), 11u) << log.ErrorText();
    EXPECT_EQ(CountLines(log.Errors(), "4990 more values"), 1u) << log.ErrorText();
}

TEST_F(PreferenceStoreTest, AnEmptyFileIsLoggedAndBecomesAFreshStore) {
    // SQLite takes a zero-byte file for a valid empty database and reports no error, so the line
    // expected here has to come from the store's own check.
    WriteFile(file, "");
    {
        PreferenceStore store(file);
        ASSERT_EQ(log.Errors().size(), 1u) << log.ErrorText();
        EXPECT_NE(log.Errors()[0].find(file.string()), std::string::npos);
        EXPECT_NE(log.Errors()[0].find("empty file"), std::string::npos);
        store.SetInt("currentLevel", 2);
    }
    // Opening the file again adds no second line, since it is no longer empty.
    EXPECT_EQ(PreferenceStore(file).GetInt("currentLevel", 0), 2);
    EXPECT_EQ(log.Errors().size(), 1u) << log.ErrorText();
}

// A later version of the game may have changed the store in ways this one cannot judge: what can
// be read is read, the file keeps every byte, and the run's writes stay in memory.
TEST_F(PreferenceStoreTest, AStoreOfANewerVersionIsReadAndNeverWritten) {
    struct Case {
        const char* name;
        const char* sql;
        std::map<std::string, int> read;
    };
    // The three cases step away from the known layout: the same table, then extra columns and
    // tables around readable values, then no prefs table, which must read as empty and not fail.
    const Case cases[] = {
        {"same table",
         "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL) STRICT;"
         "INSERT INTO prefs VALUES ('currentLevel', 7), ('SoundON', 0)",
         {{"currentLevel", 7}, {"SoundON", 0}}},
        {"more tables and columns",
         "CREATE TABLE prefs (key TEXT PRIMARY KEY, value INTEGER, changed INTEGER);"
         "CREATE TABLE cloud (id INTEGER); INSERT INTO prefs VALUES ('currentLevel', 9, 1)",
         {{"currentLevel", 9}}},
        {"no prefs table", "CREATE TABLE progress (level INTEGER)", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one path, and CREATE TABLE would fail on the table left by the case
        // before.
        std::filesystem::remove(file);
        Exec(file,
             (std::string(c.sql) + "; PRAGMA application_id = 1381191763; PRAGMA user_version = 2").c_str());
        const std::string before = ReadFile(file);
        // The fixture's log lives through all three cases, so each case captures its own lines to
        // count them from zero.
        LogCapture caseLog;
        {
            PreferenceStore store(file);
            EXPECT_FALSE(store.IsPersistent());
            EXPECT_EQ(store.All(), c.read);
            // The new value must win over the stored 7 or 9 for the rest of the run, although the
            // file keeps the old one.
            store.SetInt("currentLevel", 12);
            EXPECT_EQ(store.GetInt("currentLevel", 0), 12);
        }
        EXPECT_TRUE(ReadFile(file) == before) << "the newer store must keep every byte";
        EXPECT_TRUE(SetAsideFiles(file).empty());
        // Even an opening that changes no row can leave these files beside a database, so their
        // absence is checked separately from its bytes.
        for (const char* side : {"-wal", "-shm", "-journal"})
            EXPECT_FALSE(std::filesystem::exists(file.string() + side)) << side;
        ASSERT_EQ(CountLines(caseLog.Errors(), "newer version"), 1u) << caseLog.ErrorText();
        EXPECT_EQ(CountLines(caseLog.Errors(), "nothing is saved to it"), 1u) << caseLog.ErrorText();
        // Equal counts mean that no error line of this case fails to name the file.
        EXPECT_EQ(CountLines(caseLog.Errors(), file.string()), caseLog.Errors().size())
            << caseLog.ErrorText();
    }
}

TEST(PreferencesTest, FirstUseOpensTheDefaultFileAndObserversSeeEachWrite) {
    testing::ScopedDataDir data;
    // Drops a store that an earlier test may have left open, so that the first SetInt opens one in
    // the new data directory.
    rs::prefs::Close();
    std::vector<std::pair<std::string, int>> seen;
    const int id =
        prefs::AddWriteObserver([&](std::string_view key, int value) { seen.emplace_back(key, value); });
    rs::prefs::SetInt("BackGroundMusicON", 0);
    rs::prefs::SetInt("BackGroundMusicON", 1);
    // The observer is removed ahead of the SoundON write, which must therefore reach the file but
    // not the list.
    rs::prefs::RemoveWriteObserver(id);
    rs::prefs::SetInt("SoundON", 0);
    EXPECT_EQ(seen,
              (std::vector<std::pair<std::string, int>>{{"BackGroundMusicON", 0}, {"BackGroundMusicON", 1}}));
    EXPECT_EQ(prefs::Current()->File(), data / "progress.sqlite");
    // Closes the shared store before a second one opens the same file to see what was saved.
    rs::prefs::Close();
    EXPECT_EQ(PreferenceStore(data / "progress.sqlite").All(),
              (std::map<std::string, int>{{"BackGroundMusicON", 1}, {"SoundON", 0}}));
}

} // namespace
} // namespace rs

TEST(PreferencePrivateStore, WritesToAPrivateStoreReachNeitherTheGamesStoreNorThoseWatchingIt) {
    // Replaces the shared store with one in memory, so this test touches no file.
    rs::prefs::OpenInMemory();
    std::vector<std::string> seen;
    const int watcher =
        rs::prefs::AddWriteObserver([&](std::string_view key, int) { seen.emplace_back(key); });
    rs::prefs::SetInt("Before", 1);
    {
        // What plays in the private store (a check of a player's level) watches its own writes.
        std::unique_ptr<rs::PreferenceStore> own;
        // Declared after the pointer it is given, so the scope ends first and the private store is
        // still there while the shared one is put back.
        const rs::prefs::PrivateStoreScope scope(own);
        std::vector<std::string> mine;
        const int inner =
            rs::prefs::AddWriteObserver([&](std::string_view key, int) { mine.emplace_back(key); });
        rs::prefs::SetInt("Checked", 300);
        rs::prefs::RemoveWriteObserver(inner);
        EXPECT_EQ(mine, std::vector<std::string>{"Checked"});
    }
    rs::prefs::SetInt("After", 2);
    rs::prefs::RemoveWriteObserver(watcher);
    // The outer watcher was never removed during the scope, yet it saw nothing of "Checked" and
    // was called again for "After".
    EXPECT_EQ(seen, (std::vector<std::string>{"Before", "After"}));
    // The default of 0 comes back because the value 300 went to the private store alone.
    EXPECT_EQ(rs::prefs::GetInt("Checked", 0), 0);
    EXPECT_EQ(rs::prefs::GetInt("Before", 0), 1);
}
