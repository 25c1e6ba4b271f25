// SQLite backend of the preference store: one file, one table, WAL journal, every commit synced.
// SQLite reads past some damage (pages carry no checksum, a short last page reads as zeros, a file
// under 100 bytes counts as empty), so opening adds the store's own checks: the header and size before
// SQLite sees the file, the exact schema, a CRC on every row, and a write that is rolled back.
#include "platform/core/Log.h"
#include "platform/store/PrefBackend.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fr {

namespace {

// A second copy of the game holding the file makes writes wait this long before failing.
constexpr int kBusyTimeoutMs = 200;
constexpr int kMaxAsideNames = 1000;

// Layout 1 of the file, kept in its user_version: one row a key, its value (an INTEGER or a TEXT, the
// SQLite type tells which) and crc, the RowCrc of both. The first builds stored key and value only; no
// player has such a file, so it is not migrated: to this build it is some other program's file.
constexpr int kLayout = 1;
constexpr uint32_t kApplicationId = 0x4675656c; // "Fuel" in the header's application id: the game's file
constexpr const char* kCreateTable = "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value NOT NULL, "
                                     "crc INTEGER NOT NULL) WITHOUT ROWID";
constexpr size_t kHeaderSize = 100;
// Rolled back at every open, so never stored; its value spans pages so the free-page list is used too.
constexpr const char* kProbeKey = "\x01write probe";
constexpr int kProbeBytes = 3 * 4096;

constexpr std::array<uint32_t, 256> kCrcTable = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}();

uint32_t CrcAdd(uint32_t crc, const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) crc = kCrcTable[(crc ^ p[i]) & 0xff] ^ (crc >> 8);
    return crc;
}

uint32_t CrcAddU32(uint32_t crc, uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    return CrcAdd(crc, b, sizeof b);
}

/// CRC-32 of the key's length and bytes, a type tag and the value (an int as 4 little-endian bytes):
/// any single flipped bit of a row, and any row read with another row's key, fails it.
uint32_t RowCrc(std::string_view key, const PrefValue& value) {
    uint32_t crc = CrcAddU32(0xffffffffu, static_cast<uint32_t>(key.size()));
    crc = CrcAdd(crc, key.data(), key.size());
    if (const int* i = std::get_if<int>(&value)) {
        crc = CrcAdd(crc, "i", 1);
        crc = CrcAddU32(crc, static_cast<uint32_t>(*i));
    } else {
        const std::string& s = std::get<std::string>(value);
        crc = CrcAdd(crc, "s", 1);
        crc = CrcAdd(crc, s.data(), s.size());
    }
    return crc ^ 0xffffffffu;
}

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
        if (msg && text != msg && std::strcmp(msg, "not an error") != 0)
            text += std::string(" (") + msg + ")";
        if (const int e = sqlite3_system_errno(db); e != 0) text += std::string(": ") + std::strerror(e);
    }
    return text;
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

// A journal beside a store that is not there (or empty) belongs to no store this game can read; a
// fresh store must not replay it nor SQLite delete it: it is renamed "<path>.orphan-<time>[-n]-wal".
void KeepOrphanJournals(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && st.st_size > 0) return;
    for (const char* s : {"-wal", "-journal"}) {
        if (::stat((path + s).c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) continue;
        const std::string base = path + ".orphan-" + Timestamp();
        for (int n = 1; n <= kMaxAsideNames; ++n) {
            const std::string aside = (n == 1 ? base : base + "-" + std::to_string(n)) + s;
            if (RenameNoReplace(path + s, aside)) {
                SyncFolderOf(path);
                LogWarning("store",
                           "a journal without its store was found beside " + path + "; kept as " + aside);
                break;
            }
            if (errno != EEXIST) break;
        }
    }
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

// Failures of the machine rather than of the file (busy, full, read-only, out of memory, I/O): the file
// is left as it is and the session plays on unsaved.
bool IsMachineFault(int rc) {
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_NOMEM:
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_FULL:
    case SQLITE_AUTH:
    case SQLITE_INTERRUPT:
    case SQLITE_NOLFS:
    case SQLITE_PROTOCOL:
    case SQLITE_ABORT:
        return true;
    default:
        return false;
    }
}

bool FileAndFolderWritable(const std::string& path) {
    return (!Exists(path) || ::access(path.c_str(), W_OK) == 0) &&
           ::access(FolderOf(path).c_str(), W_OK) == 0;
}

// What a failed step says about the file. Plain "read-only" while the file and its folder may be written
// comes from the file itself (an unknown write format): such a store would never save, so it is damaged.
Fault FaultOf(int rc, const std::string& path) {
    if (rc == SQLITE_READONLY) return FileAndFolderWritable(path) ? Fault::Damaged : Fault::Unavailable;
    return IsMachineFault(rc) ? Fault::Unavailable : Fault::Damaged;
}

uint32_t Be16(const unsigned char* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t Be32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

bool SideFileInUse(const std::string& path) {
    for (const char* s : {"-wal", "-journal"}) {
        struct stat st;
        if (::stat((path + s).c_str(), &st) == 0 && st.st_size > 0) return true;
    }
    return false;
}

/// Checks the header and size of the file before SQLite reads it: what is wrong, or "" when nothing is
/// (an absent, empty or unreadable file included: SQLite creates it or says why it cannot). `foreign`
/// says the file is not one of the game's stores at all (it has not the game's mark), so it must not
/// be moved aside and replaced: only a store of ours that was damaged is.
std::string CheckFileHeader(const std::string& path, bool* foreign) {
    *foreign = false;
    struct stat lst;
    if (::lstat(path.c_str(), &lst) == 0 && !S_ISREG(lst.st_mode) && !S_ISLNK(lst.st_mode)) {
        *foreign = true;
        return S_ISDIR(lst.st_mode) ? "a directory" : "not a regular file";
    }
    // Non-blocking: a FIFO put in the store's place is never waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return {};
    struct stat st;
    unsigned char h[kHeaderSize];
    const bool isFile = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!isFile) {
        ::close(fd);
        *foreign = true;
        return "not a regular file";
    }
    const uint64_t size = uint64_t(st.st_size);
    const size_t want = size_t(std::min<uint64_t>(size, kHeaderSize));
    const bool read = size > 0 && ::pread(fd, h, want, 0) == ssize_t(want);
    ::close(fd);
    if (size == 0) return {};
    if (!read) return {};
    constexpr size_t kIdEnd = 72; // the application id is the header's bytes 68..71
    const bool magic = want >= 16 && std::memcmp(h, "SQLite format 3", 16) == 0;
    const uint32_t appId = want >= kIdEnd ? Be32(h + 68) : 0;
    // Only a file with the game's mark is one of its stores; anything else is left as it is.
    *foreign = !magic || appId != kApplicationId;
    if (size < kHeaderSize) return std::to_string(size) + " bytes, shorter than a file header";
    if (!magic) return "not a SQLite file";
    if (appId != kApplicationId && appId != 0)
        return "application id " + std::to_string(appId) + ": not the game's file";
    // Id 0: a store whose first open was cut short has no mark yet (and no tables): the schema tells.
    const uint32_t pageSize = Be16(h + 16) == 1 ? 65536 : Be16(h + 16);
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0) return "page size " + std::to_string(pageSize);
    // The store's files are in WAL mode from their first page on (2/2), so opening one never rewrites
    // its header; a rollback-journal file (1/1) is not the store's, anything else SQLite cannot write.
    if (h[18] != 2 || h[19] != 2)
        return "file format versions " + std::to_string(h[18]) + "/" + std::to_string(h[19]) + ", not 2/2";
    if (h[20] != 0 || h[21] != 64 || h[22] != 32 || h[23] != 32) return "page layout bytes changed";
    if (size % pageSize != 0)
        return std::to_string(size) + " bytes, not a whole number of " + std::to_string(pageSize) +
               "-byte pages";
    if (Be32(h + 44) > 4) return "schema format " + std::to_string(Be32(h + 44)) + " unknown";
    if (Be32(h + 56) > 1) return "text encoding " + std::to_string(Be32(h + 56)) + ", not UTF-8";
    // Cache size, vacuum settings and the reserved bytes: the game never sets them.
    for (const size_t at : {48, 52, 64}) {
        if (Be32(h + at) != 0) return "header field at byte " + std::to_string(at) + " set";
    }
    for (size_t at = 72; at < 92; ++at) {
        if (h[at] != 0) return "reserved header byte " + std::to_string(at) + " set";
    }
    // The page count is trusted when the header says it is current (change counter = valid-for); a
    // journal or WAL with content may still hold pages the file does not have yet.
    const uint32_t pages = Be32(h + 28);
    if (pages != 0 && Be32(h + 24) == Be32(h + 92) && pages != size / pageSize && !SideFileInUse(path)) {
        return "header counts " + std::to_string(pages) + " pages, the file holds " +
               std::to_string(size / pageSize);
    }
    return {};
}

struct LoadResult {
    Fault fault = Fault::None;
    std::string why;
    bool initialized = false; ///< false: an empty file (no schema yet) that the store may lay out
    bool foreign = false;     ///< not a store of the game's: refused, never moved aside
    std::unordered_map<std::string, PrefValue> entries;
    /// Of a damaged store: the rows whose checksums hold, to carry into the fresh one, and how many
    /// rows were lost.
    std::unordered_map<std::string, PrefValue> salvaged;
    int lost = 0;
};

// Runs a one-value statement; SQLITE_ROW with `*out` set, else the failure code.
int QueryInt(sqlite3* db, const char* sql, int64_t* out) {
    int rc = 0;
    StmtPtr s = Prepare(db, sql, &rc);
    if (rc != SQLITE_OK) return rc;
    rc = sqlite3_step(s.get());
    if (rc == SQLITE_ROW) *out = sqlite3_column_int64(s.get(), 0);
    return rc;
}

std::string ColumnText(sqlite3_stmt* s, int col) {
    const unsigned char* t = sqlite3_column_text(s, col);
    return t ? std::string(reinterpret_cast<const char*>(t), size_t(sqlite3_column_bytes(s, col))) : "";
}

// Checks the file and reads every entry; touches nothing on disk. Any doubt is damage: the file is not
// the game's, SQLite finds it inconsistent, or a row fails its checksum.
LoadResult CheckAndLoad(sqlite3* db, const std::string& path) {
    LoadResult r;
    auto failed = [&](int rc) {
        r.fault = FaultOf(rc, path);
        r.why = ErrorText(db, rc);
        r.entries.clear();
        return std::move(r);
    };
    auto damaged = [&](std::string why) {
        r.fault = Fault::Damaged;
        r.why = std::move(why);
        r.entries.clear();
        return std::move(r);
    };
    int64_t appId = 0, layout = 0;
    int rc = QueryInt(db, "PRAGMA application_id", &appId);
    if (rc == SQLITE_ROW) rc = QueryInt(db, "PRAGMA user_version", &layout);
    if (rc != SQLITE_ROW) return failed(rc);
    {
        StmtPtr schema = Prepare(db, "SELECT type, name, tbl_name, sql FROM sqlite_schema", &rc);
        if (rc != SQLITE_OK) return failed(rc);
        int objects = 0;
        bool ours = true;
        while ((rc = sqlite3_step(schema.get())) == SQLITE_ROW) {
            ++objects;
            ours = ours && ColumnText(schema.get(), 0) == "table" && ColumnText(schema.get(), 1) == "prefs" &&
                   ColumnText(schema.get(), 2) == "prefs" && ColumnText(schema.get(), 3) == kCreateTable;
        }
        if (rc != SQLITE_DONE) return failed(rc);
        r.initialized = objects > 0;
        if (objects == 0 && appId == 0 && layout == 0) {
            // empty: a new file, or one whose first open was cut short
        } else if (appId != kApplicationId) {
            r.foreign = true;
            return damaged("application id " + std::to_string(appId) + ": not the game's file");
        } else if (layout != kLayout) {
            return damaged("layout " + std::to_string(layout) + ", this build reads " +
                           std::to_string(kLayout));
        } else if (objects != 1 || !ours) {
            return damaged("the schema is not the store's one table");
        }
    }
    {
        StmtPtr check = Prepare(db, "PRAGMA integrity_check(1)", &rc);
        if (rc != SQLITE_OK) return failed(rc);
        std::string first;
        if ((rc = sqlite3_step(check.get())) == SQLITE_ROW) first = ColumnText(check.get(), 0);
        if (rc != SQLITE_ROW) return failed(rc);
        if (first != "ok") return damaged("integrity check: " + first);
    }
    if (!r.initialized) return r;

    // Key order is the b-tree's: a key not above the one before means a broken tree, whose lookups (and
    // so replacing writes) would miss rows.
    // A bad row makes the file damaged, but the rows whose checksums hold are still the player's: the
    // reading goes on to gather them for the fresh store.
    StmtPtr select = Prepare(db, "SELECT key, value, crc FROM prefs ORDER BY key", &rc);
    if (rc != SQLITE_OK) return failed(rc);
    std::string previous, firstFault;
    bool first = true;
    while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
        sqlite3_stmt* s = select.get();
        auto bad = [&](std::string why) {
            if (firstFault.empty()) firstFault = std::move(why);
            ++r.lost;
        };
        if (sqlite3_column_type(s, 0) != SQLITE_TEXT || sqlite3_column_type(s, 2) != SQLITE_INTEGER) {
            bad("a row of the wrong shape");
            continue;
        }
        std::string key = ColumnText(s, 0);
        if (!first && !(previous < key)) {
            bad("key \"" + key + "\" out of order");
            continue;
        }
        PrefValue value;
        const int type = sqlite3_column_type(s, 1);
        if (type == SQLITE_INTEGER) {
            const sqlite3_int64 v = sqlite3_column_int64(s, 1);
            if (v < INT_MIN || v > INT_MAX) {
                bad("value of \"" + key + "\" beyond 32 bits");
                continue;
            }
            value = static_cast<int>(v);
        } else if (type == SQLITE_TEXT) {
            value = ColumnText(s, 1);
        } else {
            bad("value of \"" + key + "\" neither an integer nor a text");
            continue;
        }
        if (sqlite3_column_int64(s, 2) != int64_t(RowCrc(key, value))) {
            bad("checksum of \"" + key + "\" does not match");
            continue;
        }
        previous = key;
        first = false;
        r.entries.emplace(std::move(key), std::move(value));
    }
    if (rc != SQLITE_DONE) return failed(rc);
    if (!firstFault.empty()) {
        std::unordered_map<std::string, PrefValue> kept = std::move(r.entries);
        const int lost = r.lost;
        LoadResult d = damaged(std::move(firstFault));
        d.salvaged = std::move(kept);
        d.lost = lost;
        return d;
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
            sqlite3_bind_int64(put_.get(), 3, RowCrc(w.key, *w.value));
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
    bool foreign = false;
    SqliteOpenResult result;
    std::unordered_map<std::string, PrefValue> salvaged;
    int lost = 0;
};

int Step(sqlite3_stmt* s) {
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Lays out an empty file: the table and the marks that make it the game's, in one transaction.
int CreateLayout(sqlite3* db) {
    const std::string sql = std::string("BEGIN IMMEDIATE; ") + kCreateTable +
                            "; PRAGMA application_id = " + std::to_string(kApplicationId) +
                            "; PRAGMA user_version = " + std::to_string(kLayout) + "; COMMIT";
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK && !sqlite3_get_autocommit(db))
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return rc;
}

// A write that is rolled back, so a file SQLite opens but cannot change is found now, not at the first
// save. Nothing reaches the disk: the change stays in the page cache until the rollback drops it.
int ProbeWrite(sqlite3* db, sqlite3_stmt* begin, sqlite3_stmt* put, sqlite3_stmt* rollback) {
    int rc = Step(begin);
    if (rc != SQLITE_OK) return rc;
    sqlite3_bind_text(put, 1, kProbeKey, -1, SQLITE_STATIC);
    sqlite3_bind_zeroblob(put, 2, kProbeBytes);
    sqlite3_bind_int64(put, 3, 0);
    rc = Step(put);
    sqlite3_clear_bindings(put);
    const int undone = Step(rollback);
    if (rc == SQLITE_OK) rc = undone;
    if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return rc;
}

Attempt TryOpen(const std::string& path) {
    Attempt a;
    if (std::string why = CheckFileHeader(path, &a.foreign); !why.empty()) {
        a.fault = Fault::Damaged;
        a.why = std::move(why);
        return a;
    }
    a.foreign = false;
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
    // Until the file has passed every check, closing must not copy its journal into it: a damaged file
    // is moved aside exactly as it was found.
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // Exclusive: the game is the file's only user, a second copy cannot interleave stale writes, and WAL
    // then needs no shared-memory file. Cell checks make SQLite test each page's cells as it reads them.
    sqlite3_exec(db.get(), "PRAGMA locking_mode = EXCLUSIVE; PRAGMA cell_size_check = ON", nullptr, nullptr,
                 nullptr);

    LoadResult load = CheckAndLoad(db.get(), path);
    if (load.fault != Fault::None) {
        a.fault = load.fault;
        a.why = load.why;
        a.foreign = load.foreign;
        a.salvaged = std::move(load.salvaged);
        a.lost = load.lost;
        return a;
    }
    a.result.entries = std::move(load.entries);

    // Writing set-up: WAL costs one sync a commit against three for a rollback journal; FULL syncs the
    // journal on every commit, so a write that returned survives a crash or power loss.
    char* err = nullptr;
    rc = sqlite3_exec(db.get(), "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL", nullptr, nullptr,
                      &err);
    sqlite3_free(err);
    if (rc == SQLITE_OK && sqlite3_db_readonly(db.get(), "main") == 1) rc = SQLITE_READONLY;
    if (rc == SQLITE_OK && !load.initialized) rc = CreateLayout(db.get());
    StmtPtr begin, put, commit, rollback;
    if (rc == SQLITE_OK) begin = Prepare(db.get(), "BEGIN IMMEDIATE", &rc);
    if (rc == SQLITE_OK)
        put = Prepare(db.get(), "INSERT OR REPLACE INTO prefs (key, value, crc) VALUES (?1, ?2, ?3)", &rc);
    if (rc == SQLITE_OK) commit = Prepare(db.get(), "COMMIT", &rc);
    if (rc == SQLITE_OK) rollback = Prepare(db.get(), "ROLLBACK", &rc);
    if (rc == SQLITE_OK) rc = ProbeWrite(db.get(), begin.get(), put.get(), rollback.get());
    if (rc != SQLITE_OK) {
        a.fault = FaultOf(rc, path);
        a.why = ErrorText(db.get(), rc);
        if (a.fault == Fault::Damaged) a.result.entries.clear();
        return a; // a machine fault keeps the entries: they were read fine
    }
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    if (!existed) SyncFolderOf(path); // the new file's name must survive a crash too
    a.result.backend = std::make_unique<SqliteBackend>(path, std::move(db), std::move(begin), std::move(put),
                                                       std::move(commit), std::move(rollback));
    return a;
}

// Best effort to show what an unwritable store holds: opened as an unchanging file, no locks, no journal.
std::unordered_map<std::string, PrefValue> ReadOnlyLoad(const std::string& path) {
    bool foreign = false;
    if (!Exists(path) || !CheckFileHeader(path, &foreign).empty()) return {};
    sqlite3* raw = nullptr;
    const std::string uri = UriFor(path) + "?mode=ro&immutable=1";
    const int rc = sqlite3_open_v2(uri.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    DbPtr db(raw);
    if (rc != SQLITE_OK) return {};
    LoadResult load = CheckAndLoad(db.get(), path);
    return load.fault == Fault::None ? std::move(load.entries) : std::unordered_map<std::string, PrefValue>{};
}

} // namespace

SqliteOpenResult OpenSqliteStore(const std::string& path) {
    KeepOrphanJournals(path);
    const bool hadWal = Exists(path + "-wal");
    Attempt a = TryOpen(path);
    if (a.fault == Fault::Damaged && a.foreign) {
        LogError("store", path + " is not a progress store of this game (" + a.why +
                              "); it is left untouched and this session's progress will not be saved "
                              "(name another file, or move this one away)");
        return {};
    }
    if (a.fault == Fault::Damaged) {
        // SQLite makes an empty WAL beside a file in WAL mode as it reads it; only the player's files go
        // along into the damaged copy.
        struct stat st;
        if (!hadWal && ::stat((path + "-wal").c_str(), &st) == 0 && st.st_size == 0)
            ::unlink((path + "-wal").c_str());
        std::string why;
        const std::string aside = MoveAside(path, &why);
        if (aside.empty()) {
            LogError("store", "progress store " + path + " is damaged (" + a.why +
                                  ") and cannot be moved aside (" + why +
                                  "); it is left untouched and this session's progress will not be saved");
            return {};
        }
        std::unordered_map<std::string, PrefValue> salvaged = std::move(a.salvaged);
        const int lost = a.lost;
        a = TryOpen(path);
        std::string kept;
        if (!salvaged.empty() && a.fault == Fault::None && a.result.backend) {
            std::vector<PrefWrite> batch;
            batch.reserve(salvaged.size());
            for (const auto& [k, v] : salvaged) batch.push_back({k, &v});
            if (a.result.backend->Write(batch)) {
                a.result.entries = std::move(salvaged);
                kept = "; the " + std::to_string(a.result.entries.size()) + " sound keys were carried over";
            }
        }
        const std::string lostText =
            lost > 0 ? "; " + std::to_string(lost) + (lost == 1 ? " key was" : " keys were") + " lost" : "";
        LogWarning("store", "progress store " + path + " was damaged (" + a.why + "); kept as " + aside +
                                " and a fresh store started" + kept + lostText);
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
