#pragma once
// The preference store: the game's only lasting state, 32-bit integers and strings by key.
// Reads answer from memory; every write reaches storage before the call returns, or says it did not.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace fr {

static_assert(sizeof(int) == 4, "stored integers are 32-bit");

/// A stored value. One key holds one value: writing a string over an int key replaces it.
using PrefValue = std::variant<int, std::string>;

class PrefBackend;
struct PrefWrite;

/// Where the file store lives: $XDG_DATA_HOME/fuelrush/progress.db, or ~/.local/share/fuelrush/progress.db
/// when XDG_DATA_HOME is unset, empty or relative. Empty when neither folder is usable (no absolute home).
std::string PrefStorePathFrom(std::string_view xdgDataHome, std::string_view home);
/// PrefStorePathFrom applied to this process's environment (home falls back to the password database).
std::string DefaultPrefStorePath();

/// Path value that selects a store living only in memory (nothing persists, writes always succeed).
inline constexpr std::string_view kMemoryStorePath = ":memory:";

class PrefStore {
  public:
    /// A store over `backend`; `entries` is what the backend holds now. A null backend stores nothing:
    /// reads work, every write keeps the value in memory and reports failure.
    PrefStore(std::unique_ptr<PrefBackend> backend, std::unordered_map<std::string, PrefValue> entries,
              std::string where);
    ~PrefStore();
    PrefStore(const PrefStore&) = delete;
    PrefStore& operator=(const PrefStore&) = delete;

    /// The stored int, or `def` when the key is absent or holds a string.
    int GetInt(std::string_view key, int def) const {
        auto it = entries_.find(key);
        if (it == entries_.end()) return def;
        const int* v = std::get_if<int>(&it->second.value);
        return v ? *v : def;
    }
    /// The stored string, or `def` when the key is absent or holds an int.
    std::string GetString(std::string_view key, std::string_view def) const;

    /// Stores `value`; true once it is durable. On false (logged) the value is still kept in memory for
    /// this session, listed by Unsaved(), and retried with the next write.
    bool SetInt(std::string_view key, int value);
    bool SetString(std::string_view key, std::string_view value);

    /// Every key with its value, sorted by key (for the headless report).
    std::vector<std::pair<std::string, PrefValue>> All() const;
    /// Keys whose value in memory has not reached storage, sorted.
    std::vector<std::string> Unsaved() const;
    /// False when the last write failed or the store could not be opened for writing.
    bool Writable() const { return writable_; }
    /// The file path, ":memory:", or a note on why nothing is stored.
    const std::string& Where() const { return where_; }

  private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    struct Entry {
        PrefValue value;
        bool saved = true; ///< false while the value in memory has not reached storage
    };
    using Entries = std::unordered_map<std::string, Entry, Hash, std::equal_to<>>;
    /// Writes the entry just changed in memory, with any earlier value that did not reach storage.
    bool Write(Entries::iterator changed);
    /// A new entry for `key`, made from a spare one while any is left.
    Entries::iterator Add(std::string_view key, PrefValue value);

    std::unique_ptr<PrefBackend> backend_;
    Entries entries_;
    Entries spare_; ///< entries made at open, their keys with room: a key's first write allocates nothing
    std::vector<PrefWrite> batch_; ///< reused by every write: the race writes keys every physics step
    std::size_t unsaved_ = 0;      ///< entries with saved == false
    bool writable_ = true;
    std::string where_;
};

/// Opens the store at `path`: "" for DefaultPrefStorePath(), kMemoryStorePath for memory only, else a
/// SQLite file (folders created). Never fails: a damaged file is moved aside and a fresh store started;
/// a store that cannot be opened for writing yields one that reads what it could load and logs an error.
std::unique_ptr<PrefStore> OpenPrefStore(std::string_view path);

/// The store the game reads and writes. Until SetPrefs is called this is an empty memory store.
PrefStore& Prefs();
/// Makes `store` the current one and returns the previous one (null restores a fresh memory store).
std::unique_ptr<PrefStore> SetPrefs(std::unique_ptr<PrefStore> store);

/// Installs a fresh memory store for its lifetime and restores the previous one after (tests).
class ScopedPrefs {
  public:
    ScopedPrefs() : previous_(SetPrefs(OpenPrefStore(kMemoryStorePath))) {}
    explicit ScopedPrefs(std::unique_ptr<PrefStore> store) : previous_(SetPrefs(std::move(store))) {}
    ~ScopedPrefs() { SetPrefs(std::move(previous_)); }
    ScopedPrefs(const ScopedPrefs&) = delete;
    ScopedPrefs& operator=(const ScopedPrefs&) = delete;
    PrefStore& Store() { return Prefs(); }

  private:
    std::unique_ptr<PrefStore> previous_;
};

} // namespace fr
