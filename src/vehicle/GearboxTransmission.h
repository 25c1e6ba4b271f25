#pragma once
// Stepped gearbox with manual and automatic shifting. Gears follow the display convention: index 0
// reverse, index 1 neutral, forward gears after. Shift times count 1/100 s of game time.
#include <vector>

#include "vehicle/Gear.h"
#include "vehicle/Transmission.h"

namespace fr {

class GearboxTransmission : public Transmission {
  public:
    std::vector<Gear> gears;            ///< setting: in order
    int startGear = 0;                  ///< setting: gear index at start
    int currentGear = 0;                ///< index into gears, always in range
    int firstGear = 0;                  ///< index after the first neutral gear
    float curGearRatio = 0;             ///< ratio of the current gear, taken each step
    bool skipNeutral = false;           ///< setting: shifts pass over ratio-0 gears
    bool autoCalculateRpmRanges = true; ///< setting: fill every gear's range from the ratios
    float shiftDelay = 0;               ///< setting: length of a gear change, 1/100 s of game time
    float shiftTime = 0;                ///< remaining time of the gear change, same unit
    /// Gear an upshift would select; points into gears, re-taken every physics step (null before the first).
    const Gear* upperGear = nullptr;
    /// Gear a downshift would select; same lifetime as upperGear.
    const Gear* lowerGear = nullptr;
    float upshiftDifference = 0;   ///< rpm: current gear's maxRPM - upper gear's minRPM
    float downshiftDifference = 0; ///< rpm: lower gear's maxRPM - current gear's minRPM
    float shiftThreshold = 0;      ///< setting, 0..1: where in two gears' overlap the automatic shifts

    /// Change gear by dir steps (+1 up, -1 down, 0 restarts the shift timer only).
    void Shift(int dir);
    void ShiftToGear(int gear);
    /// Fills every gear's minRPM and maxRPM from the ratios and maxRPM.
    void CalculateRpmRanges();
    /// firstGear = index after the first gear with ratio 0 (unchanged when there is none).
    void GetFirstGear();

    void Start() override;
    /// Manual shifting from the hub's gear presses.
    void Update() override;
    void FixedUpdate() override;

  private:
    void AutoShift(float outputRpm);
    const Gear& GearAt(int i) const; ///< gears[i] with i clamped to the array

    bool upshiftSeen_ = false;   ///< the hub's up press as this met it last frame
    bool downshiftSeen_ = false; ///< the hub's down press as this met it last frame
};

} // namespace fr
