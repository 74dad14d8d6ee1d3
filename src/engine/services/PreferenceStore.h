#pragma once
// Saved progress and settings: integers by string key in an SQLite file.
//
// Every SetInt is its own committed, synced transaction, so a crash or a kill after it returns
// loses nothing. A file that is not one of our stores (not a database, corrupt, another schema)
// is moved aside to "<file>.damaged-<UTC time>" with an error line and a fresh store is started;
// a file that merely cannot be opened now (locked, no permission) is left alone and the run keeps
// its values in memory only. A store that a newer version of the game wrote (a higher schema
// version) is read as far as it can be and never written: the run keeps its writes in memory.
// A row whose value is not an integer reads as absent, with an error line.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace rs {

class PreferenceStore {
  public:
    /// Opens or creates the store in `file`. Never throws; problems are logged (see above).
    explicit PreferenceStore(std::filesystem::path file);
    /// A store that keeps its values in memory only (tests).
    static std::unique_ptr<PreferenceStore> InMemory();
    ~PreferenceStore();
    PreferenceStore(const PreferenceStore&) = delete;
    PreferenceStore& operator=(const PreferenceStore&) = delete;

    int GetInt(std::string_view key, int defaultValue) const;
    /// Returns once the value is durably on disk (or, on a write error, after logging it; the value
    /// is still kept for the rest of the run).
    void SetInt(std::string_view key, int value);
    bool HasKey(std::string_view key) const;
    std::map<std::string, int> All() const;

    /// The file this store writes, empty for a memory-only store.
    const std::filesystem::path& File() const { return file_; }
    /// True when writes reach the file (false for memory-only, or when the file could not be opened).
    bool IsPersistent() const { return db_ != nullptr; }

  private:
    struct MemoryOnly {};
    explicit PreferenceStore(MemoryOnly);
    void Open();
    void OpenNewer(int version);
    void Close();

    std::filesystem::path file_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    // All values, read once at open: reads never touch the disk and never fail.
    std::map<std::string, int, std::less<>> values_;
    mutable std::mutex mutex_;
};

/// The game's access point to the one store of the run. The app and the simulation open it at
/// start; until then the first read or write opens the default file.
namespace prefs {
/// Opens `file`, or DataDir()/progress.sqlite when empty, replacing the current store.
void Open(std::filesystem::path file = {});
/// A fresh memory-only store (tests).
void OpenInMemory();
/// Closes the current store; the next access opens the default file again.
void Close();
int GetInt(std::string_view key, int defaultValue);
void SetInt(std::string_view key, int value);
/// The current store, opening the default file if none is open.
PreferenceStore* Current();

/// Called after every prefs::SetInt to the store that was current where it was added (the game's,
/// or the private one of a PrivateStoreScope), on the writing thread (the simulation trace records
/// them).
using WriteObserver = std::function<void(std::string_view key, int value)>;
int AddWriteObserver(WriteObserver);
void RemoveWriteObserver(int);

/// Background play that must leave the player's progress alone (the editor proving a level
/// plays it hundreds of times): while one of these lives, every call above made on its thread
/// (Open and OpenInMemory included) goes to `store`, a memory-only one when empty; other threads
/// keep the game's store. The store outlives the scope, so play done in slices goes on with it.
class PrivateStoreScope {
  public:
    explicit PrivateStoreScope(std::unique_ptr<PreferenceStore>& store);
    ~PrivateStoreScope();
    PrivateStoreScope(const PrivateStoreScope&) = delete;
    PrivateStoreScope& operator=(const PrivateStoreScope&) = delete;

  private:
    std::unique_ptr<PreferenceStore>* previous_;
};
} // namespace prefs

} // namespace rs
