#pragma once
// A drive point of the drivetrain: drive flows down (rpm, torque, torque curve), the speed actually
// reached flows back up (feedbackRPM). Engine -> transmission -> suspensions -> wheels.
#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace fr {

class DriveForce : public Component {
  public:
    // state
    float rpm = 0;         ///< target rotation speed, rpm; negative turns backwards
    float torque = 0;      ///< torque available to reach rpm
    AnimationCurve curve;  ///< the engine's torque curve (time: thousands of rpm), for the wheels
    float feedbackRPM = 0; ///< rpm actually reached, written by the driven side
    // settings
    bool active = true; ///< takes part in torque sharing and feedback averaging

    /// Copies rpm, torque and curve; feedbackRPM and active stay.
    void SetDrive(const DriveForce& from);
    /// Copies rpm and curve; torque = from.torque * torqueFactor.
    void SetDrive(const DriveForce& from, float torqueFactor);
};

} // namespace fr
