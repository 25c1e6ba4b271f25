#pragma once
// Every key of the preference store, spelled exactly as stored (their mixed styles are the names).
// Integer keys read with default 0; the one string key with kNoReason.
#include <string_view>

namespace fr {

inline constexpr std::string_view kTotalCash = "TotalCash";           ///< banked cash, whole units
inline constexpr std::string_view kTotalExp = "TotalExp";             ///< experience, kept in 0..100 in races
inline constexpr std::string_view kBoostRemaining = "BoostRemaining"; ///< boost charges in stock
inline constexpr std::string_view kRepairPickUp = "RepairPickUp";     ///< repair kits in stock
inline constexpr std::string_view kGemPickUp = "GemPickUp";           ///< revive gems in stock
inline constexpr std::string_view kVehicleIndex = "VehicleIndex";     ///< vehicle raced next, 0..4
inline constexpr std::string_view kVIndex1 = "vIndex1";               ///< 1 once vehicle 1 is bought
inline constexpr std::string_view kVIndex2 = "vIndex2";               ///< 1 once vehicle 2 is bought
inline constexpr std::string_view kVIndex3 = "vIndex3";               ///< 1 once vehicle 3 is bought
inline constexpr std::string_view kVIndex4 = "vIndex4";               ///< 1 once vehicle 4 is bought
inline constexpr std::string_view kLevel = "Level";                   ///< level chosen on the selector, 1..3
inline constexpr std::string_view kUnlockLevel = "UnlockLevel"; ///< highest unlocked level from 0; 2+ = all
inline constexpr std::string_view kLevelCounter0 = "LevelCounter0";  ///< level 1 completions below 20 exp
inline constexpr std::string_view kLevelCounter1 = "LevelCounter1";  ///< level 2 completions below 40 exp
inline constexpr std::string_view kLevelCounter2 = "LevelCounter2";  ///< level 3 completions below 60 exp
inline constexpr std::string_view kSound = "Sound";                  ///< 1 sound on; 0 (fresh install) muted
inline constexpr std::string_view kIsPaused = "IS_PAUSED";           ///< moving props hold still while not 0
inline constexpr std::string_view kRaceCompleted = "RACE_COMPLETED"; ///< 1 destroys race-complete props
inline constexpr std::string_view kLevelFailedReason = "LEVEL_FAILED_REASON"; ///< string: why a level failed

inline constexpr std::string_view kNoReason = "No Reason";   ///< default of kLevelFailedReason
inline constexpr std::string_view kFuelEnded = "Fuel Ended"; ///< kLevelFailedReason value for an empty tank

/// Ownership key of vehicle `k` (1..4: "vIndex1".."vIndex4"); empty for any other index (vehicle 0 has none).
constexpr std::string_view VehicleKey(int k) {
    constexpr std::string_view keys[] = {kVIndex1, kVIndex2, kVIndex3, kVIndex4};
    return k >= 1 && k <= 4 ? keys[k - 1] : std::string_view();
}

/// Completion counter of level index `i` counted from 0 ("LevelCounter0".."LevelCounter2"); empty otherwise.
constexpr std::string_view LevelCounterKey(int i) {
    constexpr std::string_view keys[] = {kLevelCounter0, kLevelCounter1, kLevelCounter2};
    return i >= 0 && i <= 2 ? keys[i] : std::string_view();
}

} // namespace fr
