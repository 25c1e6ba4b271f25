#pragma once
// Drives a vehicle without a player: every physics step it sets the hub's throttle, brake, steering
// and handbrake to head for a target, either a route of VehicleWaypoints or a moving object. It
// slows down where the route asks, stops behind a followed object, backs up when stuck or facing
// away, puts itself back at its target when backing up does not help, and rights itself after a roll.
#include "platform/core/Component.h"
#include "platform/core/FieldTypes.h"
#include "platform/core/Handle.h"
#include "platform/core/Math.h"
#include "platform/core/Routine.h"
#include "platform/physics/RigidBody.h"

namespace fr {

class VehicleParent;
class VehicleAssist;
class VehicleWaypoint;

class FollowAI : public Component {
  public:
    Transform* tr = nullptr;       ///< own transform, taken at start
    Handle<RigidBody> rb;          ///< own rigid body, found at start
    Handle<VehicleParent> vp;      ///< the hub on this object
    Handle<VehicleAssist> va;      ///< driving assist on this object; its rolledOver is read
    Handle<GameObject> target;     ///< what to drive to: a waypoint or any object (spawner or setting)
    Handle<GameObject> targetPrev; ///< target of the previous physics step
    Handle<RigidBody>
        targetBody;             ///< body on the target's topmost ancestor that has one; empty for a waypoint
    Vec3 targetPoint;           ///< point aimed at: target position plus one second of the body's velocity
    bool targetVisible = false; ///< nothing on viewBlockMask lies between us and the target
    bool targetIsWaypoint = false;          ///< the target carries a VehicleWaypoint
    Handle<VehicleWaypoint> targetWaypoint; ///< the waypoint being driven to
    float followDistance = 0;     ///< setting: m from a followed (non-waypoint) target at which we stop
    bool close = false;           ///< within followDistance of a non-waypoint target
    float speed = 1;              ///< throttle used when driving, 0..1
    float initialSpeed = 0;       ///< speed as authored, taken at start
    float prevSpeed = 0;          ///< throttle before the last waypoint change
    float brakeTime = 0;          ///< s of braking left after a waypoint asked for a lower speed
    LayerMask viewBlockMask;      ///< setting: layers that block the view of the target
    Vec3 dirToTarget;             ///< unit direction from us to targetPoint
    float lookDot = 0;            ///< forwardDir . dirToTarget: 1 target ahead, -1 behind
    float steerDot = 0;           ///< rightDir . dirToTarget: positive when the target is to the right
    float stoppedTime = 0;        ///< s nearly stopped on the ground while not close
    float reverseTime = 0;        ///< s of backing up left
    float stopTimeReverse = 1;    ///< setting: s stopped before backing up
    float reverseAttemptTime = 1; ///< setting: s of one backing-up attempt
    int resetReverseCount = 1; ///< setting: attempts allowed before being put back at the target; < 0 never
    int reverseAttempts = 0;   ///< backing-up attempts since the last reset
    float rollResetTime = 3;   ///< setting: s upside down before righting; < 0 never
    float rolledOverTime = 0;  ///< s the assist has reported us rolled over

    /// Reads the target's body and waypoint; called at start and whenever target changes.
    void InitializeTarget();
    /// Gives up backing up: clears the attempts, then after one step puts us at targetPoint facing along the
    /// route.
    Routine ReverseReset();
    /// After one step keeps only our heading, lifts us 1 m and stops us.
    Routine ResetRotation();

    void Start() override;
    void FixedUpdate() override;

  private:
    void Drive(float dt);
};

} // namespace fr
