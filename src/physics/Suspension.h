#pragma once
// The suspension a wheel hangs from (on the wheel's parent object): where the wheel's ground cast
// starts and points, the spring and damper that carry the body, the per-wheel steering, drive and
// brake switches, brake forces, steering range and camber, and the hand-over of drive to the wheel.
// Its forward axis runs along the axle, pointing to the vehicle's right unless flippedSide.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/FieldTypes.h"
#include "platform/core/Handle.h"
#include "platform/core/Math.h"
#include "platform/physics/Collider.h"
#include "platform/physics/RigidBody.h"

namespace fr {

class VehicleParent;
class Wheel;
class DriveForce;
class SuspensionPart;
class SuspensionPropertyToggle;

class Suspension : public Component {
  public:
    static constexpr float kInf = std::numeric_limits<float>::infinity();

    // ---- found at start
    Transform* tr = nullptr;                     ///< own transform
    Handle<RigidBody> rb;                        ///< the topmost rigid body above
    Handle<VehicleParent> vp;                    ///< the topmost hub above
    Handle<DriveForce> targetDrive;              ///< drive record on this object, written by the transmission
    Handle<SuspensionPropertyToggle> properties; ///< per-wheel switches on this object, if any

    // ---- settings
    Handle<Wheel> wheel;                ///< the wheel hanging from it
    bool generateHardCollider = true;   ///< a capsule keeps the wheel from sinking into the ground
    float hardColliderRadiusFactor = 1; ///< capsule radius as a share of the wheel's size
    float brakeForce = 0;               ///< brake strength
    float ebrakeForce = 0;              ///< handbrake strength
    float steerRangeMin = 0;            ///< degrees at full left
    float steerRangeMax = 0;            ///< degrees at full right; raised to at least steerRangeMin at start
    float steerFactor = 1;              ///< multiplier on the steering amount
    float ackermannFactor = 0;          ///< carried for the steering geometry
    AnimationCurve camberCurve = AnimationCurve::Linear(0, -10, 1, 10); ///< degrees by wheel travel
    bool solidAxleCamber = false;                    ///< camber from the opposite wheel's position
    Handle<Suspension> oppositeWheel;                ///< the other wheel of a solid axle
    float sideAngle = 0;                             ///< degrees, tilt of the travel across the vehicle
    float casterAngle = 0;                           ///< degrees, tilt of the travel along the vehicle
    float toeAngle = 0;                              ///< degrees, display only
    float pivotOffset = 0;                           ///< m from the steering pivot to the wheel centre
    std::vector<Handle<SuspensionPart>> movingParts; ///< visual linkage parts
    float suspensionDistance = 0;                    ///< m of travel
    float springForce = 0;                           ///< m/s^2 at the top of the spring curve
    AnimationCurve springForceCurve = AnimationCurve::Linear(0, 0, 1, 1); ///< force by compression
    float springExponent = 1;              ///< exponent on the curve value (at least 1 is used)
    float springDampening = 0;             ///< damper strength, per m/s of closing speed (clamped to 1)
    float extendSpeed = 20;                ///< 1/s, how fast a wheel in the air drops to full extension
    bool applyHardContactForce = true;     ///< push out when bottomed out (without the hard collider)
    float hardContactForce = 50;           ///< strength of that push
    float hardContactSensitivity = 2;      ///< closing speed the push reacts to, m/s per step factor
    bool applyForceAtGroundContact = true; ///< spring force at the contact point, else at the wheel
    bool leaningForce = false;             ///< tilt the spring force towards the suspension's up axis
    bool steerEnabled = true;              ///< the wheel follows steering
    bool steerInverted = false;            ///< the wheel steers the opposite way
    bool driveEnabled = true;              ///< the wheel receives drive
    bool driveInverted = false;            ///< the wheel's drive is reversed
    bool ebrakeEnabled = true;             ///< the handbrake acts on the wheel
    bool skidSteerBrake = false;           ///< brakes by yaw rate (skid steering) instead of forward speed
    Vec3 damagePivot;                      ///< local point about which damage bends the suspension
    float detachedCompression = 0.5f;      ///< extension fraction while the wheel is off
    float jamForce = kInf;                 ///< damage of one hit above which the wheel jams

    // ---- state
    bool flippedSide = false;    ///< forward axis points against the vehicle's right
    float flippedSideFactor = 1; ///< -1 when flippedSide, else 1
    Quat initialRotation;        ///< local rotation at start
    float steerAngle = 0;        ///< smoothed steering amount, -1..1 (SteeringControl writes it)
    float steerDegrees = 0;      ///< steering angle from the range, degrees
    float camberAngle = 0;       ///< degrees
    float compression = 1;       ///< extension fraction: 1 fully extended (no contact), 0 fully compressed
    float targetCompression = 1; ///< set to 1 at the start of every physics step
    float penetration = 0;       ///< m the ground reaches inside the wheel, <= 0
    Vec3 maxCompressPoint;       ///< world; the ground cast starts here
    Vec3 springDirection;        ///< world unit direction of the cast and of wheel travel
    Vec3 upDir;                  ///< world up axis of this transform
    Vec3 forwardDir;             ///< world forward axis of this transform (the axle)
    bool jammed = false;         ///< the wheel does not turn (damage sets, repair clears)
    Handle<CapsuleCollider> compressCol; ///< the hard collider on "Compress Collider"

    /// Writes the switches of the property toggle on this object, in its order.
    void ApplyProperties();
    /// camberAngle from the opposite wheel or the camber curve.
    void GetCamber();
    /// maxCompressPoint and springDirection from the current pose and angles.
    void GetSpringVectors();
    /// Fits the hard collider to the wheel's current size.
    void UpdateHardCollider();
    /// sin(sideAngle) and sin(casterAngle), worked out again only when the angle changes.
    float SideSine() const { return Sine(sideAngle, sideSine_); }
    float CasterSine() const { return Sine(casterAngle, casterSine_); }

    void Start() override;
    void FixedUpdate() override;
    void Update() override;

  private:
    /// An angle (degrees, compared bit for bit: -0 has a sine of its own) and its sine.
    struct CachedSine {
        uint32_t bits = 0xffffffffu;
        float sine = NAN;
    };
    static float Sine(float degrees, CachedSine& c) {
        const uint32_t bits = std::bit_cast<uint32_t>(degrees);
        if (bits != c.bits) c = {bits, std::sin(degrees * kDeg2Rad)};
        return c.sine;
    }
    void ApplySuspensionForce(Wheel& w);
    void CreateHardCollider();

    mutable CachedSine sideSine_, casterSine_;

    float lastRadiusFactor_ = 1; ///< hardColliderRadiusFactor the capsule was last fitted with
    float appliedSteer_ = kInf;  ///< degrees the wheel object was last turned to
};

} // namespace fr
