#pragma once
// Continuously variable transmission: a ratio between minRatio and maxRatio, set by the engine-side
// speed (automatic) or by the held shift inputs (manual).
#include "vehicle/Transmission.h"

namespace fr {

class ContinuousTransmission : public Transmission {
  public:
    float targetRatio = 0;        ///< position between minRatio and maxRatio, 0..1
    float minRatio = 0;           ///< setting: ratio at position 0
    float maxRatio = 0;           ///< setting: ratio at position 1
    float currentRatio = 0;       ///< ratio in use, negative while reversing
    bool canReverse = false;      ///< setting
    bool reversing = false;       ///< in reverse
    float manualShiftRate = 0.5f; ///< setting: targetRatio change per second per unit of held input

    void FixedUpdate() override;
};

} // namespace fr
