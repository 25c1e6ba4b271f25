#pragma once
// Combustion engine: turns the throttle into a target rpm and torque in its own DriveForce and shares
// them out to its outputs (a transmission's input or wheels directly); averages their feedback.
#include <vector>

#include "vehicle/Motor.h"

namespace fr {

class DriveForce;
class GearboxTransmission;

class GasMotor : public Motor {
  public:
    AnimationCurve torqueCurve =
        AnimationCurve::EaseInOut(0, 0, 8, 1); ///< setting: factor by 1000s of rpm; last key = rev limit
    float inertia = 0;              ///< setting, 0..1: how slowly rpm and torque follow (0 at once)
    bool canReverse = false;        ///< set at start: a negative engine input is allowed
    Handle<DriveForce> targetDrive; ///< own drive record on this object
    float maxRPM = 0;               ///< rev limit, thousands of rpm (last key of torqueCurve)
    std::vector<Handle<DriveForce>> outputDrives; ///< setting: where the drive goes
    float driveDividePower = 3;                   ///< setting: torque share per output = (1/n)^this
    float actualAccel = 0;                        ///< throttle after burnout blending
    Handle<GearboxTransmission> transmission;     ///< setting: gearbox whose shifts shape the sound
    bool shifting = false;                        ///< a gear change is in progress
    bool pitchIncreaseBetweenShift = false;       ///< setting: sound swells (on) or dips (off) over a shift

    /// maxRPM from the torque curve; hands the curve to the outputs and resets their transmissions' limit.
    void GetMaxRPM();

    void Start() override;
    void FixedUpdate() override;
    void Update() override;
};

} // namespace fr
