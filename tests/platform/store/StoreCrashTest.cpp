// The file store against a writer killed at random moments, damaged files of every kind and a disk
// that fills up: it always opens, never loses a write that returned, and says what happened.
#include "platform/store/PrefStore.h"

#include "StoreTestUtil.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fr {
namespace {

using test::InChild;

constexpr const char* kCounter = "TotalCash";        // even sequence numbers, as an int
constexpr const char* kNote = "LEVEL_FAILED_REASON"; // odd sequence numbers, as a string
constexpr uint32_t kSeed = 20240611;                 // fixed: every run kills at the same moments
constexpr int kKillRounds = 48;

/// Reads exactly `n` bytes; false at end of file.
bool ReadAll(int fd, void* buf, size_t n) {
    auto* p = static_cast<char*>(buf);
    while (n > 0) {
        const ssize_t got = ::read(fd, p, n);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        n -= size_t(got);
    }
    return true;
}

// Absent keys read as the sequence number before their first write (0 for the int, 1 for the string).
int StoredCounter(const PrefStore& s) { return s.GetInt(kCounter, -2); }
int StoredNote(const PrefStore& s) { return std::atoi(s.GetString(kNote, "-1").c_str()); }

/// The writer: sequence numbers 0, 1, 2, ... alternate between an int and a string key; each one is
/// reported on `ackFd` only after its write returned. The store is closed and reopened after batches
/// of random length, so kills also land in opening, checking and checkpointing. Never returns.
[[noreturn]] void Writer(const std::string& path, int ackFd, uint32_t seed) {
    std::mt19937 rng(seed);
    for (;;) {
        auto store = OpenPrefStore(path);
        int next = std::max(StoredCounter(*store), StoredNote(*store)) + 1;
        const int batch = 1 + int(rng() % 40);
        for (int i = 0; i < batch; ++i, ++next) {
            // Some notes are long enough to spill over pages, so commits differ in size.
            const bool ok = next % 2 == 0
                                ? store->SetInt(kCounter, next)
                                : store->SetString(kNote, std::to_string(next) +
                                                              std::string(rng() % 3 == 0 ? 6000 : 8, ' '));
            if (!ok) ::_exit(3);
            if (::write(ackFd, &next, sizeof next) != sizeof next) ::_exit(4);
        }
    }
}

class StoreCrash : public test::StoreFolder {};

TEST_F(StoreCrash, WriterKilledAtRandomMomentsNeverLosesAReturnedWrite) {
    std::mt19937 rng(kSeed);
    int counter = -2; // what the store held before the round: the floor for each key
    int note = -1;
    int acknowledged = 0;
    for (int round = 0; round < kKillRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const uint32_t writerSeed = rng();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            Writer(Path(), fds[1], writerSeed);
        }
        ::close(fds[1]);
        // Kill after a random number of returned writes (0 lands in opening) plus a random delay, so
        // the moment falls anywhere inside a commit, a close or an open however fast the disk is.
        const int waitFor = int(rng() % 25);
        const auto extraMicros = useconds_t(rng() % 3000);
        int lastCounter = counter, lastNote = note, seq = 0;
        bool alive = true;
        for (int i = 0; i < waitFor && (alive = ReadAll(fds[0], &seq, sizeof seq)); ++i)
            (seq % 2 == 0 ? lastCounter : lastNote) = seq;
        ASSERT_TRUE(alive) << "the writer stopped by itself";
        ::usleep(extraMicros);
        ::kill(pid, SIGKILL);
        while (ReadAll(fds[0], &seq, sizeof seq)) (seq % 2 == 0 ? lastCounter : lastNote) = seq;
        ::close(fds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
        acknowledged += std::max(lastCounter, lastNote) - std::max(counter, note);

        // Odd rounds check in a child that leaves the recovered journal in place for the next writer;
        // even rounds reopen here and close cleanly. Either way the check reports what it found.
        auto check = [&, lastCounter, lastNote](const PrefStore& s) -> std::string {
            const int c = StoredCounter(s);
            const int n = StoredNote(s);
            const std::string found = " (found " + std::to_string(c) + ", " + std::to_string(n) + " after " +
                                      std::to_string(lastCounter) + ", " + std::to_string(lastNote) + ")";
            // Each key holds its last returned value, or the next one if that write had committed
            // without being reported yet; never anything older.
            if (c != lastCounter && c != lastCounter + 2) return "lost or invented int write" + found;
            if (n != lastNote && n != lastNote + 2) return "lost or invented string write" + found;
            CHILD_CHECK(test::CountLog(LogLevel::Warning, "store") == 0);
            CHILD_CHECK(test::CountLog(LogLevel::Error, "store") == 0);
            CHILD_CHECK(s.Writable());
            return "ok " + std::to_string(c) + " " + std::to_string(n);
        };
        log::Clear();
        const std::string result = round % 2 == 1 ? InChild([&] { return check(*OpenPrefStore(Path())); })
                                                  : check(*OpenPrefStore(Path()));
        ASSERT_EQ(result.rfind("ok ", 0), 0u) << result;
        ASSERT_EQ(std::sscanf(result.c_str(), "ok %d %d", &counter, &note), 2) << result;
    }
    EXPECT_TRUE(Aside().empty()) << "a killed writer never makes the store look damaged";
    EXPECT_GT(acknowledged, kKillRounds) << "the writer got writes through between the kills";
}

std::string MakeValidStore(const std::string& path) {
    {
        auto store = OpenPrefStore(path);
        for (int i = 0; i < 300; ++i)
            store->SetString("key" + std::to_string(i), std::string(200, char('a' + i % 26)));
        store->SetInt(kCounter, 1234);
    }
    return test::ReadFile(path);
}

/// Opens a damaged copy and checks the outcome every damaged file must have: one warning naming the
/// file, the bytes kept unchanged under a "damaged" name, and a fresh store that keeps new writes.
void ExpectMovedAsideAndFresh(const test::TempDir& dir, const std::string& damaged, const std::string& why) {
    SCOPED_TRACE(why);
    std::filesystem::remove_all(dir.path());
    std::filesystem::create_directories(dir.path());
    const std::string path = dir.File("progress.db");
    test::WriteFile(path, damaged);
    log::Clear();
    auto store = OpenPrefStore(path);
    ASSERT_EQ(test::CountLog(LogLevel::Warning, "store"), 1);
    EXPECT_EQ(test::CountLog(LogLevel::Error, "store"), 0);
    for (const auto& l : log::Lines()) {
        if (l.level == LogLevel::Warning) {
            EXPECT_NE(l.value.find(path), std::string::npos) << l.value;
        }
    }
    const auto aside = test::FilesStartingWith(dir.path(), "progress.db.damaged-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(test::ReadFile(dir.File(aside[0])) == damaged) << "the damaged bytes are kept as they were";
    // What the fresh store carried over are rows whose checksums held: each as it was written.
    EXPECT_LT(store->All().size(), 301u) << "a damaged file never keeps every row";
    for (const auto& [key, value] : store->All()) {
        if (key == kCounter) {
            EXPECT_EQ(std::get<int>(value), 1234);
        } else {
            EXPECT_EQ(std::get<std::string>(value),
                      std::string(200, char('a' + std::stoi(key.substr(3)) % 26)))
                << key;
        }
    }
    EXPECT_TRUE(store->SetInt("TotalExp", 5));
    store.reset();
    EXPECT_EQ(OpenPrefStore(path)->GetInt("TotalExp", 0), 5);
}

/// A file without the game's mark is not one of its stores: one error naming the file, nothing moved,
/// nothing changed, nothing saved into it.
void ExpectRefusedUntouched(const test::TempDir& dir, const std::string& bytes, const std::string& why) {
    SCOPED_TRACE(why);
    std::filesystem::remove_all(dir.path());
    std::filesystem::create_directories(dir.path());
    const std::string path = dir.File("progress.db");
    test::WriteFile(path, bytes);
    log::Clear();
    auto store = OpenPrefStore(path);
    EXPECT_EQ(test::CountLog(LogLevel::Warning, "store"), 0);
    EXPECT_EQ(test::CountLog(LogLevel::Error, "store"), 1);
    EXPECT_TRUE(test::FilesStartingWith(dir.path(), "progress.db.damaged-").empty());
    EXPECT_FALSE(store->SetInt("TotalExp", 5));
    store.reset();
    EXPECT_TRUE(test::ReadFile(path) == bytes) << "left as it was";
}

TEST_F(StoreCrash, FileCutShortAnywhereIsMovedAside) {
    const std::string good = MakeValidStore(Path());
    ASSERT_GT(good.size(), 16u * 1024);
    std::mt19937 rng(kSeed);
    std::vector<size_t> cuts{2, 15, 16, 99, 100, 101, good.size() - 4096, good.size() - 512};
    for (size_t at = 512; at < good.size(); at += 512) cuts.push_back(at); // page and sector boundaries
    for (int i = 0; i < 20; ++i) cuts.push_back(1 + rng() % (good.size() - 1));
    // Cut before the end of the game's mark in the header (bytes 68..71), nothing says it is ours.
    for (size_t at : cuts) {
        if (at < 72)
            ExpectRefusedUntouched(dir, good.substr(0, at), "cut to " + std::to_string(at) + " bytes");
        else
            ExpectMovedAsideAndFresh(dir, good.substr(0, at), "cut to " + std::to_string(at) + " bytes");
    }
}

TEST_F(StoreCrash, RandomBytesAreMovedAside) {
    const std::string good = MakeValidStore(Path());
    std::mt19937 rng(kSeed);
    auto noise = [&](size_t n) {
        std::string s(n, '\0');
        for (char& c : s) c = char(rng());
        return s;
    };
    struct Row {
        std::string bytes;
        bool ours; ///< carries the game's mark: moved aside; else refused and left as it is
        const char* reason;
    };
    const Row rows[] = {
        {noise(2), false, "two bytes"},
        {noise(100), false, "shorter than the header"},
        {noise(4096), false, "one page of noise"},
        {noise(100000), false, "many pages of noise"},
        {good.substr(0, 16) + noise(good.size() - 16), false, "the right magic text, noise after it"},
        {good.substr(0, 100) + noise(good.size() - 100), true, "a valid header, noise after it"},
        {good.substr(0, 4096) + noise(good.size() - 4096), true, "a valid first page, noise after it"},
        {good.substr(0, 8192) + noise(4096) + good.substr(12288), true, "one page of noise inside"},
        {std::string(good.size(), '\0'), false, "all zero bytes"},
        {std::string(good.size(), '\xff'), false, "all one bits"},
    };
    for (const Row& r : rows) {
        if (r.ours)
            ExpectMovedAsideAndFresh(dir, r.bytes, r.reason);
        else
            ExpectRefusedUntouched(dir, r.bytes, r.reason);
    }
}

TEST_F(StoreCrash, FlippedBitInTheFileStructureIsMovedAside) {
    const std::string good = MakeValidStore(Path());
    struct Row {
        size_t offset;
        int bit;
        const char* reason;
    };
    // 4096-byte pages: page 1 holds the header and the schema, page 2 the root of the key table.
    const Row rows[] = {
        {0, 1, "magic text"},
        {16, 0, "page size"},
        {19, 2, "read format version"},
        {21, 0, "fixed payload fraction"},
        {100, 0, "schema page type"},
        {4096, 0, "key table root page type"},
        {4096 + 3, 4, "key table root cell count"},
        {4096 + 8, 6, "key table root right child"},
    };
    for (const Row& r : rows) {
        std::string bytes = good;
        bytes[r.offset] = char(bytes[r.offset] ^ (1 << r.bit));
        if (r.offset < 16) // the magic text gone, nothing says the file is a store
            ExpectRefusedUntouched(dir, bytes, r.reason);
        else
            ExpectMovedAsideAndFresh(dir, bytes, r.reason);
    }
}

TEST_F(StoreCrash, FlippedBitAnywhereNeverCrashesAndKeepsTheOldBytes) {
    // A flip in unused space of a page changes nothing and goes unseen; what holds for every flip is that
    // the store opens, takes writes, and never destroys bytes.
    const std::string good = MakeValidStore(Path());
    std::mt19937 rng(kSeed);
    int movedAside = 0;
    for (int i = 0; i < 150; ++i) {
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directories(dir.path());
        std::string bytes = good;
        const size_t at = rng() % bytes.size();
        bytes[at] = char(bytes[at] ^ (1 << (rng() % 8)));
        test::WriteFile(Path(), bytes);
        log::Clear();
        auto store = OpenPrefStore(Path());
        const auto aside = Aside();
        SCOPED_TRACE("bit flip at byte " + std::to_string(at));
        ASSERT_EQ(test::CountLog(LogLevel::Error, "store"), 0);
        ASSERT_EQ(test::CountLog(LogLevel::Warning, "store"), int(aside.size()));
        if (!aside.empty()) {
            ++movedAside;
            EXPECT_TRUE(test::ReadFile(dir.File(aside[0])) == bytes);
        }
        EXPECT_TRUE(store->SetInt("TotalExp", i));
        store.reset();
        EXPECT_EQ(OpenPrefStore(Path())->GetInt("TotalExp", -1), i);
    }
    EXPECT_GT(movedAside, 0);
}

// Damage SQLite itself reads past: pages have no checksum, a short last page reads as zeros and a
// one-byte file counts as empty. The store's own checks (header and size before opening, a checksum a
// row) find it.
TEST_F(StoreCrash, DamageSqliteReadsPastIsMovedAside) {
    const std::string good = MakeValidStore(Path());
    auto flip = [&](size_t at, int bit) {
        std::string b = good;
        b[at] = char(b[at] ^ (1 << bit));
        return b;
    };
    const size_t valueByte = good.rfind(std::string(200, 'a')) + 100;
    const size_t keyByte = good.find("key123") + 4;
    struct Row {
        std::string bytes;
        const char* reason;
    };
    const Row rows[] = {
        {good.substr(0, good.size() - 1), "cut by one byte inside the last page"},
        {flip(valueByte, 0), "a bit inside a stored value"},
        {flip(keyByte, 0), "a bit inside a key"},
    };
    for (const Row& r : rows) ExpectMovedAsideAndFresh(dir, r.bytes, r.reason);
    ExpectRefusedUntouched(dir, "x", "a single byte: nothing says it is a store");
}

// Files SQLite opens but then refuses to write, or whose table it would write but the store not read
// back: left in place, every session's progress would be lost, so they count as damage.
TEST_F(StoreCrash, AnyFileItOpensTakesWritesThatSurviveARestart) {
    const std::string good = MakeValidStore(Path());
    auto with = [&](size_t at, const std::string& bytes) {
        std::string b = good;
        b.replace(at, bytes.size(), bytes);
        return b;
    };
    const size_t schemaName = good.find("tableprefsprefs") + 5;
    ASSERT_NE(schemaName, std::string::npos + 5);
    struct Row {
        std::string bytes;
        const char* reason;
    };
    const Row rows[] = {
        {with(44, std::string("\0\0\0\5", 4)), "schema format number SQLite does not know"},
        {with(18, "\3"), "write format version SQLite does not know"},
        {with(schemaName, "P"), "table name differing in case only (one flipped bit)"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.reason);
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directories(dir.path());
        test::WriteFile(Path(), r.bytes);
        {
            auto store = OpenPrefStore(Path());
            EXPECT_TRUE(store->SetInt("TotalExp", 5));
        }
        EXPECT_EQ(OpenPrefStore(Path())->GetInt("TotalExp", 0), 5);
    }
}

/// Limits the size any file of this process may reach, as a full disk does; SIGXFSZ is ignored so a
/// write past the limit fails with EFBIG instead of killing the process.
void FillDiskAt(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim{};
    ::getrlimit(RLIMIT_FSIZE, &lim);
    lim.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lim);
}

TEST_F(StoreCrash, FullDiskFailsWritesLoudlyAndTheLastGoodStateSurvives) {
    struct Row {
        const char* reason;
        bool openWhileFull; ///< the disk is already full when the game starts
        bool killAfter;     ///< the game is killed while the disk is full, instead of closing
    };
    const Row rows[] = {
        {"disk fills while playing, game closes", false, false},
        {"disk fills while playing, game is killed", false, true},
        {"disk already full at start, game closes", true, false},
        {"disk already full at start, game is killed", true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.reason);
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directories(dir.path());
        MakeValidStore(Path());
        const std::string failure = InChild([&] {
            std::unique_ptr<PrefStore> store;
            if (!r.openWhileFull) {
                store = OpenPrefStore(Path());
                CHILD_CHECK(store->SetInt("GemPickUp", 3)); // the last good write
            }
            FillDiskAt(0); // not one more byte: the journal cannot grow
            if (r.openWhileFull) store = OpenPrefStore(Path());
            log::Clear();
            CHILD_CHECK(store->GetInt(kCounter, 0) == 1234);
            CHILD_CHECK(!store->SetInt(kCounter, 1));
            CHILD_CHECK(!store->SetString("key7", "lost"));
            CHILD_CHECK(!store->Writable());
            CHILD_CHECK(test::CountLog(LogLevel::Error, "store") == 1);
            CHILD_CHECK(store->GetInt(kCounter, 0) == 1 && store->GetString("key7", "") == "lost");
            if (r.killAfter) ::raise(SIGKILL);
            return std::string();
        });
        if (r.killAfter) {
            EXPECT_NE(failure.find("did not exit cleanly"), std::string::npos) << failure;
        } else {
            EXPECT_EQ(failure, "");
        }
        log::Clear();
        auto store = OpenPrefStore(Path());
        EXPECT_EQ(test::CountLog(LogLevel::Warning, "store") + test::CountLog(LogLevel::Error, "store"), 0);
        EXPECT_TRUE(Aside().empty()) << "a full disk is not damage";
        EXPECT_EQ(store->GetInt(kCounter, 0), 1234) << "refused writes did not reach the file";
        EXPECT_EQ(store->GetString("key7", ""), std::string(200, char('a' + 7)));
        EXPECT_EQ(store->GetInt("GemPickUp", 0), r.openWhileFull ? 0 : 3);
        EXPECT_EQ(store->All().size(), r.openWhileFull ? 301u : 302u);
    }
}

TEST_F(StoreCrash, CheckpointCutOffByAFullDiskIsFinishedAtTheNextStart) {
    MakeValidStore(Path());
    const auto fileSize = std::filesystem::file_size(Path());
    const std::string big(10000, 'B');
    const std::string failure = InChild([&] {
        auto store = OpenPrefStore(Path());
        // The journal may grow to 3/4 of the file's size: the writes fit, but copying them back into
        // the file at close runs past the limit and stops part way.
        FillDiskAt(fileSize * 3 / 4);
        CHILD_CHECK(store->SetString("Big", big));
        CHILD_CHECK(store->SetInt(kCounter, 99));
        CHILD_CHECK(store->SetString("key299", "changed"));
        store.reset();
        return std::string();
    });
    ASSERT_EQ(failure, "");
    ASSERT_TRUE(std::filesystem::exists(Path() + "-wal")) << "the unfinished journal is kept";
    auto store = OpenPrefStore(Path());
    EXPECT_EQ(test::CountLog(LogLevel::Warning, "store") + test::CountLog(LogLevel::Error, "store"), 0);
    EXPECT_EQ(store->GetString("Big", ""), big);
    EXPECT_EQ(store->GetInt(kCounter, 0), 99);
    EXPECT_EQ(store->GetString("key299", ""), "changed");
    EXPECT_EQ(store->GetString("key0", ""), std::string(200, 'a'));
    EXPECT_EQ(store->All().size(), 302u);
    EXPECT_TRUE(Aside().empty());
}

} // namespace
} // namespace fr
