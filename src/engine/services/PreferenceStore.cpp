#include "engine/services/PreferenceStore.h"

#include "engine/core/Log.h"
#include "engine/services/Paths.h"

#include <sqlite3.h>

#include <chrono>
#include <climits>
#include <ctime>
#include <optional>
#include <system_error>
#include <vector>

namespace rs {
namespace {

// Marks a database as one of our stores ("RSPS"), so a file of some other program is recognised.
constexpr int kApplicationId = 0x52535053;
constexpr int kSchemaVersion = 1;

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL) "
    "STRICT, WITHOUT ROWID";

// Why an open failed decides what happens to the file.
enum class Failure {
    None,
    Damaged,     // the file is not a usable store: move it aside and start afresh
    Unavailable, // cannot use it now (locked, permissions, disk): leave it alone
};

struct OpenResult {
    Failure failure = Failure::None;
    std::string reason;
    // Set when the store was written by a later version of the game: it is read, never written.
    int newerVersion = 0;
};

bool IsDamageCode(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_FORMAT ||
           primary == SQLITE_SCHEMA;
}

OpenResult FailWith(sqlite3* db, int code, std::string_view what) {
    std::string reason(what);
    reason += ": ";
    reason += db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    return {IsDamageCode(code) ? Failure::Damaged : Failure::Unavailable, reason};
}

// Runs a statement that returns rows of text; every row's first column is collected.
int QueryText(sqlite3* db, const char* sql, std::vector<std::string>& rows) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        return rc;
    }
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const auto* text = sqlite3_column_text(stmt, 0);
        rows.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    }
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int QueryInt(sqlite3* db, const char* sql, int& value) {
    std::vector<std::string> rows;
    const int rc = QueryText(db, sql, rows);
    if (rc == SQLITE_OK) {
        value = rows.empty() ? 0 : std::atoi(rows.front().c_str());
    }
    return rc;
}

// Checks that the database holds our table and nothing that belongs to someone else.
OpenResult CheckSchema(sqlite3* db, bool& hasPrefs) {
    int applicationId = 0;
    if (int rc = QueryInt(db, "PRAGMA application_id", applicationId); rc != SQLITE_OK) {
        return FailWith(db, rc, "reading its header");
    }
    if (applicationId != 0 && applicationId != kApplicationId) {
        return {Failure::Damaged, "it belongs to another application"};
    }
    std::vector<std::string> tables;
    if (int rc = QueryText(db, "SELECT name FROM sqlite_schema WHERE type = 'table'", tables);
        rc != SQLITE_OK) {
        return FailWith(db, rc, "reading its tables");
    }
    hasPrefs = false;
    for (const auto& name : tables) {
        if (name == "prefs") {
            hasPrefs = true;
        } else {
            return {Failure::Damaged, "it has an unexpected table \"" + name + "\""};
        }
    }
    if (!hasPrefs) {
        return {};
    }
    sqlite3_stmt* stmt = nullptr;
    int rc =
        sqlite3_prepare_v2(db, "SELECT name, type, pk FROM pragma_table_info('prefs')", -1, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        return FailWith(db, rc, "reading its columns");
    }
    std::vector<std::string> columns;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        auto text = [&](int i) {
            const auto* t = sqlite3_column_text(stmt, i);
            return std::string(t ? reinterpret_cast<const char*>(t) : "");
        };
        columns.push_back(text(0) + " " + text(1) + " " + std::to_string(sqlite3_column_int(stmt, 2)));
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) {
        return FailWith(db, rc, "reading its columns");
    }
    if (columns != std::vector<std::string>{"key TEXT 1", "value INTEGER 0"}) {
        return {Failure::Damaged, "its prefs table has other columns"};
    }
    return {};
}

const char* TypeName(int type) {
    switch (type) {
    case SQLITE_INTEGER:
        return "an integer";
    case SQLITE_FLOAT:
        return "a real number";
    case SQLITE_TEXT:
        return "text";
    case SQLITE_BLOB:
        return "a blob";
    default:
        return "NULL";
    }
}

// Reads every row of the prefs table into `values`. A row whose key is not text or whose value is
// not an integer is left out: a value the game cannot use reads as absent, so it gets the key's
// default, and the next write of that key replaces it. Each such row is logged, up to a few.
int ReadValues(sqlite3* db, const std::filesystem::path& file,
               std::map<std::string, int, std::less<>>& values) {
    constexpr int kRowsLogged = 10;
    sqlite3_stmt* read = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT key, value FROM prefs", -1, &read, nullptr);
    if (rc != SQLITE_OK) {
        return rc;
    }
    int skipped = 0;
    auto report = [&](const std::string& line) {
        if (++skipped <= kRowsLogged) {
            Log::Error("preference store " + file.string() + ": " + line);
        }
    };
    while ((rc = sqlite3_step(read)) == SQLITE_ROW) {
        const int keyType = sqlite3_column_type(read, 0);
        if (keyType != SQLITE_TEXT) {
            report(std::string("a key that is ") + TypeName(keyType) + " is skipped");
            continue;
        }
        const auto* keyText = reinterpret_cast<const char*>(sqlite3_column_text(read, 0));
        std::string key(keyText, size_t(sqlite3_column_bytes(read, 0)));
        const int valueType = sqlite3_column_type(read, 1);
        if (valueType != SQLITE_INTEGER) {
            report("the value of \"" + key + "\" is " + TypeName(valueType) +
                   ", not an integer; it reads as absent");
            continue;
        }
        const sqlite3_int64 value = sqlite3_column_int64(read, 1);
        if (value > INT_MAX || value < INT_MIN) {
            const int clamped = value > INT_MAX ? INT_MAX : INT_MIN;
            report("the value of \"" + key + "\" (" + std::to_string(value) +
                   ") does not fit an int; it reads as " + std::to_string(clamped));
            values.emplace(std::move(key), clamped);
            continue;
        }
        values.emplace(std::move(key), int(value));
    }
    sqlite3_finalize(read);
    if (skipped > kRowsLogged) {
        Log::Error("preference store " + file.string() + ": " + std::to_string(skipped - kRowsLogged) +
                   " more values like those were left out");
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

std::string UtcStampForFileName() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

// Moves the file and its write-ahead log aside; returns the new name of the file.
std::optional<std::filesystem::path> SetAside(const std::filesystem::path& file) {
    const std::string stamp = UtcStampForFileName();
    std::filesystem::path target;
    std::error_code ec;
    for (int n = 1;; ++n) {
        // Appended piece by piece: GCC 12 at -O3 sees a false overlap (-Wrestrict) in a literal
        // joined to a temporary string.
        target = file;
        target += ".damaged-";
        target += stamp;
        if (n > 1) {
            target += "-";
            target += std::to_string(n);
        }
        if (!std::filesystem::exists(target, ec)) {
            break;
        }
    }
    std::filesystem::rename(file, target, ec);
    if (ec) {
        return std::nullopt;
    }
    // A log left next to the old file must not be replayed into the fresh one.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        std::filesystem::path side = file;
        side += suffix;
        if (std::filesystem::exists(side, ec)) {
            std::filesystem::path sideTarget = target;
            sideTarget += suffix;
            std::filesystem::rename(side, sideTarget, ec);
            if (ec) {
                std::filesystem::remove(side, ec);
            }
        }
    }
    return target;
}

} // namespace

PreferenceStore::PreferenceStore(std::filesystem::path file) : file_(std::move(file)) {
    Open();
}

PreferenceStore::PreferenceStore(MemoryOnly) {}

std::unique_ptr<PreferenceStore> PreferenceStore::InMemory() {
    return std::unique_ptr<PreferenceStore>(new PreferenceStore(MemoryOnly{}));
}

PreferenceStore::~PreferenceStore() {
    Close();
}

void PreferenceStore::Close() {
    if (upsert_) {
        sqlite3_finalize(upsert_);
        upsert_ = nullptr;
    }
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

void PreferenceStore::OpenNewer(int version) {
    values_.clear();
    std::string outcome;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(file_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000);
        rc = ReadValues(db, file_, values_);
    }
    if (rc == SQLITE_OK) {
        outcome = "read " + std::to_string(values_.size()) + " values from it";
    } else {
        outcome =
            std::string("could not read its values (") + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)) + ")";
        values_.clear();
    }
    sqlite3_close_v2(db);
    Log::Error("preference store " + file_.string() +
               " was written by a newer version of the game (store version " + std::to_string(version) +
               ", this version knows " + std::to_string(kSchemaVersion) + "); " + outcome +
               ", and nothing is saved to it in this run");
}

void PreferenceStore::Open() {
    // SQLite takes an empty file for an empty database: say so, since it held no progress.
    std::error_code sizeError;
    if (std::filesystem::is_regular_file(file_, sizeError) &&
        std::filesystem::file_size(file_, sizeError) == 0 && !sizeError) {
        Log::Error("preference store " + file_.string() +
                   " is an empty file (0 bytes); starting a fresh store in it");
    }
    auto attempt = [this]() -> OpenResult {
        values_.clear();
        int rc = sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK) {
            return FailWith(db_, rc, "opening it");
        }
        sqlite3_extended_result_codes(db_, 1);
        // Another copy of the game holding the file briefly should not count as a failure.
        sqlite3_busy_timeout(db_, 2000);
        // The checks come before anything is written, so that a file set aside stays as it was.
        std::vector<std::string> check;
        // The full check, not quick_check: a store is small, and only the full check sees rows out of
        // key order, where an update would add a second row instead of replacing the first and the
        // value written would be lost at the next start.
        if (rc = QueryText(db_, "PRAGMA integrity_check", check); rc != SQLITE_OK) {
            return FailWith(db_, rc, "integrity check");
        }
        if (check != std::vector<std::string>{"ok"}) {
            return {Failure::Damaged, "its integrity check failed: " + (check.empty() ? "" : check.front())};
        }
        // A store that a later version of the game wrote may hold tables and columns this
        // version does not know: it is not judged by our schema, not set aside and not written, only
        // read.
        int version = 0;
        if (rc = QueryInt(db_, "PRAGMA user_version", version); rc != SQLITE_OK) {
            return FailWith(db_, rc, "reading its header");
        }
        int applicationId = 0;
        if (rc = QueryInt(db_, "PRAGMA application_id", applicationId); rc != SQLITE_OK) {
            return FailWith(db_, rc, "reading its header");
        }
        if (applicationId == kApplicationId && version > kSchemaVersion) {
            OpenResult newer;
            newer.newerVersion = version;
            return newer;
        }
        bool hasTable = false;
        if (OpenResult schema = CheckSchema(db_, hasTable); schema.failure != Failure::None) {
            return schema;
        }
        // WAL with FULL sync: one fsync per committed write, and a write that returned survives a
        // kill or a power cut. A page's file system is in memory and is copied to IndexedDB after
        // each write: a rollback journal, gone once a write commits, leaves the one file to copy.
#ifdef __EMSCRIPTEN__
        const char* journalMode = "PRAGMA journal_mode = DELETE";
#else
        const char* journalMode = "PRAGMA journal_mode = WAL";
#endif
        if (rc = sqlite3_exec(db_, journalMode, nullptr, nullptr, nullptr); rc != SQLITE_OK) {
            return FailWith(db_, rc, "setting it up");
        }
        if (rc = sqlite3_exec(db_, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr); rc != SQLITE_OK) {
            return FailWith(db_, rc, "setting it up");
        }
        // Only a new store is written to here, so that a store another copy of the game holds
        // locked can still be read.
        const std::string setup = std::string(kCreateTable) +
                                  "; PRAGMA application_id = " + std::to_string(kApplicationId) +
                                  "; PRAGMA user_version = " + std::to_string(kSchemaVersion);
        if (!hasTable && (rc = sqlite3_exec(db_, setup.c_str(), nullptr, nullptr, nullptr)) != SQLITE_OK) {
            return FailWith(db_, rc, "creating its table");
        }
        if (rc = ReadValues(db_, file_, values_); rc != SQLITE_OK) {
            return FailWith(db_, rc, "reading its values");
        }
        rc = sqlite3_prepare_v3(db_,
                                "INSERT INTO prefs (key, value) VALUES (?1, ?2) "
                                "ON CONFLICT (key) DO UPDATE SET value = excluded.value",
                                -1, SQLITE_PREPARE_PERSISTENT, &upsert_, nullptr);
        if (rc != SQLITE_OK) {
            return FailWith(db_, rc, "preparing its statements");
        }
        return {};
    };

    OpenResult result = attempt();
    if (result.newerVersion != 0) {
        Close();
        OpenNewer(result.newerVersion);
        return;
    }
    if (result.failure == Failure::Damaged) {
        Close();
        const auto movedTo = SetAside(file_);
        if (!movedTo) {
            Log::Error("preference store " + file_.string() + " is damaged (" + result.reason +
                       ") and cannot be moved aside; progress is kept in memory for this run only");
            values_.clear();
            return;
        }
        Log::Error("preference store " + file_.string() + " is damaged (" + result.reason +
                   "); moved it to " + movedTo->string() + " and started a fresh store");
        result = attempt();
    }
    if (result.failure != Failure::None) {
        Close();
        values_.clear();
        Log::Error("cannot use preference store " + file_.string() + " (" + result.reason +
                   "); progress is kept in memory for this run only");
        return;
    }
    // A new store, or a damaged one set aside, is kept at once.
    paths::KeepInBrowser(file_);
}

int PreferenceStore::GetInt(std::string_view key, int defaultValue) const {
    std::lock_guard lock(mutex_);
    const auto it = values_.find(key);
    return it == values_.end() ? defaultValue : it->second;
}

bool PreferenceStore::HasKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    return values_.find(key) != values_.end();
}

std::map<std::string, int> PreferenceStore::All() const {
    std::lock_guard lock(mutex_);
    return {values_.begin(), values_.end()};
}

void PreferenceStore::SetInt(std::string_view key, int value) {
    std::lock_guard lock(mutex_);
    if (auto it = values_.find(key); it != values_.end()) {
        it->second = value;
    } else {
        values_.emplace(std::string(key), value);
    }
    if (!upsert_) {
        return;
    }
    sqlite3_bind_text(upsert_, 1, key.data(), int(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(upsert_, 2, value);
    const int rc = sqlite3_step(upsert_);
    sqlite3_reset(upsert_);
    sqlite3_clear_bindings(upsert_);
    if (rc != SQLITE_DONE) {
        Log::Error("cannot save preference \"" + std::string(key) + "\" to " + file_.string() + ": " +
                   sqlite3_errmsg(db_));
    } else {
        paths::KeepInBrowser(file_);
    }
}

namespace prefs {
namespace {

struct Global {
    std::mutex mutex;
    std::unique_ptr<PreferenceStore> store;
    /// Each observer with the store it watches: the game's (null) or a thread's private one.
    std::map<int, std::pair<WriteObserver, const void*>> observers;
    int nextObserverId = 1;
};

Global& G() {
    static Global global;
    return global;
}

// This thread's own store while a PrivateStoreScope lives on it.
thread_local std::unique_ptr<PreferenceStore>* tPrivate = nullptr;

PreferenceStore& CurrentLocked(Global& g) {
    if (tPrivate) {
        if (!*tPrivate) *tPrivate = PreferenceStore::InMemory();
        return **tPrivate;
    }
    if (!g.store) {
        g.store = std::make_unique<PreferenceStore>(paths::DataDir() / "progress.sqlite");
    }
    return *g.store;
}

} // namespace

void Open(std::filesystem::path file) {
    if (file.empty()) {
        file = paths::DataDir() / "progress.sqlite";
    }
    auto store = std::make_unique<PreferenceStore>(std::move(file));
    std::lock_guard lock(G().mutex);
    (tPrivate ? *tPrivate : G().store) = std::move(store);
}

void OpenInMemory() {
    auto store = PreferenceStore::InMemory();
    std::lock_guard lock(G().mutex);
    (tPrivate ? *tPrivate : G().store) = std::move(store);
}

void Close() {
    std::unique_ptr<PreferenceStore> old;
    std::lock_guard lock(G().mutex);
    old = std::move(tPrivate ? *tPrivate : G().store);
}

PreferenceStore* Current() {
    std::lock_guard lock(G().mutex);
    return &CurrentLocked(G());
}

int GetInt(std::string_view key, int defaultValue) {
    std::lock_guard lock(G().mutex);
    return CurrentLocked(G()).GetInt(key, defaultValue);
}

void SetInt(std::string_view key, int value) {
    std::vector<WriteObserver> observers;
    {
        std::lock_guard lock(G().mutex);
        CurrentLocked(G()).SetInt(key, value);
        // Those watching the store written to hear of it: a private store's writes are not the
        // game's news (a scripted run of the game must not count a background check's).
        for (const auto& [id, entry] : G().observers) {
            if (entry.second == tPrivate) observers.push_back(entry.first);
        }
    }
    for (const auto& observer : observers) {
        observer(key, value);
    }
}

int AddWriteObserver(WriteObserver observer) {
    std::lock_guard lock(G().mutex);
    const int id = G().nextObserverId++;
    G().observers.emplace(id, std::make_pair(std::move(observer), static_cast<const void*>(tPrivate)));
    return id;
}

void RemoveWriteObserver(int id) {
    std::lock_guard lock(G().mutex);
    G().observers.erase(id);
}

PrivateStoreScope::PrivateStoreScope(std::unique_ptr<PreferenceStore>& store) : previous_(tPrivate) {
    tPrivate = &store;
}

PrivateStoreScope::~PrivateStoreScope() {
    tPrivate = previous_;
}

} // namespace prefs
} // namespace rs
