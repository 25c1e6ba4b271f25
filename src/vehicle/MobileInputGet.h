#pragma once
// Reads the scene's touch controls into the player's vehicle hub every physics step and, with tilt
// steering on, steers and drives air control from the device's acceleration.
#include "platform/core/Component.h"
#include "platform/core/Handle.h"
#include "platform/core/Math.h"

namespace fr {

class VehicleParent;
class MobileInput;

class MobileInputGet : public Component {
  public:
    Handle<VehicleParent> vp;     ///< the hub on this object, found at start
    Handle<MobileInput> setter;   ///< the scene's touch controls, found at start; empty: nothing is fed
    float steerFactor = 1;        ///< setting: steering per g of sideways tilt
    float flipFactor = 1;         ///< setting: air-control input per g of tilt
    bool useAccelerometer = true; ///< setting: steer by tilting the device
    float deltaFactor = 10;       ///< setting: weight of the one-step change in tilt added to the steering
    Vec3 accelerationPrev;        ///< g, device acceleration at the last physics step
    Vec3 accelerationDelta;       ///< g, change of device acceleration since the last physics step

    void Start() override;
    void FixedUpdate() override;
};

} // namespace fr
