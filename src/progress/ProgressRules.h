#pragma once
// Rules that change several saved keys together. Each reads the stored value just before writing it;
// sums saturate at the 32-bit limits instead of wrapping.
#include <optional>
#include <string_view>

namespace fr {

class PrefStore;

// Level progression thresholds on "TotalExp" for levels 1, 2 and 3.
inline constexpr int kLevel1ExpNeeded = 20;
inline constexpr int kLevel2ExpNeeded = 40;
inline constexpr int kLevel3ExpNeeded = 60;
inline constexpr int kAllLevelsUnlocked = 2; ///< "UnlockLevel" set by a qualifying level-3 completion
inline constexpr int kMaxExp = 100;          ///< the race keeps "TotalExp" within 0..kMaxExp
inline constexpr int kCashPickupValue = 500;
inline constexpr int kVideoReward = 5000;
inline constexpr int kVehicleCount = 5; ///< vehicles 0..4; vehicle 0 is always owned

/// Adds `delta` to the int at `key` (absent reads 0), saturating; returns the value written.
int AddToInt(PrefStore& store, std::string_view key, int delta);

/// Level complete. With the race's once-guard at 0 applies the progression rule for the stored "Level"
/// and "TotalExp" and sets the guard to 1; then, whatever the guard, adds `totalCash` to "TotalCash".
void CompleteLevel(PrefStore& store, int& onceGuard, int totalCash);

/// Level selector: how many lock objects (from index 0) to hide for `unlockLevel`, given `lockCount` locks.
int LocksToHide(int unlockLevel, int lockCount);

/// Vehicle 0 always; vehicle 1..4 when its "vIndex" key is not 0; never for other indices.
bool IsVehicleOwned(const PrefStore& store, int vehicle);

/// Garage prices (scene settings): cash for vehicles 1..4, experience needed (never spent) for 3 and 4.
struct VehiclePrices {
    int v2Cash = 0; ///< vehicle 1
    int v3Cash = 0; ///< vehicle 2
    int v4Cash = 0; ///< vehicle 3
    int v5Cash = 0; ///< vehicle 4
    int v4Exp = 0;  ///< experience vehicle 3 needs
    int v5Exp = 0;  ///< experience vehicle 4 needs
};

enum class PurchaseCheck {
    Affordable, ///< enough cash (and experience)
    NoCash,     ///< "TotalCash" below the price; tested first
    NoExp,      ///< cash enough, "TotalExp" below the need
    NotForSale, ///< vehicle 0, an owned vehicle or an index outside 1..4
};

/// Garage confirmation test for vehicle `k`: cash first, then experience for vehicles 3 and 4.
PurchaseCheck CheckVehiclePurchase(const PrefStore& store, int k, const VehiclePrices& prices);

/// Buys vehicle `k` if CheckVehiclePurchase allows it, writing in order "VehicleIndex" = k,
/// "TotalCash" - price, "vIndexk" = 1. Returns whether it was bought; otherwise nothing is written.
bool BuyVehicle(PrefStore& store, int k, const VehiclePrices& prices);

/// In-race shop packs, by button name.
enum class ShopPack { Repair5, Repair10, Boost5, Boost10, Boost15Repair15 };
inline constexpr std::string_view kRepair5Button = "Repair5";
inline constexpr std::string_view kRepair10Button = "Repair10";
inline constexpr std::string_view kBoost5Button = "Boost5";
inline constexpr std::string_view kBoost10Button = "Boost10";
inline constexpr std::string_view kBoost15Repair15Button = "15b_15r";

/// The pack a button name buys (exact, case-sensitive), or none.
std::optional<ShopPack> ShopPackFromButton(std::string_view name);

/// Shop prices (race scene settings).
struct ShopPrices {
    int r5RequiredCash = 0;
    int r10RequiredCash = 0;
    int b5RequiredCash = 0;
    int b10RequiredCash = 0;
    int r15_b15RequiredCash = 0;
};

/// Buys `pack` when "TotalCash" is at least its price: stock raised first ("BoostRemaining" before
/// "RepairPickUp" for the double pack), then the price taken from "TotalCash". Returns whether bought.
bool BuyShopPack(PrefStore& store, ShopPack pack, const ShopPrices& prices);

/// Pickups: +1 to the stock; return the new count.
int AddBoostPickup(PrefStore& store);
int AddRepairPickup(PrefStore& store);
int AddGemPickup(PrefStore& store);
/// Cash pickup: "TotalCash" + 500; returns the new cash.
int AddCashPickup(PrefStore& store);

/// "Repair": takes one kit when "RepairPickUp" is above 0 and returns true; otherwise writes nothing.
bool UseRepairKit(PrefStore& store);

/// "Gem": writes "GemPickUp" - 1 when above 0, else writes 0; returns the value written.
int UseGem(PrefStore& store);

/// Boost control's stock test: false, with "BoostRemaining" rewritten as 0, when it is 0 or less.
bool CheckBoostStock(PrefStore& store);
/// Boost meter refill: takes one charge and returns the count left. Never goes below 0 (an empty
/// stock is rewritten as 0 and 0 returned).
int TakeBoostCharge(PrefStore& store);

/// Rewarded video result: +5000 cash only when watched to the end. Returns whether cash was added.
bool ApplyVideoReward(PrefStore& store, bool finished);

/// Whole experience points a drift of `driftDist` metres earns: driftDist x 0.01, floored; 0 for no drift.
int DriftExperiencePoints(float driftDist);
/// Adds `points` to "TotalExp" (AI through the experience trigger: 1); returns the new total.
int AddExperience(PrefStore& store, int points);
/// Race physics step: "TotalExp" clamped into 0..100 and written back; returns it.
int ClampStoredExperience(PrefStore& store);

} // namespace fr
