#pragma once
// Steering of a hover vehicle: the hub's steering, limited by forward speed, written to the steered
// units as their steering amount; optionally turns a visible steering wheel.
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Handle.h"
#include "platform/core/Math.h"

namespace fr {

class HoverWheel;
class VehicleParent;

class HoverSteer : public Component {
  public:
    Transform* tr = nullptr;  ///< own transform
    Handle<VehicleParent> vp; ///< the topmost hub above

    float steerRate =
        1; ///< steering amount handed to each unit per unit of steerAmount; also the wheel's turn rate
    float steerAmount = 0; ///< state: steering after the speed limit, -1..1
    AnimationCurve steerCurve = AnimationCurve::Linear(0, 1, 30, 0.1f); ///< steering limit by forward m/s
    float steerCurveStretch = 1;                   ///< divides the speed before the curve
    std::vector<Handle<HoverWheel>> steeredWheels; ///< units that receive the steering

    bool rotate = false;          ///< also turn this object (a steering wheel) about its z axis
    float maxDegreesRotation = 0; ///< degrees of that turn at full steering
    float rotationOffset = 0;     ///< degrees, rest angle of that object
    float steerRot = 0;           ///< state: degrees, current turn of that object

    void Start() override;
    void FixedUpdate() override;
    /// Steering-wheel turn.
    void Update() override;
};

} // namespace fr
