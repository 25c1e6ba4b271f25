/*
 * Applies the progression, garage, shop, pickup and reward rules to integers kept in a PrefStore.
 * No state is held here: a function reads its keys, decides, and writes the result back, mostly
 * through AddToInt, which keeps sums inside the int range. Purchases test first and write
 * afterwards, so a refused one leaves the store untouched. Stocks that are spent stop at 0.
 */
#include "progress/ProgressRules.h"

#include "platform/core/Log.h"
#include "platform/store/PrefStore.h"
#include "progress/PrefKeys.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace fr {

namespace {

// The argument is 64 bits wide so that the sum of two ints reaches the clamp before it can
// overflow.
int Saturate(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX)); }

// Expects k in 1..4, which CheckVehiclePurchase has tested; any other index would get the price of
// vehicle 4.
int PriceOf(int k, const VehiclePrices& p) {
    switch (k) {
    case 1:
        return p.v2Cash;
    case 2:
        return p.v3Cash;
    case 3:
        return p.v4Cash;
    default:
        return p.v5Cash;
    }
}

int PriceOf(ShopPack pack, const ShopPrices& p) {
    switch (pack) {
    case ShopPack::Repair5:
        return p.r5RequiredCash;
    case ShopPack::Repair10:
        return p.r10RequiredCash;
    case ShopPack::Boost5:
        return p.b5RequiredCash;
    case ShopPack::Boost10:
        return p.b10RequiredCash;
    case ShopPack::Boost15Repair15:
        return p.r15_b15RequiredCash;
    }
    // Reached only by a value outside the enum, which gets the highest price an int can hold.
    return INT_MAX;
}

} // namespace

int AddToInt(PrefStore& store, std::string_view key, int delta) {
    const int v = Saturate(std::int64_t{store.GetInt(key, 0)} + delta);
    store.SetInt(key, v);
    return v;
}

void CompleteLevel(PrefStore& store, int& onceGuard, int totalCash) {
    const int level = store.GetInt(kLevel, 0);
    const int exp = store.GetInt(kTotalExp, 0);
    if (onceGuard == 0) {
        // Level 0, the value read when none was ever chosen, is treated as level 1.
        if (level < 2) {
            if (exp >= kLevel1ExpNeeded) {
                AddToInt(store, kUnlockLevel, 1);
            } else {
                Log("LevelCounter0: ", AddToInt(store, kLevelCounter0, 1));
            }
        } else if (level == 2) {
            // One step goes to one of two keys: with 40 experience "UnlockLevel" rises, with 39
            // "LevelCounter1" does.
            AddToInt(store, exp >= kLevel2ExpNeeded ? kUnlockLevel : kLevelCounter1, 1);
        } else if (exp >= kLevel3ExpNeeded) {
            // Set rather than added, so finishing level 3 again leaves the value at 2.
            store.SetInt(kUnlockLevel, kAllLevelsUnlocked);
        } else {
            AddToInt(store, kLevelCounter2, 1);
        }
        onceGuard = 1;
    }
    // Not guarded: every call banks the bonus again.
    AddToInt(store, kTotalCash, totalCash);
}

int LocksToHide(int unlockLevel, int lockCount) {
    if (unlockLevel < 0 || lockCount <= 0) return 0;
    // With 3 locks, level 0 hides 1, level 1 hides 2, and level 2 or more hides 3. Testing the
    // upper end first also keeps the + 1 from overflowing.
    return unlockLevel >= lockCount ? lockCount : unlockLevel + 1;
}

bool IsVehicleOwned(const PrefStore& store, int vehicle) {
    if (vehicle == 0) return true;
    const std::string_view key = VehicleKey(vehicle);
    // VehicleKey returns an empty key for an index outside 1..4, which must be caught before the
    // store is asked.
    return !key.empty() && store.GetInt(key, 0) != 0;
}

PurchaseCheck CheckVehiclePurchase(const PrefStore& store, int k, const VehiclePrices& prices) {
    if (k < 1 || k >= kVehicleCount || IsVehicleOwned(store, k)) return PurchaseCheck::NotForSale;
    if (store.GetInt(kTotalCash, 0) < PriceOf(k, prices)) return PurchaseCheck::NoCash;
    // Vehicles 1 and 2 have no experience need; INT_MIN makes the next test pass for whatever is
    // stored.
    const int expNeeded = k == 3 ? prices.v4Exp : k == 4 ? prices.v5Exp : INT_MIN;
    if (store.GetInt(kTotalExp, 0) < expNeeded) return PurchaseCheck::NoExp;
    return PurchaseCheck::Affordable;
}

bool BuyVehicle(PrefStore& store, int k, const VehiclePrices& prices) {
    if (CheckVehiclePurchase(store, k, prices) != PurchaseCheck::Affordable) return false;
    store.SetInt(kVehicleIndex, k);
    // Negated in 64 bits because -INT_MIN does not fit an int.
    AddToInt(store, kTotalCash, Saturate(-std::int64_t{PriceOf(k, prices)}));
    store.SetInt(VehicleKey(k), 1);
    return true;
}

std::optional<ShopPack> ShopPackFromButton(std::string_view name) {
    if (name == kRepair5Button) return ShopPack::Repair5;
    if (name == kRepair10Button) return ShopPack::Repair10;
    if (name == kBoost5Button) return ShopPack::Boost5;
    if (name == kBoost10Button) return ShopPack::Boost10;
    if (name == kBoost15Repair15Button) return ShopPack::Boost15Repair15;
    return std::nullopt;
}

bool BuyShopPack(PrefStore& store, ShopPack pack, const ShopPrices& prices) {
    const int price = PriceOf(pack, prices);
    if (store.GetInt(kTotalCash, 0) < price) return false;
    switch (pack) {
    case ShopPack::Repair5:
        AddToInt(store, kRepairPickUp, 5);
        break;
    case ShopPack::Repair10:
        AddToInt(store, kRepairPickUp, 10);
        break;
    case ShopPack::Boost5:
        AddToInt(store, kBoostRemaining, 5);
        break;
    case ShopPack::Boost10:
        AddToInt(store, kBoostRemaining, 10);
        break;
    case ShopPack::Boost15Repair15:
        AddToInt(store, kBoostRemaining, 15);
        AddToInt(store, kRepairPickUp, 15);
        break;
    }
    // AddToInt reads the cash again here: 1200 in the bank and a price of 300 leave 900.
    AddToInt(store, kTotalCash, Saturate(-std::int64_t{price}));
    return true;
}

int AddBoostPickup(PrefStore& store) { return AddToInt(store, kBoostRemaining, 1); }
int AddRepairPickup(PrefStore& store) { return AddToInt(store, kRepairPickUp, 1); }
int AddGemPickup(PrefStore& store) { return AddToInt(store, kGemPickUp, 1); }
int AddCashPickup(PrefStore& store) { return AddToInt(store, kTotalCash, kCashPickupValue); }

bool UseRepairKit(PrefStore& store) {
    const int kits = store.GetInt(kRepairPickUp, 0);
    if (kits <= 0) return false;
    store.SetInt(kRepairPickUp, kits - 1);
    return true;
}

int UseGem(PrefStore& store) {
    const int gems = store.GetInt(kGemPickUp, 0);
    // Spending the last gem and having none both give 0, so the result does not tell them apart.
    const int left = gems > 0 ? gems - 1 : 0;
    store.SetInt(kGemPickUp, left);
    return left;
}

bool CheckBoostStock(PrefStore& store) {
    if (store.GetInt(kBoostRemaining, 0) > 0) return true;
    store.SetInt(kBoostRemaining, 0);
    return false;
}

int TakeBoostCharge(PrefStore& store) {
    const int charges = store.GetInt(kBoostRemaining, 0);
    const int left = charges > 0 ? charges - 1 : 0;
    store.SetInt(kBoostRemaining, left);
    return left;
}

bool ApplyVideoReward(PrefStore& store, bool finished) {
    if (!finished) return false;
    AddToInt(store, kTotalCash, kVideoReward);
    return true;
}

int DriftExperiencePoints(float driftDist) {
    if (!(driftDist > 0)) return 0; // also rejects NaN
    // 250 m gives 2.5, floored to 2; anything clearly under 100 m gives 0.
    const double experience = std::floor(double{driftDist} * 0.01);
    // Tested before the cast, since converting a double too large for int is undefined; infinity
    // ends here too.
    return experience >= INT_MAX ? INT_MAX : static_cast<int>(experience);
}

int AddExperience(PrefStore& store, int points) { return AddToInt(store, kTotalExp, points); }

int ClampStoredExperience(PrefStore& store) {
    const int exp = std::clamp(store.GetInt(kTotalExp, 0), 0, kMaxExp);
    store.SetInt(kTotalExp, exp);
    return exp;
}

} // namespace fr
