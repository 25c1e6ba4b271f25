#pragma once
// Driving assists, mostly on the ground: yaw torque that steers drifts, a push along the drift,
// speed-dependent downforce, righting a vehicle on its side or roof, raised angular drag just after
// take-off and a fall-speed limit. Forces are accelerations in the vehicle's own frame unless noted.
#include <limits>

#include "platform/core/Component.h"
#include "platform/core/Handle.h"
#include "platform/core/Math.h"
#include "platform/physics/RigidBody.h"

namespace fr {

class VehicleParent;

class VehicleAssist : public Component {
  public:
    Transform* tr = nullptr;  ///< own transform (the vehicle root)
    Handle<RigidBody> rb;     ///< body on this object
    Handle<VehicleParent> vp; ///< hub on this object

    bool basedOnWheelsGrounded = false; ///< ground assists only with every wheel down
    float groundedFactor = 0;           ///< state: 1, or 1/0 for all/not all wheels down

    float driftSpinAssist = 0;   ///< strength of the yaw assist, 1/s; 0 disables it
    float driftSpinSpeed = 0;    ///< rad/s of target yaw rate per unit of steering
    float driftSpinExponent = 1; ///< exponent on the side speed before driftSpinCurve
    bool autoSteerDrift = false; ///< hold a drift angle instead of following the steering
    float maxDriftAngle = 70;    ///< degrees of drift at full steering
    float targetDriftAngle = 0;  ///< state: degrees of drift sought this step
    AnimationCurve driftSpinCurve = AnimationCurve::Linear(0, 0, 10, 1); ///< yaw-assist strength by side m/s
    float driftPush = 0;           ///< strength of the drift push; 0 disables it
    bool straightenAssist = false; ///< turn the nose into the travel when not steering

    float downforce = 1;                   ///< m/s^2 of downforce at full curve; 0 disables it
    bool invertDownforceInReverse = false; ///< pull up instead when driving backwards
    bool applyDownforceInAir = false;      ///< keep downforce while airborne
    AnimationCurve downforceCurve = AnimationCurve::Linear(0, 0, 20, 1); ///< downforce by forward m/s

    bool autoRollOver = false;    ///< right the vehicle automatically
    bool steerRollOver = false;   ///< the steering rolls a stranded vehicle
    bool rolledOver = false;      ///< state: lying on its side or roof (read by the AI driver)
    float rollCheckDistance = 1;  ///< m, length of the roll-over ground casts
    float rollOverForce = 1;      ///< rad/s^2 of roll torque
    float rollSpeedThreshold = 0; ///< m/s: roll-over help only below this speed

    bool angularDragOnJump = false; ///< raise angular drag shortly after take-off
    float initialAngularDrag = 0;   ///< state: the body's angular drag at start
    float angDragTime = 0;          ///< state: 1/100 s left with raised angular drag

    float fallSpeedLimit =
        std::numeric_limits<float>::infinity(); ///< m/s of vertical speed that meets a counter-force
    bool applyFallLimitUpwards = false;         ///< also limit upward speed

    /// Yaw torque (rad/s^2, own frame y) of the drift assist for the current hub state.
    float YawAssistTorque();
    /// Yaw torque of the straighten assist, 0 when it does not act.
    float StraightenTorque() const;
    /// Drift push in the normal-orientation object's frame (side, travel, 0).
    Vec3 DriftPushLocal() const;

    void Start() override;
    void FixedUpdate() override;

  private:
    void RollOver();
};

} // namespace fr
