// SQLite backend of the preference store: one file, one table, WAL journal, every commit synced.
#include "platform/core/Log.h"
#include "platform/store/PrefBackend.h"

#include <sqlite3.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace fr {

namespace {

// A second copy of the game holding the file makes writes wait this long before failing.
constexpr int kBusyTimeoutMs = 200;
constexpr int kMaxAsideNames = 1000;

// key: case-sensitive name; value: an INTEGER or a TEXT, its SQLite type tells which.
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID";

struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using DbPtr = std::unique_ptr<sqlite3, DbCloser>;
struct StmtFinalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

StmtPtr Prepare(sqlite3* db, const char* sql, int* rc) {
    sqlite3_stmt* s = nullptr;
    *rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    return StmtPtr(s);
}

std::string ErrorText(sqlite3* db, int rc) {
    std::string text = sqlite3_errstr(rc);
    if (db) {
        const char* msg = sqlite3_errmsg(db);
        if (msg && text != msg) text += std::string(" (") + msg + ")";
        if (const int e = sqlite3_system_errno(db); e != 0) text += std::string(": ") + std::strerror(e);
    }
    return text;
}

bool IsDamage(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

void SyncFolderOf(const std::string& path) {
    const int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Moves `from` to `to` only if `to` is free, so an earlier moved-aside file is never replaced.
bool RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // Filesystem without the no-replace flag: check first (one game thread, so no race in practice).
    if (Exists(to)) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

std::string Timestamp() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

constexpr const char* kSideSuffixes[] = {"-wal", "-journal", "-shm"};

// Renames the damaged store (and its journal files) to "<path>.damaged-<time>[-n]"; the new name or "".
std::string MoveAside(const std::string& path, std::string* why) {
    const std::string base = path + ".damaged-" + Timestamp();
    for (int n = 1; n <= kMaxAsideNames; ++n) {
        const std::string aside = n == 1 ? base : base + "-" + std::to_string(n);
        bool taken = Exists(aside);
        for (const char* s : kSideSuffixes) taken = taken || Exists(aside + s);
        if (taken) continue;
        if (!RenameNoReplace(path, aside)) {
            if (errno == EEXIST) continue;
            *why = std::strerror(errno);
            return {};
        }
        for (const char* s : kSideSuffixes) {
            // A journal left beside a fresh store would be replayed into it, so it has to go too.
            if (Exists(path + s) && !RenameNoReplace(path + s, aside + s)) {
                *why = std::string("cannot move ") + path + s + ": " + std::strerror(errno);
                SyncFolderOf(path);
                return {};
            }
        }
        SyncFolderOf(path);
        return aside;
    }
    *why = "no free name for the damaged copy";
    return {};
}

std::string UriFor(const std::string& path) {
    std::string uri = "file:";
    for (const char c : path) {
        if (c == '%' || c == '?' || c == '#') {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(c));
            uri += buf;
        } else {
            uri += c;
        }
    }
    return uri;
}

enum class Fault { None, Damaged, Unavailable };

struct LoadResult {
    Fault fault = Fault::None;
    std::string why;
    bool hasTable = false;
    std::unordered_map<std::string, PrefValue> entries;
};

// Checks the file and reads every entry; touches nothing on disk.
LoadResult CheckAndLoad(sqlite3* db) {
    LoadResult r;
    int rc = 0;
    {
        StmtPtr check = Prepare(db, "PRAGMA quick_check", &rc);
        std::string first;
        int rows = 0;
        if (rc == SQLITE_OK) {
            while ((rc = sqlite3_step(check.get())) == SQLITE_ROW) {
                if (rows++ == 0) {
                    const unsigned char* t = sqlite3_column_text(check.get(), 0);
                    first = t ? reinterpret_cast<const char*>(t) : "";
                }
            }
        }
        if (rc != SQLITE_OK && rc != SQLITE_DONE) {
            r.fault = IsDamage(rc) ? Fault::Damaged : Fault::Unavailable;
            r.why = ErrorText(db, rc);
            return r;
        }
        if (rows != 1 || first != "ok") {
            r.fault = Fault::Damaged;
            r.why = "integrity check: " + first;
            return r;
        }
    }
    {
        StmtPtr find =
            Prepare(db, "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'prefs'", &rc);
        if (rc == SQLITE_OK) rc = sqlite3_step(find.get());
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            r.fault = IsDamage(rc) ? Fault::Damaged : Fault::Unavailable;
            r.why = ErrorText(db, rc);
            return r;
        }
        r.hasTable = rc == SQLITE_ROW;
    }
    if (!r.hasTable) return r;

    StmtPtr select = Prepare(db, "SELECT key, value FROM prefs", &rc);
    if (rc != SQLITE_OK) {
        // The table is there but shaped otherwise: some other program's file.
        r.fault = IsDamage(rc) || (rc & 0xff) == SQLITE_ERROR ? Fault::Damaged : Fault::Unavailable;
        r.why = "not a progress store: " + ErrorText(db, rc);
        return r;
    }
    int skipped = 0;
    int clamped = 0;
    while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
        const unsigned char* k = sqlite3_column_text(select.get(), 0);
        if (!k) continue;
        std::string key(reinterpret_cast<const char*>(k), sqlite3_column_bytes(select.get(), 0));
        switch (sqlite3_column_type(select.get(), 1)) {
        case SQLITE_INTEGER: {
            const sqlite3_int64 v = sqlite3_column_int64(select.get(), 1);
            if (v < INT_MIN || v > INT_MAX) ++clamped;
            r.entries[key] = static_cast<int>(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v);
            break;
        }
        case SQLITE_TEXT: {
            const unsigned char* t = sqlite3_column_text(select.get(), 1);
            r.entries[key] =
                std::string(reinterpret_cast<const char*>(t), sqlite3_column_bytes(select.get(), 1));
            break;
        }
        default:
            ++skipped;
            break;
        }
    }
    if (rc != SQLITE_DONE) {
        r.entries.clear();
        r.fault = IsDamage(rc) ? Fault::Damaged : Fault::Unavailable;
        r.why = ErrorText(db, rc);
        return r;
    }
    if (skipped || clamped) {
        LogWarning("store", std::to_string(skipped) + " value(s) of an unknown type ignored, " +
                                std::to_string(clamped) + " integer(s) beyond 32 bits clamped");
    }
    return r;
}

class SqliteBackend final : public PrefBackend {
  public:
    SqliteBackend(std::string path, DbPtr db, StmtPtr begin, StmtPtr put, StmtPtr commit, StmtPtr rollback)
        : path_(std::move(path)), db_(std::move(db)), begin_(std::move(begin)), put_(std::move(put)),
          commit_(std::move(commit)), rollback_(std::move(rollback)) {}

    ~SqliteBackend() override {
        begin_.reset();
        put_.reset();
        commit_.reset();
        rollback_.reset();
        db_.reset(); // checkpoints the journal into the file and removes it
    }

    bool Write(std::span<const PrefWrite> batch) override {
        int rc = Run(begin_.get());
        std::string_view failedKey = batch.empty() ? std::string_view() : batch.front().key;
        for (const PrefWrite& w : batch) {
            if (rc != SQLITE_DONE) break;
            // Keys and values are bound, never spliced into the statement.
            sqlite3_bind_text(put_.get(), 1, w.key.data(), static_cast<int>(w.key.size()), SQLITE_STATIC);
            if (const int* i = std::get_if<int>(w.value)) {
                sqlite3_bind_int(put_.get(), 2, *i);
            } else {
                const std::string& s = std::get<std::string>(*w.value);
                sqlite3_bind_text(put_.get(), 2, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
            }
            rc = Run(put_.get());
            sqlite3_clear_bindings(put_.get());
            failedKey = w.key;
        }
        if (rc == SQLITE_DONE) rc = Run(commit_.get());
        if (rc != SQLITE_DONE) {
            if (!sqlite3_get_autocommit(db_.get())) Run(rollback_.get());
            Report(rc, failedKey);
            return false;
        }
        if (!reported_.empty()) {
            Log("store", "progress is being saved again to " + path_);
            reported_.clear();
        }
        return true;
    }

  private:
    int Run(sqlite3_stmt* s) {
        const int rc = sqlite3_step(s);
        sqlite3_reset(s);
        return rc;
    }

    // One error line per kind of failure until writes work again.
    void Report(int rc, std::string_view key) {
        const int primary = rc & 0xff;
        if (!reported_.insert(primary).second) return;
        LogError("store", "cannot save \"" + std::string(key) + "\" to " + path_ + ": " +
                              ErrorText(db_.get(), rc) + "; playing on with unsaved progress in memory");
    }

    std::string path_;
    DbPtr db_;
    StmtPtr begin_, put_, commit_, rollback_;
    std::set<int> reported_;
};

struct Attempt {
    Fault fault = Fault::None;
    std::string why;
    SqliteOpenResult result;
};

Attempt TryOpen(const std::string& path) {
    Attempt a;
    const bool existed = Exists(path);
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(
        path.c_str(), &raw,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE, nullptr);
    DbPtr db(raw);
    if (rc != SQLITE_OK) {
        a.fault = Fault::Unavailable;
        a.why = ErrorText(db.get(), rc);
        return a;
    }
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
    // Exclusive: the game is the file's only user, a second copy cannot interleave stale writes, and WAL
    // then needs no shared-memory file.
    sqlite3_exec(db.get(), "PRAGMA locking_mode = EXCLUSIVE", nullptr, nullptr, nullptr);

    LoadResult load = CheckAndLoad(db.get());
    if (load.fault != Fault::None) {
        a.fault = load.fault;
        a.why = load.why;
        return a;
    }
    a.result.entries = std::move(load.entries);

    // Writing set-up: WAL costs one sync a commit against three for a rollback journal; FULL syncs the
    // journal on every commit, so a write that returned survives a crash or power loss.
    char* err = nullptr;
    rc = sqlite3_exec(db.get(), "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL", nullptr, nullptr,
                      &err);
    sqlite3_free(err);
    if (rc == SQLITE_OK && !load.hasTable)
        rc = sqlite3_exec(db.get(), kCreateTable, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK && sqlite3_db_readonly(db.get(), "main") == 1) rc = SQLITE_READONLY;
    StmtPtr begin, put, commit, rollback;
    if (rc == SQLITE_OK) begin = Prepare(db.get(), "BEGIN IMMEDIATE", &rc);
    if (rc == SQLITE_OK)
        put = Prepare(db.get(), "INSERT OR REPLACE INTO prefs (key, value) VALUES (?1, ?2)", &rc);
    if (rc == SQLITE_OK) commit = Prepare(db.get(), "COMMIT", &rc);
    if (rc == SQLITE_OK) rollback = Prepare(db.get(), "ROLLBACK", &rc);
    if (rc != SQLITE_OK) {
        a.fault = Fault::Unavailable;
        a.why = ErrorText(db.get(), rc);
        return a; // entries stay: they were read fine
    }
    if (!existed) SyncFolderOf(path); // the new file's name must survive a crash too
    a.result.backend = std::make_unique<SqliteBackend>(path, std::move(db), std::move(begin), std::move(put),
                                                       std::move(commit), std::move(rollback));
    return a;
}

// Best effort to show what an unwritable store holds: opened as an unchanging file, no locks, no journal.
std::unordered_map<std::string, PrefValue> ReadOnlyLoad(const std::string& path) {
    if (!Exists(path)) return {};
    sqlite3* raw = nullptr;
    const std::string uri = UriFor(path) + "?mode=ro&immutable=1";
    const int rc = sqlite3_open_v2(uri.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    DbPtr db(raw);
    if (rc != SQLITE_OK) return {};
    LoadResult load = CheckAndLoad(db.get());
    return load.fault == Fault::None ? std::move(load.entries) : std::unordered_map<std::string, PrefValue>{};
}

} // namespace

SqliteOpenResult OpenSqliteStore(const std::string& path) {
    Attempt a = TryOpen(path);
    if (a.fault == Fault::Damaged) {
        std::string why;
        const std::string aside = MoveAside(path, &why);
        if (aside.empty()) {
            LogError("store", "progress store " + path + " is damaged (" + a.why +
                                  ") and cannot be moved aside (" + why +
                                  "); it is left untouched and this session's progress will not be saved");
            return {};
        }
        LogWarning("store", "progress store " + path + " was damaged (" + a.why + "); kept as " + aside +
                                " and a fresh store started");
        a = TryOpen(path);
    }
    if (a.fault == Fault::None) return std::move(a.result);

    if ((Exists(path) && ::access(path.c_str(), W_OK) != 0) || ::access(FolderOf(path).c_str(), W_OK) != 0) {
        a.why += "; the file or its folder is read-only";
    }
    SqliteOpenResult r;
    r.entries = a.result.entries.empty() ? ReadOnlyLoad(path) : std::move(a.result.entries);
    LogError("store", "progress store " + path + " cannot be written (" + a.why +
                          "); playing on, this session's progress will not be saved");
    return r;
}

} // namespace fr
