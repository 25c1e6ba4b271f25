/*
 * Checks a key-value store of ints and strings at three levels: its values, its dealings with
 * storage, and where it lives. The round-trip tests run against both a memory store and a file in
 * a temporary folder, so both must behave alike. The failure tests put a fake backend under the
 * store instead; its switch and its record of batches are locals of the test, which can then
 * refuse writes and count those that got through. The remaining tests cover the nesting of the
 * global store and the path worked out from the environment.
 */
#include "platform/store/PrefStore.h"

#include "platform/store/PrefBackend.h"

#include "StoreTestUtil.h"

#include <algorithm>
#include <climits>
#include <gtest/gtest.h>

namespace fr {
namespace {

struct StoreKind {
    // Becomes the last part of the test's name, so it must be unique in the suite and hold only
    // letters, digits or underscores.
    const char* name;
    bool onDisk;
};

class PrefStoreRoundTrip : public ::testing::TestWithParam<StoreKind> {
  protected:
    // On disk, each call in one test names the same file, which is how a test reopens what it
    // wrote. The store is a local of the test body and so closes before the fixture's `dir` is
    // destroyed.
    std::unique_ptr<PrefStore> Open() {
        return OpenPrefStore(GetParam().onDisk ? dir.File("progress.db") : std::string(kMemoryStorePath));
    }
    test::TempDir dir;
};

TEST_P(PrefStoreRoundTrip, AbsentKeysReadTheirDefault) {
    auto store = Open();
    EXPECT_EQ(store->GetInt("TotalCash", 0), 0);
    // A second, different default: had the first read stored its 0, this one would give 0 and not
    // -7.
    EXPECT_EQ(store->GetInt("TotalCash", -7), -7);
    EXPECT_EQ(store->GetString("LEVEL_FAILED_REASON", "No Reason"), "No Reason");
    EXPECT_TRUE(store->All().empty());
}

TEST_P(PrefStoreRoundTrip, WrittenValuesReadBack) {
    struct Row {
        const char* key;
        PrefValue value;
        const char* reason;
    };
    // The keys must differ, as all are written before any is read and the final count is compared
    // with the number of rows. Were case ignored, "totalcash" would overwrite 1500 with 9. "Bytes"
    // passes its length of 5 (a, zero, b and two bytes of one UTF-8 letter), without which the
    // string would end at the zero.
    const Row rows[] = {
        {"TotalCash", 1500, "plain int"},
        {"TotalExp", -5, "negative values are stored as given"},
        {"Big", INT_MAX, "upper 32-bit limit"},
        {"Small", INT_MIN, "lower 32-bit limit"},
        {"LEVEL_FAILED_REASON", std::string("Fuel Ended"), "string value"},
        {"Empty", std::string(), "empty string is a value, not an absence"},
        {"Bytes", std::string("a\0b\xc3\xa9", 5), "embedded zero and UTF-8 survive"},
        {"'; DROP TABLE prefs; --", 1, "key text is data, never SQL"},
        {"totalcash", 9, "keys are case-sensitive"},
        {"", 3, "empty key"},
    };
    // The fallbacks 42 and "x" equal no row's value, so a lost key cannot pass for a stored one.
    auto check = [&](const PrefStore& store, const char* when) {
        for (const Row& r : rows) {
            if (const int* i = std::get_if<int>(&r.value)) {
                EXPECT_EQ(store.GetInt(r.key, 42), *i) << r.reason << when;
            } else {
                EXPECT_EQ(store.GetString(r.key, "x"), std::get<std::string>(r.value)) << r.reason << when;
            }
        }
    };
    auto store = Open();
    for (const Row& r : rows) {
        const bool ok = std::holds_alternative<int>(r.value)
                            ? store->SetInt(r.key, std::get<int>(r.value))
                            : store->SetString(r.key, std::get<std::string>(r.value));
        EXPECT_TRUE(ok) << r.reason;
    }
    check(*store, "");
    if (GetParam().onDisk) {
        // Closes the first store before the second opens; a plain assignment would open the new
        // one while the old still held the file.
        store.reset();
        store = Open();
        check(*store, " (after reopening)");
    }
    EXPECT_EQ(store->All().size(), std::size(rows));
    EXPECT_TRUE(store->Unsaved().empty());
}

TEST_P(PrefStoreRoundTrip, OneKeyHoldsOneValueOfEitherType) {
    auto store = Open();
    ASSERT_TRUE(store->SetInt("k", 5));
    EXPECT_EQ(store->GetString("k", "def"), "def") << "an int does not read as a string";
    ASSERT_TRUE(store->SetString("k", "text"));
    EXPECT_EQ(store->GetInt("k", -1), -1) << "the string replaced the int";
    EXPECT_EQ(store->GetString("k", ""), "text");
    ASSERT_TRUE(store->SetInt("k", 7));
    EXPECT_EQ(store->GetInt("k", 0), 7);
    // Three writes under one key, int then string then int, leave one entry and not one per type.
    ASSERT_EQ(store->All().size(), 1u);
}

TEST_P(PrefStoreRoundTrip, ManyNewKeysAllReadBack) {
    // More keys than the store has spare entries for, long and short.
    auto store = Open();
    // Key i is i letters k followed by the number: "0", "k1", "kk2", up to 81 characters for i =
    // 79. No two are equal.
    for (int i = 0; i < 80; ++i)
        ASSERT_TRUE(store->SetInt(std::string(size_t(i), 'k') + std::to_string(i), i));
    for (int i = 0; i < 80; ++i)
        EXPECT_EQ(store->GetInt(std::string(size_t(i), 'k') + std::to_string(i), -1), i) << i;
    EXPECT_EQ(store->All().size(), 80u);
    EXPECT_TRUE(store->Unsaved().empty());
}

TEST_P(PrefStoreRoundTrip, AllListsEveryKeySorted) {
    auto store = Open();
    // Written as b, c, a, so that neither the order of writing nor its reverse would pass as
    // sorted.
    store->SetInt("b", 2);
    store->SetString("c", "three");
    store->SetInt("a", 1);
    const auto all = store->All();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].first, "a");
    EXPECT_EQ(all[1].first, "b");
    EXPECT_EQ(all[2].first, "c");
    EXPECT_EQ(std::get<std::string>(all[2].second), "three");
}

INSTANTIATE_TEST_SUITE_P(Backends, PrefStoreRoundTrip,
                         ::testing::Values(StoreKind{"Memory", false}, StoreKind{"Sqlite", true}),
                         [](const auto& row) { return std::string(row.param.name); });

/// Storage that refuses writes while `failing` is set and records each batch it accepts.
class FlakyBackend final : public PrefBackend {
  public:
    // Both pointers lead to locals of the test, since the store takes ownership of the backend.
    // Those locals are declared before the store and so outlive it.
    bool* failing;
    std::vector<std::vector<std::string>>* accepted;
    FlakyBackend(bool* f, std::vector<std::vector<std::string>>* a) : failing(f), accepted(a) {}
    bool Write(std::span<const PrefWrite> batch) override {
        // A refused batch leaves no trace in `accepted`, whose size is therefore the number of
        // successful writes.
        if (*failing) return false;
        auto& keys = accepted->emplace_back();
        for (const PrefWrite& w : batch) keys.emplace_back(w.key);
        // Sorted so that a test can compare a batch with a fixed list, whatever order the store
        // sent the keys in.
        std::sort(keys.begin(), keys.end());
        return true;
    }
};

TEST(PrefStoreFailures, FailedWriteKeepsMemoryReportsItAndIsRetried) {
    bool failing = false;
    std::vector<std::vector<std::string>> accepted;
    PrefStore store(std::make_unique<FlakyBackend>(&failing, &accepted), {{"TotalCash", 100}}, "flaky");
    EXPECT_EQ(store.GetInt("TotalCash", 0), 100) << "entries given at open are readable";

    failing = true;
    EXPECT_FALSE(store.SetInt("TotalCash", 600));
    EXPECT_FALSE(store.SetString("LEVEL_FAILED_REASON", "Fuel Ended"));
    EXPECT_FALSE(store.Writable());
    EXPECT_EQ(store.GetInt("TotalCash", 0), 600) << "the session plays on with what the player earned";
    EXPECT_EQ(store.Unsaved(), (std::vector<std::string>{"LEVEL_FAILED_REASON", "TotalCash"}));
    // Memory already holds 600, so comparing with memory alone would skip the write and return
    // true; the key must also count as unsaved.
    EXPECT_FALSE(store.SetInt("TotalCash", 600))
        << "an equal value that never reached storage is not a success";

    failing = false;
    EXPECT_TRUE(store.SetInt("GemPickUp", 1));
    // The three refused calls recorded nothing, and the two waiting keys share one batch with
    // GemPickUp instead of getting one each.
    ASSERT_EQ(accepted.size(), 1u);
    EXPECT_EQ(accepted[0], (std::vector<std::string>{"GemPickUp", "LEVEL_FAILED_REASON", "TotalCash"}))
        << "earlier failed values go along with the next write";
    EXPECT_TRUE(store.Unsaved().empty());
    EXPECT_TRUE(store.Writable());

    EXPECT_TRUE(store.SetInt("GemPickUp", 1));
    EXPECT_EQ(accepted.size(), 1u) << "rewriting a stored value touches no storage";
}

TEST(PrefStoreFailures, OnlyAChangedValueReachesStorage) {
    // The rows run in order on one store, so each `written` depends on the row before: 100 is new,
    // 100 again is skipped, 101 is written. Near the end the string "101" replaces the int 101 and
    // must count as a change, though both read the same as text.
    struct Row {
        const char* key;
        PrefValue value;
        bool written;
        const char* why;
    } rows[] = {
        {"TotalExp", 100, true, "a new key"},
        {"TotalExp", 100, false, "the per-step rewrite of the clamped experience"},
        {"TotalExp", 101, true, "a changed int"},
        {"LEVEL_FAILED_REASON", std::string("Crashed"), true, "a new string key"},
        {"LEVEL_FAILED_REASON", std::string("Crashed"), false, "an equal string"},
        {"LEVEL_FAILED_REASON", std::string("Fuel Ended"), true, "a longer string"},
        {"LEVEL_FAILED_REASON", std::string("Fuel"), true, "a shorter string, in the same buffer"},
        {"TotalExp", std::string("101"), true, "an int key taking a string that reads as it"},
        {"TotalExp", 101, true, "and back to the int"},
    };
    bool failing = false;
    std::vector<std::vector<std::string>> accepted;
    PrefStore store(std::make_unique<FlakyBackend>(&failing, &accepted), {}, "counted");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        const size_t before = accepted.size();
        const int* i = std::get_if<int>(&r.value);
        // The call must return true even when nothing is written: an equal value that is already
        // stored is a success.
        EXPECT_TRUE(i ? store.SetInt(r.key, *i) : store.SetString(r.key, std::get<std::string>(r.value)));
        EXPECT_EQ(accepted.size(), before + (r.written ? 1 : 0));
        if (i)
            EXPECT_EQ(store.GetInt(r.key, -1), *i);
        else
            EXPECT_EQ(store.GetString(r.key, "?"), std::get<std::string>(r.value));
    }
    EXPECT_TRUE(store.Unsaved().empty());
}

TEST(PrefStoreFailures, StoreWithoutStorageNeverClaimsAWrite) {
    PrefStore store(nullptr, {}, "nowhere");
    // With a null backend the value lives in memory only: it reads back as 1, yet the call returns
    // false and the key stays in Unsaved.
    EXPECT_FALSE(store.Writable());
    EXPECT_FALSE(store.SetInt("Sound", 1));
    EXPECT_EQ(store.GetInt("Sound", 0), 1);
    EXPECT_EQ(store.Unsaved(), std::vector<std::string>{"Sound"});
}

TEST(PrefsGlobal, StartsAsEmptyMemoryStoreAndSwaps) {
    ScopedPrefs scoped;
    EXPECT_EQ(Prefs().Where(), kMemoryStorePath);
    Prefs().SetInt("TotalCash", 10);
    {
        ScopedPrefs inner;
        EXPECT_EQ(Prefs().GetInt("TotalCash", 0), 0) << "a new scope starts empty";
        // Written to the inner store; were the two scopes to share one, the last check would read
        // 99 and not 10.
        Prefs().SetInt("TotalCash", 99);
    }
    EXPECT_EQ(Prefs().GetInt("TotalCash", 0), 10) << "the outer store is back";
}

TEST(PrefStorePath, ResolvesFromEnvironment) {
    struct Row {
        const char* xdg;
        const char* home;
        const char* expected;
        const char* reason;
    };
    // The two variables are passed as arguments, so no row touches the real environment. An
    // absolute XDG folder wins, then an absolute home with .local/share added, else the path is
    // empty. A trailing slash must not double: "/" gives "/fuelrush/progress.db".
    const Row rows[] = {
        {"/data/x", "/home/p", "/data/x/fuelrush/progress.db", "XDG_DATA_HOME wins"},
        {"/data/x/", "/home/p", "/data/x/fuelrush/progress.db", "trailing slash"},
        {"", "/home/p", "/home/p/.local/share/fuelrush/progress.db", "empty XDG falls back to home"},
        {"rel/dir", "/home/p", "/home/p/.local/share/fuelrush/progress.db", "relative XDG is ignored"},
        {"", "/home/p/", "/home/p/.local/share/fuelrush/progress.db", "home with trailing slash"},
        {"", "", "", "no home: nowhere to store"},
        {"", "home/p", "", "relative home is not usable"},
        {"/", "", "/fuelrush/progress.db", "root as data home"},
    };
    for (const Row& r : rows) EXPECT_EQ(PrefStorePathFrom(r.xdg, r.home), r.expected) << r.reason;
}

TEST(PrefStorePath, DefaultUsesXdgDataHome) {
    test::TempDir dir;
    const char* old = std::getenv("XDG_DATA_HOME");
    // Copied, because setenv may invalidate the text getenv returned. Afterwards `old` serves only
    // to tell a variable that was unset from one that was set but empty.
    const std::string saved = old ? old : "";
    ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    EXPECT_EQ(DefaultPrefStorePath(), dir.File("fuelrush/progress.db"));
    {
        // The inner block closes the store before the file is looked for.
        auto store = OpenPrefStore("");
        EXPECT_TRUE(store->SetInt("Sound", 1)) << "folders are created on open";
    }
    EXPECT_TRUE(std::filesystem::exists(dir.File("fuelrush/progress.db")));
    // The checks above are not fatal, so a failing one still gets here and later tests in this
    // process find the variable as it was.
    if (old) {
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
}

} // namespace
} // namespace fr
