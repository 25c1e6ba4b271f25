#pragma once
// Air control while no wheel touches the ground: pitch, yaw and roll inputs become rotation torque,
// unwanted rotation is stopped, the vehicle is levelled towards the ground and dives along its
// flight path. Torques are accelerations in the vehicle's own frame unless noted.
#include "platform/core/Component.h"
#include "platform/core/Handle.h"
#include "platform/core/Math.h"
#include "platform/physics/RigidBody.h"

namespace fr {

class VehicleParent;

class FlipControl : public Component {
  public:
    Transform* tr = nullptr;  ///< own transform (the vehicle root)
    Handle<RigidBody> rb;     ///< body on this object
    Handle<VehicleParent> vp; ///< hub on this object

    bool disableDuringCrash = false;   ///< no air control while the hub reports crashing
    Vec3 flipPower;                    ///< rad/s^2 per unit of pitch, yaw and roll input
    bool freeSpinFlip = false;         ///< apply the input torque without damping
    bool stopFlip = false;             ///< damp rotation on axes without input
    Vec3 rotationCorrection;           ///< strength of levelling on each axis
    Quat velDir;                       ///< state: looking along the velocity, world up as up
    float groundCheckDistance = 100;   ///< m, ground cast for levelling; <= 0 levels to world up
    float groundSteepnessLimit = 0.5f; ///< least dot of the ground normal with world up to count
    float diveFactor = 0;              ///< strength of the nose dive; 0 disables it

    /// Torque from the pitch, yaw and roll inputs for the current hub state, own frame.
    Vec3 FlipTorque() const;
    /// Damping torque on axes without input, own frame.
    Vec3 StopTorque() const;
    /// Levelling torque, own frame (casts for the ground below the flight path).
    Vec3 LevelTorque() const;
    /// Dive torque, world frame.
    Vec3 DiveTorque() const;

    void Start() override;
    void FixedUpdate() override;
};

} // namespace fr
