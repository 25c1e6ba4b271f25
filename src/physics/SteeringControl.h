#pragma once
// Turns the hub's steering input into a steering amount on each steered suspension, limited by
// forward speed; can also turn its own object as a steering wheel.
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Handle.h"
#include "platform/core/Math.h"

namespace fr {

class VehicleParent;
class Suspension;

class SteeringControl : public Component {
  public:
    // ---- found at start
    Transform* tr = nullptr;  ///< own transform
    Handle<VehicleParent> vp; ///< the topmost hub above

    // ---- settings
    float steerRate = 0.1f; ///< smoothing rate of the wheels' steering angle per hundredth of a second
    AnimationCurve steerCurve =
        AnimationCurve::Linear(0, 1, 30, 0.1f); ///< steering limit by forward speed, m/s
    bool limitSteer = true;                     ///< apply the speed limit (steering presets switch it)
    float steerCurveStretch = 1;                ///< divides the speed before the curve
    bool applyInReverse = true; ///< limit by the speed's magnitude, so reversing is limited too
    std::vector<Handle<Suspension>> steeredWheels; ///< the suspensions it steers
    bool rotate = false;                           ///< also turn its own object (a steering wheel)
    float maxDegreesRotation = 0;                  ///< degrees of that turn at full steering
    float rotationOffset = 0;                      ///< degrees, rest angle of that object

    // ---- state
    float steerAmount = 0; ///< steering after the speed limit, -1..1
    float steerRot = 0;    ///< degrees, current turn of the object (rotationOffset at start)

    /// Speed factor of the steering limit at forward speed z (m/s).
    float SpeedFactor(float forwardSpeed) const;

    void Start() override;
    void FixedUpdate() override;
    void Update() override;
};

} // namespace fr
