/*
 * Checks the rules that turn stored integers into progress: level unlocks, cash, experience,
 * vehicle and shop purchases, pickups and boosts. Fixture tests seed a PrefStore through Start,
 * call rule functions on it and read the outcome back with Get. The backend under that store notes
 * the keys it is given, so tests can assert the order of writes as well as the values. Rules that
 * need no store, such as key names, lock counts and drift points, are called directly. Tables
 * usually rebuild the store per row, so a row depends on its own seed and not on its neighbours.
 */
#include "progress/ProgressRules.h"

#include "platform/core/Log.h"
#include "platform/store/PrefBackend.h"
#include "platform/store/PrefStore.h"
#include "progress/PrefKeys.h"

#include <climits>
#include <cmath>
#include <gtest/gtest.h>
#include <map>

namespace fr {
namespace {

/// Remembers the order in which keys reach storage.
class RecordingBackend final : public PrefBackend {
  public:
    // The vector is borrowed. It belongs to the fixture, because the store takes ownership of the
    // backend and the test still needs to read the list.
    explicit RecordingBackend(std::vector<std::string>* order) : order_(order) {}
    bool Write(std::span<const PrefWrite> batch) override {
        // Keys are kept in batch order and batches are appended to one flat list. The list shows
        // which key came first, but not whether two keys shared a batch, and the values are
        // dropped.
        for (const PrefWrite& w : batch) order_->emplace_back(w.key);
        return true;
    }

  private:
    std::vector<std::string>* order_;
};

class Progress : public ::testing::Test {
  protected:
    /// A store holding `values`; the writes made afterwards are listed in `writes`.
    void Start(const std::map<std::string_view, int>& values) {
        // Tables call Start once per row, so keys left from the previous row would break the exact
        // comparisons of `writes`.
        writes.clear();
        std::unordered_map<std::string, PrefValue> entries;
        for (const auto& [k, v] : values) entries.emplace(std::string(k), v);
        // The seed goes in through the constructor and not through SetInt, so it does not appear
        // in `writes`. That is why a refused purchase can be checked with an empty list.
        store = std::make_unique<PrefStore>(std::make_unique<RecordingBackend>(&writes), std::move(entries),
                                            "test");
    }
    // An absent key and a stored 0 both read as 0 here. A test that must tell them apart looks at
    // `writes` or at the size of the store.
    int Get(std::string_view key) const { return store->GetInt(key, 0); }
    std::unique_ptr<PrefStore> store;
    std::vector<std::string> writes;
};

TEST_F(Progress, FreshInstall) {
    Start({});
    EXPECT_EQ(Get(kSound), 0) << "starts muted";
    // The unlock level counts from 0, so a stored 0 already opens one level and hides one of the
    // three locks.
    EXPECT_EQ(LocksToHide(Get(kUnlockLevel), 3), 1) << "only level 1 unlocked";
    EXPECT_EQ(Get(kTotalCash), 0);
    EXPECT_EQ(Get(kTotalExp), 0);
    // Vehicle 0 is owned although the store is empty. It has no key of its own, so ownership
    // cannot come from a stored value.
    EXPECT_TRUE(IsVehicleOwned(*store, 0));
    for (int k = 1; k <= 4; ++k) EXPECT_FALSE(IsVehicleOwned(*store, k)) << k;
    EXPECT_EQ(store->GetString(kLevelFailedReason, kNoReason), "No Reason");
}

// Vehicle keys exist for 1 to 4 and level counters for 0 to 2. An index just outside either range
// gives an empty key, not a name built from the bad number.
TEST(PrefKeys, IndexedKeys) {
    EXPECT_EQ(VehicleKey(1), "vIndex1");
    EXPECT_EQ(VehicleKey(4), "vIndex4");
    EXPECT_TRUE(VehicleKey(0).empty()) << "vehicle 0 has no key";
    EXPECT_TRUE(VehicleKey(5).empty());
    EXPECT_EQ(LevelCounterKey(0), "LevelCounter0");
    EXPECT_EQ(LevelCounterKey(2), "LevelCounter2");
    EXPECT_TRUE(LevelCounterKey(3).empty());
    EXPECT_TRUE(LevelCounterKey(-1).empty());
}

// The level picks the experience needed: 20, 40 or 60 for levels 1, 2 and 3, with levels outside
// that range pulled to the nearer end. Reaching the need changes the unlock level and leaves the
// counters alone; missing it adds one to that level's counter and leaves the unlock level alone.
// Levels 1 and 2 add to the stored value, so 4 becomes 5, while level 3 sets it, so 7 becomes 2.
TEST_F(Progress, LevelCompleteProgression) {
    struct Row {
        int level, exp, unlockBefore;
        int unlock, counter0, counter1, counter2;
        const char* reason;
    };
    const Row rows[] = {
        {1, 20, 0, 1, 0, 0, 0, "level 1 at exactly 20 unlocks level 2"},
        {1, 19, 0, 0, 1, 0, 0, "level 1 at 19 counts a completion instead"},
        {0, 25, 0, 1, 0, 0, 0, "absent level counts as level 1"},
        {-3, 5, 0, 0, 1, 0, 0, "level below 1 counts as level 1"},
        {1, 100, 4, 5, 0, 0, 0, "levels 1 and 2 add one, unbounded"},
        {2, 40, 1, 2, 0, 0, 0, "level 2 at exactly 40 unlocks level 3"},
        {2, 39, 1, 1, 0, 1, 0, "level 2 at 39 counts a completion"},
        {3, 60, 0, 2, 0, 0, 0, "level 3 at 60 sets all unlocked"},
        {3, 60, 7, 2, 0, 0, 0, "level 3 sets 2 whatever it was before"},
        {3, 59, 2, 2, 0, 0, 1, "level 3 at 59 counts a completion"},
        {9, 100, 1, 2, 0, 0, 0, "level above 3 follows the level-3 row"},
    };
    for (const Row& r : rows) {
        Start({{kLevel, r.level}, {kTotalExp, r.exp}, {kUnlockLevel, r.unlockBefore}, {kTotalCash, 100}});
        // CompleteLevel takes the guard by reference and leaves it at 1. A fresh 0 per row stands
        // for a new race; a guard shared between rows would stop progression after the first.
        int guard = 0;
        CompleteLevel(*store, guard, 250);
        EXPECT_EQ(Get(kUnlockLevel), r.unlock) << r.reason;
        EXPECT_EQ(Get(kLevelCounter0), r.counter0) << r.reason;
        EXPECT_EQ(Get(kLevelCounter1), r.counter1) << r.reason;
        EXPECT_EQ(Get(kLevelCounter2), r.counter2) << r.reason;
        // The reward is banked whether the row unlocks a level or counts a completion: 100 + 250 =
        // 350.
        EXPECT_EQ(Get(kTotalCash), 350) << r.reason;
        EXPECT_EQ(Get(kTotalExp), r.exp) << r.reason << ": experience is never spent";
        EXPECT_EQ(guard, 1) << r.reason;
    }
}

TEST_F(Progress, LevelCompleteTwiceInOneRaceProgressesOnceButBanksCashTwice) {
    Start({{kLevel, 1}, {kTotalExp, 30}});
    int guard = 0;
    CompleteLevel(*store, guard, 1000);
    // The guard is already 1 here, so this call skips the progression and still adds its cash.
    // Unlock stays at 1 instead of reaching 2, and cash reaches 2000.
    CompleteLevel(*store, guard, 1000);
    EXPECT_EQ(Get(kUnlockLevel), 1);
    EXPECT_EQ(Get(kTotalCash), 2000);
}

TEST_F(Progress, LevelCounterLogLine) {
    // No experience is seeded, so level 1 misses its need of 20 and the stored counter goes from 2
    // to 3.
    Start({{kLevel, 1}, {kLevelCounter0, 2}});
    log::Clear();
    int guard = 0;
    CompleteLevel(*store, guard, 0);
    // back() on an empty list is undefined, so the test has to stop here if nothing was logged.
    ASSERT_FALSE(log::Lines().empty());
    EXPECT_EQ(log::Lines().back().tag, "LevelCounter0: ");
    EXPECT_EQ(log::Lines().back().value, "3");
}

TEST_F(Progress, CareerFromFreshInstall) {
    struct Race {
        int level, exp;
        int unlock, counter0;
        const char* reason;
    };
    const Race example[] = {
        {1, 12, 0, 1, "first level-1 race short of experience makes the next one longer"},
        {1, 23, 1, 1, "second one opens level 2"},
        {2, 41, 2, 1, "level 2 at 41 opens level 3"},
        {3, 75, 2, 1, "level 3 leaves it at 2"},
    };
    // Unlocking adds one and does not look at which level was finished, so two good level 1 races
    // take the value from 0 to 2.
    const Race twiceLevel1[] = {
        {1, 20, 1, 0, "level 1 with 20 opens level 2"},
        {1, 21, 2, 0, "again: level 3 opens without level 2 ever completed"},
    };
    // The two careers differ in length, and spans give them one type to loop over. The store is
    // rebuilt per career and not per race, so the unlock level and the counter carry over from one
    // race to the next.
    for (const auto& career : {std::span<const Race>(example), std::span<const Race>(twiceLevel1)}) {
        Start({});
        for (const Race& race : career) {
            store->SetInt(kLevel, race.level);
            store->SetInt(kTotalExp, race.exp);
            int guard = 0; // a new race scene
            CompleteLevel(*store, guard, 0);
            EXPECT_EQ(Get(kUnlockLevel), race.unlock) << race.reason;
            EXPECT_EQ(Get(kLevelCounter0), race.counter0) << race.reason;
        }
    }
}

// The result is the unlock level plus one, held between 0 and the number of locks: 1 with 3 locks
// gives 2, and 7 gives 3. The INT_MAX row matters because adding one to it first would overflow.
TEST(LevelLocks, HiddenLockCount) {
    struct Row {
        int unlock, locks, hidden;
        const char* reason;
    };
    const Row rows[] = {
        {0, 3, 1, "fresh install: level 1 only"},
        {1, 3, 2, "levels 1 and 2"},
        {2, 3, 3, "all three"},
        {7, 3, 3, "beyond the last lock hides all and nothing more"},
        {INT_MAX, 3, 3, "huge stored value does not overflow"},
        {-1, 3, 0, "negative hides none"},
        {1, 0, 0, "no lock objects"},
    };
    for (const Row& r : rows) EXPECT_EQ(LocksToHide(r.unlock, r.locks), r.hidden) << r.reason;
}

TEST_F(Progress, VehiclePurchase) {
    // The first four numbers are the cash prices of vehicles 1 to 4. The last two are the
    // experience vehicles 3 and 4 need, so vehicle 3 costs 3000 and needs 30.
    const VehiclePrices prices{1000, 2000, 3000, 4000, 30, 50};
    struct Row {
        int k, cash, exp, ownedKey;
        PurchaseCheck check;
        int cashAfter;
        const char* reason;
    };
    const Row rows[] = {
        {1, 1000, 0, 0, PurchaseCheck::Affordable, 0, "exactly the price leaves 0"},
        {1, 999, 0, 0, PurchaseCheck::NoCash, 999, "one short"},
        {2, 5000, 0, 0, PurchaseCheck::Affordable, 3000, "vehicle 2 needs no experience"},
        {3, 3000, 30, 0, PurchaseCheck::Affordable, 0, "experience exactly the need, not spent"},
        {3, 3000, 29, 0, PurchaseCheck::NoExp, 3000, "experience short"},
        {4, 100, 0, 0, PurchaseCheck::NoCash, 100, "cash is tested before experience"},
        {4, 9000, 50, 0, PurchaseCheck::Affordable, 5000, "vehicle 4 at its need"},
        {2, 9000, 0, 1, PurchaseCheck::NotForSale, 9000, "already owned: no second charge"},
        {0, 9000, 0, 0, PurchaseCheck::NotForSale, 9000, "vehicle 0 is never sold"},
        {5, 9000, 0, 0, PurchaseCheck::NotForSale, 9000, "no such vehicle"},
    };
    for (const Row& r : rows) {
        std::map<std::string_view, int> start{{kTotalCash, r.cash}, {kTotalExp, r.exp}, {kVehicleIndex, 0}};
        if (r.ownedKey) start[VehicleKey(r.k)] = 1;
        Start(start);
        // Check and purchase run on the same store, so the empty list expected of a refused row
        // shows that neither of them wrote anything.
        EXPECT_EQ(CheckVehiclePurchase(*store, r.k, prices), r.check) << r.reason;
        const bool bought = BuyVehicle(*store, r.k, prices);
        EXPECT_EQ(bought, r.check == PurchaseCheck::Affordable) << r.reason;
        EXPECT_EQ(Get(kTotalCash), r.cashAfter) << r.reason;
        EXPECT_EQ(Get(kTotalExp), r.exp) << r.reason;
        if (bought) {
            EXPECT_EQ(Get(kVehicleIndex), r.k) << r.reason;
            EXPECT_TRUE(IsVehicleOwned(*store, r.k)) << r.reason;
            // The selection is written first, then the cash, then the ownership key. Buying
            // vehicle 1 gives VehicleIndex, TotalCash, vIndex1.
            const std::vector<std::string> order{"VehicleIndex", "TotalCash", std::string(VehicleKey(r.k))};
            EXPECT_EQ(writes, order) << r.reason;
        } else {
            EXPECT_TRUE(writes.empty()) << r.reason << ": a refused purchase writes nothing";
        }
    }
}

TEST_F(Progress, ShopPacks) {
    // In order, these are the prices of Repair5, Repair10, Boost5, Boost10 and the combined pack.
    // Ten kits bought with 500 therefore leave 500 - 180 = 320.
    const ShopPrices prices{100, 180, 120, 200, 400};
    struct Row {
        const char* button;
        int cash;
        bool bought;
        int repair, boost, cashAfter;
        std::vector<std::string> order;
        const char* reason;
    };
    const Row rows[] = {
        {"Repair5", 99, false, 3, 2, 99, {}, "one below the price changes nothing"},
        {"Repair5", 100, true, 8, 2, 0, {"RepairPickUp", "TotalCash"}, "exactly the price leaves 0"},
        {"Repair10", 500, true, 13, 2, 320, {"RepairPickUp", "TotalCash"}, "ten kits"},
        {"Boost5", 120, true, 3, 7, 0, {"BoostRemaining", "TotalCash"}, "five charges"},
        {"Boost10", 199, false, 3, 2, 199, {}, "short for ten charges"},
        {"Boost10", 250, true, 3, 12, 50, {"BoostRemaining", "TotalCash"}, "ten charges"},
        {"15b_15r",
         400,
         true,
         18,
         17,
         0,
         {"BoostRemaining", "RepairPickUp", "TotalCash"},
         "both for one price"},
    };
    for (const Row& r : rows) {
        Start({{kTotalCash, r.cash}, {kRepairPickUp, 3}, {kBoostRemaining, 2}});
        const auto pack = ShopPackFromButton(r.button);
        // The pack is dereferenced on the next line, so an unknown button name must end the test
        // here.
        ASSERT_TRUE(pack.has_value()) << r.button;
        EXPECT_EQ(BuyShopPack(*store, *pack, prices), r.bought) << r.reason;
        EXPECT_EQ(Get(kRepairPickUp), r.repair) << r.reason;
        EXPECT_EQ(Get(kBoostRemaining), r.boost) << r.reason;
        EXPECT_EQ(Get(kTotalCash), r.cashAfter) << r.reason;
        // The combined pack writes boosts before kits, and cash comes last in the bought rows. A
        // refused row expects an empty list.
        EXPECT_EQ(writes, r.order) << r.reason << ": stock first, cash second";
    }
}

// Matching is exact: a different letter case or a trailing space yields no pack, with no trimming
// or folding.
TEST(ShopButtons, NamesMatchExactly) {
    struct Row {
        const char* name;
        std::optional<ShopPack> pack;
    };
    const Row rows[] = {
        {"Repair5", ShopPack::Repair5},
        {"Repair10", ShopPack::Repair10},
        {"Boost5", ShopPack::Boost5},
        {"Boost10", ShopPack::Boost10},
        {"15b_15r", ShopPack::Boost15Repair15},
        {"repair5", std::nullopt},
        {"15B_15R", std::nullopt},
        {"Repair5 ", std::nullopt},
        {"", std::nullopt},
    };
    for (const Row& r : rows) EXPECT_EQ(ShopPackFromButton(r.name), r.pack) << '"' << r.name << '"';
}

// The add functions return the new total, and an absent key counts as 0. Cash is the odd one out,
// worth 500 a pickup.
TEST_F(Progress, PickupsAddOne) {
    Start({{kBoostRemaining, 4}});
    EXPECT_EQ(AddBoostPickup(*store), 5);
    EXPECT_EQ(AddRepairPickup(*store), 1);
    EXPECT_EQ(AddGemPickup(*store), 1);
    EXPECT_EQ(AddGemPickup(*store), 2);
    EXPECT_EQ(AddCashPickup(*store), 500);
}

// The two stocks treat bad values differently. With no kit to take, UseRepairKit returns false and
// leaves the value as it was, even at -2. UseGem returns the count left, floors it at 0 and stores
// it, so -4 becomes 0.
TEST_F(Progress, StockUse) {
    struct Row {
        int kits, gems;
        bool repaired;
        int kitsAfter, gemsAfter;
        const char* reason;
    };
    const Row rows[] = {
        {3, 2, true, 2, 1, "one of each taken"},
        {1, 1, true, 0, 0, "last one"},
        {0, 0, false, 0, 0, "none: Gem still writes 0"},
        {-2, -4, false, -2, 0, "negative kits left alone, negative gems rewritten as 0"},
    };
    for (const Row& r : rows) {
        Start({{kRepairPickUp, r.kits}, {kGemPickUp, r.gems}});
        EXPECT_EQ(UseRepairKit(*store), r.repaired) << r.reason;
        EXPECT_EQ(UseGem(*store), r.gemsAfter) << r.reason;
        EXPECT_EQ(Get(kRepairPickUp), r.kitsAfter) << r.reason;
        EXPECT_EQ(Get(kGemPickUp), r.gemsAfter) << r.reason;
    }
}

TEST_F(Progress, GemWithNoneStoredWritesZero) {
    Start({});
    EXPECT_EQ(UseGem(*store), 0);
    EXPECT_EQ(writes, std::vector<std::string>{"GemPickUp"});
    // Get would read 0 even if the key were still absent, so the entry count is what proves that
    // the 0 was stored.
    EXPECT_EQ(store->All().size(), 1u);
}

TEST_F(Progress, BoostStock) {
    struct Row {
        int stock;
        bool available;
        int afterCheck, afterTake;
        const char* reason;
    };
    const Row rows[] = {
        {3, true, 3, 2, "charges left"},
        {1, true, 1, 0, "taking the last one leaves 0"},
        {0, false, 0, 0, "empty"},
        {-3, false, 0, 0, "below 0 is rewritten as 0"},
    };
    for (const Row& r : rows) {
        Start({{kBoostRemaining, r.stock}});
        EXPECT_EQ(CheckBoostStock(*store), r.available) << r.reason;
        EXPECT_EQ(Get(kBoostRemaining), r.afterCheck) << r.reason;
        // The check has already run on this store, so the row seeded with -3 gets here as 0.
        // Taking from an empty stock leaves it at 0.
        EXPECT_EQ(TakeBoostCharge(*store), r.afterTake) << r.reason;
        EXPECT_EQ(Get(kBoostRemaining), r.afterTake) << r.reason;
    }
}

TEST_F(Progress, VideoReward) {
    Start({{kTotalCash, 40}});
    EXPECT_FALSE(ApplyVideoReward(*store, false));
    EXPECT_EQ(Get(kTotalCash), 40) << "skipped or failed changes nothing";
    EXPECT_TRUE(writes.empty());
    EXPECT_TRUE(ApplyVideoReward(*store, true));
    EXPECT_EQ(Get(kTotalCash), 5040);
}

// One point is given per full 100 m, so 250 m gives 2. Converting a float beyond the int range is
// undefined in C++, which is why the huge distance has to end at INT_MAX and not a number needs
// its own answer of 0.
TEST(Experience, DriftPoints) {
    struct Row {
        float dist;
        int points;
        const char* reason;
    };
    const Row rows[] = {
        {0.f, 0, "no drift"},
        {-250.f, 0, "negative distance"},
        {std::nanf(""), 0, "not a number"},
        {99.9f, 0, "below 100 m adds nothing"},
        {100.f, 1, "100 m is one point"},
        {250.f, 2, "floored, not rounded"},
        {300.f, 3, "exact multiple"},
        {700.f, 7, "exact multiple"},
        {1e30f, INT_MAX, "absurd distance saturates"},
    };
    for (const Row& r : rows) EXPECT_EQ(DriftExperiencePoints(r.dist), r.points) << r.reason;
}

TEST_F(Progress, ExperienceClamp) {
    struct Row {
        int stored, clamped;
        const char* reason;
    };
    const Row rows[] = {
        {140, 100, "above the cap"}, {-5, 0, "below 0"}, {100, 100, "at the cap"}, {37, 37, "inside"}};
    for (const Row& r : rows) {
        Start({{kTotalExp, r.stored}});
        // The clamp to 0 to 100 both returns the value and stores it, and the next line checks the
        // stored half.
        EXPECT_EQ(ClampStoredExperience(*store), r.clamped) << r.reason;
        EXPECT_EQ(Get(kTotalExp), r.clamped) << r.reason;
    }
}

TEST_F(Progress, ExperienceAddsWholePoints) {
    Start({{kTotalExp, 99}});
    EXPECT_EQ(AddExperience(*store, 1), 100);
    // AddExperience does not apply the cap of 100: 99 + 1 + 2 stays at 102 until
    // ClampStoredExperience runs.
    EXPECT_EQ(AddExperience(*store, DriftExperiencePoints(250.f)), 102) << "the clamp comes at the next step";
    EXPECT_EQ(ClampStoredExperience(*store), 100);
}

TEST_F(Progress, SumsSaturateInsteadOfWrapping) {
    // The video reward of 5000 would pass INT_MAX from here, and signed overflow is undefined, so
    // the sum must stop at the limit. The experience seed tests the lower end in the same way.
    Start({{kTotalCash, INT_MAX - 10}, {kTotalExp, INT_MIN}});
    EXPECT_TRUE(ApplyVideoReward(*store, true));
    EXPECT_EQ(Get(kTotalCash), INT_MAX);
    EXPECT_EQ(AddExperience(*store, -1), INT_MIN);
}

} // namespace
} // namespace fr
