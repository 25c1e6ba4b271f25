// The file store under crashes, damage and storage that refuses writes.
#include "platform/store/PrefStore.h"

#include "StoreTestUtil.h"

#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fr {
namespace {

using test::InChild;

// Runs the store that OpenPrefStore returns against real files and judges it by three things: the
// values read back, the number of "store" warnings and errors logged, and the files left in the
// folder. Table tests usually wipe the folder, build one bad input, clear the log and then open,
// so the counts belong to that row's open alone. Process kills, file size limits and dropped
// rights are set up in child processes, because they would otherwise hit the test program itself.
// MakeValidStore and Edit supply most of the inputs: a closed, sound store, then a change made to
// it through plain SQLite. A store has to be closed before the same path is opened again, since a
// second open beside a live one is refused writes.
class SqliteStore : public test::StoreFolder {};

TEST_F(SqliteStore, WriteSurvivesProcessKilledRightAfterIt) {
    struct Row {
        int earlierWrites;
        const char* reason;
    };
    const Row rows[] = {
        {0, "first write into a file created in the same run"},
        {200, "overwrite after many earlier commits"},
    };
    for (const Row& r : rows) {
        // Without this the second row would start from the first row's file and could read 4242
        // from there.
        std::filesystem::remove_all(dir.path() / "run");
        const std::string path = dir.File("run/progress.db");
        // The parent holds no open store at this point, as SQLite connections must not be carried
        // across a fork.
        const pid_t pid = ::fork();
        if (pid == 0) {
            auto store = OpenPrefStore(path);
            // With 200 earlier writes the key holds 199 before the last one, so a lost write reads
            // as an old value; with 0 it reads as the default.
            for (int i = 0; i < r.earlierWrites; ++i) store->SetInt("TotalCash", i);
            const bool ok =
                store->SetInt("TotalCash", 4242) && store->SetString("LEVEL_FAILED_REASON", "Fuel Ended");
            // The exit codes show up in the raw wait status printed below: on Linux an exit with 3
            // appears as 768.
            if (!ok) ::_exit(3);
            ::raise(SIGKILL); // no destructor, no close: only what the write made durable remains
            ::_exit(4);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Fatal, because a child that ended any other way never reached the point this test is
        // about, and reading the store would then prove nothing.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << r.reason << " status " << status;
        auto store = OpenPrefStore(path);
        EXPECT_EQ(store->GetInt("TotalCash", 0), 4242) << r.reason;
        EXPECT_EQ(store->GetString("LEVEL_FAILED_REASON", "No Reason"), "Fuel Ended") << r.reason;
        // The log is not cleared between rows here, so a message from an earlier row fails this
        // check too.
        EXPECT_EQ(test::CountLog(LogLevel::Warning, "store") + test::CountLog(LogLevel::Error, "store"), 0)
            << r.reason;
    }
}

// Fills a store with keys key0, key1 and so on, and returns the bytes of its file. Each value is
// 200 copies of a letter derived from the key's number, so key0 holds 'a' and key27 holds 'b'
// again; a test can therefore recompute what any surviving row must contain without keeping a
// copy.
std::string MakeValidStore(const std::string& path, int keys) {
    {
        // The inner scope closes the store before the file is read, so the rows are in the main
        // file and not just in the journal beside it.
        auto store = OpenPrefStore(path);
        for (int i = 0; i < keys; ++i)
            store->SetString("key" + std::to_string(i), std::string(200, char('a' + i % 26)));
    }
    return test::ReadFile(path);
}

/// Runs `sql` on the file with plain SQLite, as another program (or a hand edit) would.
void Edit(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    // Creates the file if it is missing, which the rows that start from a bare CREATE TABLE rely
    // on.
    sqlite3_open(path.c_str(), &db);
    // Results are ignored and execution stops at the first failing statement, so a mistyped edit
    // shows up only as a row whose expectation does not hold.
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

TEST_F(SqliteStore, AFileThatIsNotAStoreOfOursIsLeftUntouched) {
    struct Row {
        const char* reason;
        std::function<void(const std::string&)> make;
    };
    const Row rows[] = {
        {"random bytes",
         [](const std::string& p) {
             // The fixed seed gives the same 8192 bytes on every run.
             std::mt19937 rng(7);
             std::string bytes(8192, '\0');
             for (char& c : bytes) c = char(rng());
             test::WriteFile(p, bytes);
         }},
        {"text file, not a database", [](const std::string& p) { test::WriteFile(p, "TotalCash=100\n"); }},
        {"shorter than a file header: nothing says it is ours",
         [](const std::string& p) { test::WriteFile(p, MakeValidStore(p, 3).substr(0, 50)); }},
        {"another program's database with a table of the same name",
         [](const std::string& p) { Edit(p, "CREATE TABLE prefs (name TEXT, data BLOB)"); }},
        {"another program's database with other tables",
         [](const std::string& p) { Edit(p, "CREATE TABLE scores (name TEXT, points INTEGER)"); }},
        {"the first builds' layout: key and value without a checksum or the game's mark",
         [](const std::string& p) {
             Edit(p, "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID;"
                     "INSERT INTO prefs VALUES ('TotalCash', 500)");
         }},
        {"another program's application id",
         [](const std::string& p) {
             // Starts from a genuine store and changes nothing but the id, so the refusal can only
             // come from the id.
             MakeValidStore(p, 3);
             Edit(p, "PRAGMA application_id = 7");
         }},
        {"a FIFO: never waited on", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); }},
        {"a directory", [](const std::string& p) { std::filesystem::create_directory(p); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.reason);
        // The whole folder goes, because the previous row may have left a FIFO or a directory
        // under the store's name.
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directories(dir.path());
        r.make(Path());
        // Only a regular file has bytes to compare; reading a FIFO here would block until someone
        // opened it for writing.
        const bool plain = std::filesystem::is_regular_file(Path());
        const std::string original = plain ? test::ReadFile(Path()) : "";
        // Must follow make, since some rows open a store themselves while building their input.
        log::Clear();
        // In a child, so a store that waits on a FIFO fails the test instead of hanging it.
        const std::string failure = InChild([&]() -> std::string {
            ::alarm(20);
            auto store = OpenPrefStore(Path());
            if (!store->All().empty()) return "read something";
            if (store->SetInt("TotalCash", 77)) return "saved into it";
            // The open and the refused write together may log one error, not one each.
            if (test::CountLog(LogLevel::Error, "store") != 1) return "not one error";
            for (const auto& l : log::Lines())
                if (l.level == LogLevel::Error && l.value.find("not a progress store") == std::string::npos)
                    return "unclear message: " + l.value;
            return "";
        });
        EXPECT_EQ(failure, "");
        EXPECT_TRUE(Aside().empty()) << "not moved aside";
        if (plain) {
            EXPECT_EQ(test::ReadFile(Path()), original) << "not changed";
        }
        // Picks out the FIFO row by the start of its reason text, so rewording that reason breaks
        // the check. For that row the FIFO must still be there; for the others the path must not
        // have become one.
        EXPECT_EQ(std::filesystem::is_fifo(Path()), std::string(r.reason).starts_with("a FIFO"));
    }
}

TEST_F(SqliteStore, DamagedFileIsMovedAsideAndItsSoundRowsGoOn) {
    struct Row {
        const char* reason;
        std::function<void(const std::string&)> damage;
        int kept; ///< keys carried into the fresh store; -1: some of them, whichever were readable
        // Number of keys the warning has to name; 0 skips that check.
        int lost;
    };
    // Builds a damage step that makes a three-key store and runs one edit on it. The returned
    // function keeps only the pointer, so the SQL must outlive it, as string literals do.
    auto edited = [](const char* sql) {
        return [sql](const std::string& p) {
            MakeValidStore(p, 3);
            Edit(p, sql);
        };
    };
    // Edited stores start with three keys, so one bad row gives 2 kept and 1 lost, and spoiling
    // all checksums gives 0 and 3. Where the table layout or version is changed instead, the fresh
    // store is expected to start empty.
    const Row rows[] = {
        {"truncated to half",
         [](const std::string& p) {
             const std::string bytes = MakeValidStore(p, 300);
             test::WriteFile(p, bytes.substr(0, bytes.size() / 2));
         },
         0, 0},
        {"page overwritten with garbage",
         [](const std::string& p) {
             std::string bytes = MakeValidStore(p, 300);
             // Replaces bytes 4096 to 8191, the second page. Only the low byte of the result is
             // kept, so the pattern runs 0x5a, 0x5b and so on, and repeats every 256 bytes.
             for (size_t i = 4096; i < 8192 && i < bytes.size(); ++i) bytes[i] = char(0x5a ^ i);
             test::WriteFile(p, bytes);
         },
         0, 0},
        // The store's own file, changed behind its back: each edit leaves a file SQLite reads as sound.
        {"a value changed without its checksum", edited("UPDATE prefs SET value = 'x' WHERE key = 'key1'"), 2,
         1},
        {"a checksum changed", edited("UPDATE prefs SET crc = crc + 1 WHERE key = 'key2'"), 2, 1},
        {"another row's value and checksum under this key",
         edited(
             "UPDATE prefs SET (value, crc) = (SELECT value, crc FROM prefs WHERE key = 'key2') WHERE key = "
             "'key1'"),
         2, 1},
        {"an integer beyond 32 bits", edited("UPDATE prefs SET value = 1 << 40 WHERE key = 'key1'"), 2, 1},
        {"a real value", edited("UPDATE prefs SET value = 1.5 WHERE key = 'key1'"), 2, 1},
        {"a blob value", edited("UPDATE prefs SET value = x'00' WHERE key = 'key1'"), 2, 1},
        {"a key stored as a blob", edited("UPDATE prefs SET key = CAST(key AS BLOB) WHERE key = 'key1'"), 2,
         1},
        {"every row bad", edited("UPDATE prefs SET crc = crc + 1"), 0, 3},
        {"an extra table", edited("CREATE TABLE extra (x)"), 0, 0},
        {"an index on the values", edited("CREATE INDEX byValue ON prefs (value)"), 0, 0},
        {"a layout this build does not know", edited("PRAGMA user_version = 2"), 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.reason);
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directories(dir.path());
        r.damage(Path());
        // Read after the damage and before the open, so it is the exact content the moved file
        // must still have.
        const std::string original = test::ReadFile(Path());
        log::Clear();

        auto store = OpenPrefStore(Path());
        EXPECT_EQ(test::CountLog(LogLevel::Warning, "store"), 1);
        EXPECT_EQ(test::CountLog(LogLevel::Error, "store"), 0);
        const auto aside = Aside();
        // Fatal because aside[0] is used next.
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(test::ReadFile(dir.File(aside[0])), original) << "the old file is kept unchanged";
        if (r.kept >= 0) {
            EXPECT_EQ(int(store->All().size()), r.kept);
        }
        for (const auto& [key, value] : store->All()) {
            // Drops the "key" prefix and recomputes the value: "key27" gives 27, 27 % 26 is 1, so
            // the letter is 'b'. A carried row with a changed value or the wrong type cannot pass.
            const int i = std::stoi(key.substr(3));
            EXPECT_EQ(std::get<std::string>(value), std::string(200, char('a' + i % 26))) << key;
        }
        if (r.lost > 0) {
            bool said = false;
            // The wording depends on the count: "1 key was lost" but "3 keys were lost".
            const std::string lost =
                std::to_string(r.lost) + (r.lost == 1 ? " key was lost" : " keys were lost");
            for (const auto& l : log::Lines()) said = said || l.value.find(lost) != std::string::npos;
            EXPECT_TRUE(said) << "the warning says " << lost;
        }
        EXPECT_TRUE(store->SetInt("TotalCash", 77));
        // The first store has to release the file before the next open, or that open would find it
        // in use.
        store.reset();
        auto again = OpenPrefStore(Path());
        EXPECT_EQ(again->GetInt("TotalCash", 0), 77) << "the fresh store persists";
        if (r.kept > 0) {
            // The extra one is TotalCash: 2 kept rows make 3 keys.
            EXPECT_EQ(int(again->All().size()), r.kept + 1) << "with the sound rows";
        }
    }
}

TEST_F(SqliteStore, AJournalWithoutItsStoreIsKeptAside) {
    MakeValidStore(Path(), 3);
    // Plain text, not a real journal, so a store that tried to apply it or wrote its own journal
    // over it would fail the comparison below.
    test::WriteFile(Path() + "-wal", "a journal of some earlier store");
    std::filesystem::remove(Path());
    log::Clear();
    {
        auto store = OpenPrefStore(Path());
        EXPECT_TRUE(store->SetInt("Sound", 1));
    }
    const auto kept = test::FilesStartingWith(dir.path(), "progress.db.orphan-");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(kept[0].ends_with("-wal"));
    EXPECT_EQ(test::ReadFile(dir.File(kept[0])), "a journal of some earlier store");
    // Counts the first open only; the reopen that checks persistence comes after it.
    EXPECT_EQ(test::CountLog(LogLevel::Warning, "store"), 1);
    EXPECT_EQ(OpenPrefStore(Path())->GetInt("Sound", 0), 1);
}

TEST_F(SqliteStore, EmptyFileIsAFreshStoreNotDamage) {
    struct Row {
        const char* reason;
        std::function<void(const std::string&)> make;
    };
    // Neither file carries the game's mark, yet both must be accepted. Unlike the foreign
    // databases refused in the earlier test, they hold no tables, so there is nothing of anyone's
    // to overwrite.
    const Row rows[] = {
        {"zero bytes", [](const std::string& p) { test::WriteFile(p, ""); }},
        {"a first open cut short: journal mode set, no table yet",
         [](const std::string& p) { Edit(p, "PRAGMA journal_mode = WAL"); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.reason);
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directories(dir.path());
        r.make(Path());
        log::Clear();
        {
            // Scoped so the store is closed before the reopen below.
            auto store = OpenPrefStore(Path());
            EXPECT_TRUE(Aside().empty());
            EXPECT_EQ(test::CountLog(LogLevel::Warning, "store") + test::CountLog(LogLevel::Error, "store"),
                      0);
            EXPECT_TRUE(store->SetInt("Sound", 1));
        }
        EXPECT_EQ(OpenPrefStore(Path())->GetInt("Sound", 0), 1);
    }
}

TEST_F(SqliteStore, DamagedFileIsMovedAsideWithItsJournalUnchanged) {
    MakeValidStore(Path(), 300);
    // The kill skips the close, which is when SQLite would copy the journal into the main file and
    // delete it.
    const pid_t pid = ::fork();
    if (pid == 0) {
        auto store = OpenPrefStore(Path());
        if (!store->SetInt("TotalCash", 4242)) ::_exit(3);
        ::raise(SIGKILL); // the write lives only in the journal
        ::_exit(4);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    std::string bytes = test::ReadFile(Path());
    // Inside a value near the end of the key order, on a page the journal does not hold.
    const size_t at = bytes.rfind(std::string(200, 'n')) + 7;
    // If the search fails, npos + 7 wraps round to 6, so the comparison has to use the same
    // wrapped sum and not npos itself.
    ASSERT_NE(at, std::string::npos + 7);
    // Flips one bit, turning 'n' (0x6e) into 'j' (0x6a). The page stays well formed for SQLite,
    // and only the row's checksum can tell.
    bytes[at] = char(bytes[at] ^ 4);
    test::WriteFile(Path(), bytes);
    // Saved before the open, so the comparison below shows whether opening altered the journal.
    const std::string journal = test::ReadFile(Path() + "-wal");
    ASSERT_FALSE(journal.empty());

    auto store = OpenPrefStore(Path());
    EXPECT_EQ(test::CountLog(LogLevel::Warning, "store"), 1);
    const auto aside = Aside();
    ASSERT_EQ(aside.size(), 2u);
    EXPECT_TRUE(test::ReadFile(dir.File(aside[0])) == bytes) << "no journal was copied into the damaged file";
    // SQLite looks for a journal under the database's name plus "-wal", so this naming keeps the
    // moved pair usable together.
    EXPECT_EQ(aside[1], aside[0] + "-wal");
    EXPECT_TRUE(test::ReadFile(dir.File(aside[1])) == journal) << "the journal goes along unchanged";
    EXPECT_EQ(store->All().size(), 300u) << "299 sound rows and the journal's write; the flipped row lost";
}

TEST_F(SqliteStore, EachDamagedCopyGetsItsOwnName) {
    for (int i = 0; i < 3; ++i) {
        // From the second round on, the path holds the fresh store left by the previous one;
        // writing the keys again restores the lost key1.
        MakeValidStore(Path(), 3);
        // A different checksum in each round, 0, 1 and 2, makes the three damaged files differ.
        Edit(Path(), ("UPDATE prefs SET crc = " + std::to_string(i) + " WHERE key = 'key1'").c_str());
        // The returned store is dropped at once: the move happens during the open, and the file
        // must be free for the next round.
        OpenPrefStore(Path());
    }
    const auto aside = Aside();
    ASSERT_EQ(aside.size(), 3u) << "no damaged copy may replace an earlier one";
    // A set merges equal contents, so three entries mean that no copy was overwritten or stored
    // twice.
    std::set<std::string> contents;
    for (const auto& name : aside) contents.insert(test::ReadFile(dir.File(name)));
    EXPECT_EQ(contents.size(), 3u) << "each copy holds its own damage";
}

TEST_F(SqliteStore, UnopenableFolderKeepsPlayingInMemoryAndSaysSo) {
    // A plain file in the middle of the path makes creating the folder fail even for root, which
    // file modes would not.
    test::WriteFile(dir.File("blocker"), "a file where the folder should be");
    auto store = OpenPrefStore(dir.File("blocker/fuelrush/progress.db"));
    EXPECT_EQ(test::CountLog(LogLevel::Error, "store"), 1);
    EXPECT_FALSE(store->Writable());
    EXPECT_FALSE(store->SetInt("TotalCash", 500)) << "a write that reached no storage must not claim success";
    EXPECT_EQ(store->GetInt("TotalCash", 0), 500) << "the session plays on with the value";
    EXPECT_EQ(store->Unsaved(), std::vector<std::string>{"TotalCash"});
}

TEST_F(SqliteStore, UnwritableStoreReadsWhatItHasAndFailsWritesLoudly) {
    struct Row {
        const char* reason;
        bool lockFolder;
        bool lockFile;
    };
    const Row rows[] = {
        {"read-only folder", true, false},
        {"read-only file", false, true},
        {"read-only folder and file", true, true},
    };
    for (const Row& r : rows) {
        // Root ignores file modes, so the child has to run without root rights; when it cannot
        // give them up, the text tested below turns the row into a skip.
        const std::string failure = InChild(
            [&] {
                // The child makes its own folder, so it owns it whichever user it runs as and may
                // change its mode.
                char tmpl[] = "/tmp/fr-store-ro-XXXXXX";
                CHILD_CHECK(::mkdtemp(tmpl) != nullptr);
                const std::string folder = tmpl;
                const std::string path = folder + "/progress.db";
                std::string result;
                // The inner lambda lets a failed preparation return early while the modes are
                // still restored and the folder removed. Its end also closes the store before the
                // file is reopened.
                [&] {
                    {
                        auto store = OpenPrefStore(path);
                        if (!store->SetInt("TotalCash", 900) ||
                            !store->SetString("LEVEL_FAILED_REASON", "x")) {
                            result = "could not prepare the store";
                            return;
                        }
                    }
                    if (r.lockFile) ::chmod(path.c_str(), 0444);
                    // SQLite needs to create its journal files beside the store, so a locked
                    // folder stops writes even when the file itself is writable.
                    if (r.lockFolder) ::chmod(folder.c_str(), 0555);
                    log::Clear();
                    auto store = OpenPrefStore(path);
                    if (store->GetInt("TotalCash", 0) != 900)
                        result = "stored value not readable";
                    else if (store->GetString("LEVEL_FAILED_REASON", "") != "x")
                        result = "stored string not readable";
                    else if (store->SetInt("TotalCash", 1000))
                        result = "failed write claimed success";
                    else if (store->SetInt("TotalExp", 5))
                        result = "second failed write claimed success";
                    else if (test::CountLog(LogLevel::Error, "store") != 1)
                        result = "expected exactly one error";
                    else if (store->GetInt("TotalCash", 0) != 1000)
                        result = "memory lost the session's value";
                    else if (store->Unsaved() != std::vector<std::string>{"TotalCash", "TotalExp"})
                        result = "unsaved keys not reported";
                    else if (!test::FilesStartingWith(folder, "progress.db.damaged").empty())
                        result = "an unwritable store was taken for damage";
                }();
                ::chmod(folder.c_str(), 0755);
                ::chmod(path.c_str(), 0644);
                // Checked once the modes are back: the file must still say 900, because 1000 was
                // only ever held in memory.
                if (result.empty() && OpenPrefStore(path)->GetInt("TotalCash", 0) != 900)
                    result = "the file changed although every write failed";
                std::filesystem::remove_all(folder);
                return result;
            },
            true);
        if (failure == "cannot drop root")
            GTEST_SKIP() << "root ignores file modes and cannot switch user here";
        EXPECT_EQ(failure, "") << r.reason;
    }
}

TEST_F(SqliteStore, FullDiskFailsWritesUntilSpaceReturnsThenCatchesUp) {
    // The size limit and the ignored signal apply to a whole process, so they are confined to a
    // child.
    const std::string failure = InChild([&] {
        // Otherwise the first write past the limit would kill the child; ignored, the write fails
        // with EFBIG and the store sees an error.
        std::signal(SIGXFSZ, SIG_IGN);
        // One MiB, four times the limit set below, so this value cannot fit.
        const std::string big(1 << 20, 'z');
        {
            auto store = OpenPrefStore(Path());
            CHILD_CHECK(store->SetInt("GemPickUp", 1));
            rlimit lim{};
            ::getrlimit(RLIMIT_FSIZE, &lim);
            // Lowers only the soft limit. Keeping the hard one is what allows the old limit to be
            // put back later without extra rights.
            const rlimit full{256 * 1024, lim.rlim_max};
            ::setrlimit(RLIMIT_FSIZE, &full); // files cannot grow past 256 KiB: a full disk for the store
            log::Clear();
            CHILD_CHECK(!store->SetString("Big", big));
            // A tiny value, but it must be refused as well while the big one is still waiting.
            CHILD_CHECK(!store->SetInt("TotalCash", 5));
            CHILD_CHECK(!store->Writable());
            CHILD_CHECK(test::CountLog(LogLevel::Error, "store") == 1);
            CHILD_CHECK(store->GetString("Big", "") == big);
            // The extra parentheses keep the comma inside the braces from splitting the macro's
            // argument.
            CHILD_CHECK((store->Unsaved() == std::vector<std::string>{"Big", "TotalCash"}));
            ::setrlimit(RLIMIT_FSIZE, &lim);
            // No reopen or separate call is needed: the next successful write also brings the two
            // waiting keys to disk.
            CHILD_CHECK(store->SetInt("TotalExp", 3));
            CHILD_CHECK(store->Writable());
            CHILD_CHECK(store->Unsaved().empty());
        }
        auto store = OpenPrefStore(Path());
        CHILD_CHECK(store->GetString("Big", "") == big);
        CHILD_CHECK(store->GetInt("TotalCash", 0) == 5);
        CHILD_CHECK(store->GetInt("TotalExp", 0) == 3);
        CHILD_CHECK(store->GetInt("GemPickUp", 0) == 1);
        return std::string();
    });
    EXPECT_EQ(failure, "");
}

TEST_F(SqliteStore, SecondCopyOfTheGameCannotOverwriteTheFirst) {
    auto first = OpenPrefStore(Path());
    ASSERT_TRUE(first->SetInt("TotalCash", 10));
    auto second = OpenPrefStore(Path());
    EXPECT_EQ(test::CountLog(LogLevel::Error, "store"), 1);
    EXPECT_FALSE(second->SetInt("TotalCash", 99999));
    EXPECT_TRUE(first->SetInt("TotalCash", 20));
    // The first store closes before the second, so the refused 99999 would have its chance to
    // reach the file when the second closes. Reading 20 afterwards shows that it did not.
    first.reset();
    second.reset();
    EXPECT_EQ(OpenPrefStore(Path())->GetInt("TotalCash", 0), 20);
    EXPECT_TRUE(Aside().empty()) << "a busy store is not damaged";
}

TEST_F(SqliteStore, UnchangedValueIsNotRewritten) {
    auto store = OpenPrefStore(Path());
    ASSERT_TRUE(store->SetInt("TotalExp", 100));
    // SQLite appends committed pages to this journal, so its size reveals whether a call wrote
    // anything.
    const auto walSize = [&] {
        std::error_code ec;
        return std::filesystem::file_size(Path() + "-wal", ec);
    };
    const auto before = walSize();
    // Success is still reported for a skipped write, since the value asked for is already stored.
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(store->SetInt("TotalExp", 100));
    EXPECT_EQ(walSize(), before) << "the per-step clamp rewrite of an equal value costs no disk write";
}

} // namespace
} // namespace fr
