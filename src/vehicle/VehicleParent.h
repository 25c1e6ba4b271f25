#pragma once
// The hub on the root object of every drivable vehicle: driver input arrives here through clamping
// setters, and once per physics step the motion state is computed here for every other vehicle part.
// Parts on child objects find it with F::GetTopmostParentComponent<VehicleParent>.
#include <memory>
#include <vector>

#include "platform/audio/Audio.h"
#include "platform/core/Assets.h"
#include "platform/core/Component.h"
#include "platform/core/Handle.h"
#include "platform/core/Math.h"
#include "platform/core/Routine.h"
#include "platform/physics/RigidBody.h"
#include "platform/render/ParticleSystem.h"
#include "vehicle/WheelCheckGroup.h"

namespace fr {

class Motor;
class Wheel;
class HoverWheel;
class RaceLink;

class VehicleParent : public Component {
  public:
    Handle<RigidBody> rb;    ///< the vehicle's body, on this object
    Transform* tr = nullptr; ///< this object's transform
    Handle<GameObject>
        norm; ///< normal-orientation object: forward along the ground normal, up along forwardDir

    // ---- driver input (write through the setters)
    float accelInput = 0;          ///< throttle, -1..1
    float brakeInput = 0;          ///< brake, -1..1 (touch and AI feed 0..1)
    float steerInput = 0;          ///< -1 left .. 1 right
    float ebrakeInput = 0;         ///< handbrake, 0..1
    bool boostButton = false;      ///< boost held
    bool upshiftPressed = false;   ///< gear-up press, held for one or two frames by the shift latch
    bool downshiftPressed = false; ///< gear-down press, same
    float upshiftHold = 0;         ///< held gear-up axis (continuously variable transmission)
    float downshiftHold = 0;       ///< held gear-down axis
    float pitchInput = 0;          ///< -1..1, air control and leaning
    float yawInput = 0;            ///< -1..1, air control
    float rollInput = 0;           ///< -1..1, air control

    // ---- settings
    bool accelAxisIsBrake = false;  ///< the negative half of the throttle axis is the brake
    bool brakeIsReverse = false;    ///< the brake drives backwards once (nearly) stopped
    bool holdEbrakePark = false;    ///< handbrake held fully on while parked
    float burnoutThreshold = 0.9f;  ///< throttle and brake above this start a burnout; < 0 disables
    float burnout = 0;              ///< state: burnout amount, 0..1
    float burnoutSpin = 5;          ///< swing strength the wheels apply while burning out
    float burnoutSmoothness = 0.5f; ///< 0 follows the burnout target fastest, 1 freezes it
    Handle<Motor> engine; ///< the vehicle's engine (hides Component::engine(); use Component::engine())

    // ---- state
    bool stopUpshift = false;   ///< shift latch: clear upshiftPressed next frame
    bool stopDownShift = false; ///< shift latch: clear downshiftPressed next frame
    Vec3 localVelocity;     ///< m/s relative to the ground under the wheels, own frame (x right, y up, z fwd)
    Vec3 localAngularVel;   ///< rad/s, own frame
    Vec3 forwardDir;        ///< world
    Vec3 rightDir;          ///< world
    Vec3 upDir;             ///< world
    float forwardDot = 0;   ///< forwardDir . world up
    float rightDot = 0;     ///< rightDir . world up
    float upDot = 0;        ///< upDir . world up: 1 upright, -1 upside down
    float velMag = 0;       ///< m/s, world speed
    float sqrVelMag = 0;    ///< velMag squared
    bool reversing = false; ///< driving backwards under brake-as-reverse

    std::vector<Handle<Wheel>> wheels;           ///< setting
    std::vector<Handle<HoverWheel>> hoverWheels; ///< setting: used instead of wheels when hover is on
    std::vector<WheelCheckGroup> wheelGroups;    ///< setting: groups that detect contact in turn
    bool wheelLoopDone = false;                  ///< state: a pass over the groups has finished
    bool hover = false;                          ///< setting: a hover vehicle
    int groundedWheels = 0;                      ///< wheels (or hover units) touching ground this step
    Vec3 wheelNormalAverage;    ///< averaged ground normal under the grounded wheels (unit once grounded)
    Vec3 wheelContactsVelocity; ///< m/s, averaged velocity of the ground under the grounded wheels

    bool suspensionCenterOfMass = false; ///< setting: lower the centre of mass by the suspension travel
    Vec3 centerOfMassOffset;             ///< setting: m, centre of mass in the body's local space

    TemplateRef towVehicle;             ///< setting: template of a vehicle to tow (root carries a HingeJoint)
    Handle<GameObject> newTow;          ///< the towed vehicle spawned from towVehicle
    Handle<VehicleParent> inputInherit; ///< hub whose input this one copies (on a towed vehicle)

    bool crashing = false;                              ///< in a crash (raised by the collision rules)
    bool canCrash = true;                               ///< setting
    Handle<AudioSource> crashSnd;                       ///< setting
    std::vector<std::shared_ptr<AudioClip>> crashClips; ///< setting
    bool playCrashSounds = true;                        ///< setting
    Handle<ParticleSystem> sparks;                      ///< setting: unparented at start so sparks stay put
    bool playCrashSparks = true;                        ///< setting
    float cameraDistanceChange = 0;                     ///< setting: m added to the chase camera distance
    float cameraHeightChange = 0;                       ///< setting: m added to the chase camera height
    int finishCounter = 0;                              ///< progress through the finish-gate chain
    Handle<RaceLink> vehicleMenu;                       ///< the race controller on the "Canvas" object
    int r = 0;                                          ///< health-pickup latch
    int g = 0;                                          ///< revive-pickup latch
    int b = 0;                                          ///< boost-pickup latch

    // ---- input setters (each overwrites its field at once)
    void SetAccel(float f);
    void SetBrake(float f);
    void SetSteer(float f);
    void SetEbrake(float f);
    void SetBoost(bool on);
    void SetPitch(float f);
    void SetYaw(float f);
    void SetRoll(float f);
    void PressUpshift();
    void PressDownshift();
    void SetUpshift(float f);
    void SetDownshift(float f);

    /// Copies throttle, brake, steering, handbrake, pitch, yaw and roll from inputInherit.
    void InheritInput();
    /// Copies the gear presses from inputInherit.
    void InheritInputOneShot();
    /// Centre of mass = centerOfMassOffset lowered by the suspension travel when asked; inertia kept.
    void SetCenterOfMass();
    /// Recounts grounded wheels, their mean ground velocity and normal.
    void GetGroundedWheels();
    /// The wheel-check routine: resumes after every physics step and walks a pass over the groups.
    Routine WheelCheckLoop();

    void Start() override;
    void Update() override;
    void FixedUpdate() override;
    void OnDestroy() override;
    /// Pickups on entry (the player's vehicle only): boost, gem and repair kit once each, fuel every time.
    void OnTriggerEnter(Collider& other) override;
    /// Finish gates on exit (the player's vehicle only): "Finish1", "Finish2", "Finish3", then "Finish"
    /// counts the lap.
    void OnTriggerExit(Collider& other) override;

    // ---- contacts (VehicleParentContacts.cpp): health drain, crash test, resting crash
    void OnCollisionEnter(const Collision& col) override;
    void OnCollisionStay(const Collision& col) override;
    void OnCollisionExit(const Collision& col) override;
    /// Takes a first contact's share off the health gauge (vehicles other than 0 and 1).
    void DrainHealth(const Collision& col);
    /// Raises `crashing`, with sound and sparks, for hard hits while every wheel is off the ground.
    void CrashTest(const Collision& col);
    /// Raises `crashing` while the vehicle lies still on its body with every wheel off the ground.
    void RestingCrash(const Collision& col);

  private:
    bool CountsForCrash(const Collision& col, const ContactPoint& cp) const;
    void AdjustFollowDistance(float distance);

    void SpawnTow();
    void BeginWheelPass();
    void UpdateBurnout(float dt);
    void UpdateReversing();

    Handle<GameObject> sparksObj_; ///< the detached sparks object we destroy with the vehicle
    int wheelPassIndex_ = -1;      ///< group of the running pass; -1 between passes
    bool wheelRoutine_ = false;    ///< the wheel-check routine is running
};

} // namespace fr
