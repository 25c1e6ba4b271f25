#pragma once
// A wheel: casts from its suspension to the ground, rolls at the ground speed, is spun up and down by
// drive and brakes, and pushes the vehicle through a pair of slip curves. Its own frame has x along
// the rolling direction and z along the axle (the suspension's forward axis). The wheel object itself
// stays put; the first child (the rim, with the tyre as its first child) carries the visible wheel.
#include <array>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "physics/WheelContact.h"
#include "platform/audio/Audio.h"
#include "platform/core/Component.h"
#include "platform/core/FieldTypes.h"
#include "platform/core/Handle.h"
#include "platform/core/Math.h"
#include "platform/physics/Collider.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/PhysicsTypes.h"
#include "platform/physics/RigidBody.h"
#include "platform/render/Mesh.h"

namespace fr {

class VehicleParent;
class Suspension;
class DriveForce;
class GroundSurfaceInstance;
class TerrainSurface;

/// How each slip direction eats into the other's grip.
enum class SlipDependenceMode {
    dependent = 0,  ///< both slips reduce each other
    forward = 1,    ///< the forward slip is reduced by the sideways one
    sideways = 2,   ///< the sideways slip is reduced by the forward one
    independent = 3 ///< neither
};

template <>
struct EnumNames<SlipDependenceMode> {
    static constexpr std::array<std::pair<SlipDependenceMode, const char*>, 4> names{{
        {SlipDependenceMode::dependent, "dependent"},
        {SlipDependenceMode::forward, "forward"},
        {SlipDependenceMode::sideways, "sideways"},
        {SlipDependenceMode::independent, "independent"},
    }};
};

class Wheel : public Component {
  public:
    static constexpr float kInf = std::numeric_limits<float>::infinity();

    // ---- found at start
    Transform* tr = nullptr;             ///< own transform
    Handle<RigidBody> rb;                ///< the topmost rigid body above
    Handle<VehicleParent> vp;            ///< the topmost hub above
    Handle<Suspension> suspensionParent; ///< the suspension on the parent object
    Handle<GameObject> rim;              ///< first child: the visible rim, placed every step
    Handle<GameObject> tire;             ///< the rim's first child: the visible tyre
    Handle<DriveForce> targetDrive;      ///< drive record on this object, written by the suspension

    // ---- settings
    bool generateHardCollider = true; ///< keep a sphere collider at the rim
    float feedbackRpmBias = 0; ///< 0..1 share of the ground-rolling speed fed back instead of currentRPM
    AnimationCurve rpmBiasCurve = AnimationCurve::Linear(0, 0, 1, 1); ///< torque response by rpm ratio
    float rpmBiasCurveLimit = kInf;   ///< rpm at which the response curve is fully used
    float axleFriction = 0;           ///< drag of a free-rolling axle
    float frictionSmoothness = 0.5f;  ///< 0 applies new friction at once, 1 never
    float forwardFriction = 1;        ///< tyre grip along the rolling direction
    float sidewaysFriction = 1;       ///< tyre grip along the axle
    float forwardRimFriction = 0.5f;  ///< bare-rim grip along the rolling direction
    float sidewaysRimFriction = 0.5f; ///< bare-rim grip along the axle
    float forwardCurveStretch = 1;    ///< divides the forward slip before the curve
    float sidewaysCurveStretch = 1;   ///< divides the sideways slip before the curve
    AnimationCurve forwardFrictionCurve = AnimationCurve::Linear(0, 0, 1, 1);  ///< grip by |forward slip|
    AnimationCurve sidewaysFrictionCurve = AnimationCurve::Linear(0, 0, 1, 1); ///< grip by |sideways slip|
    SlipDependenceMode slipDependence = SlipDependenceMode::sideways; ///< how the slips limit each other
    float forwardSlipDependence = 2;  ///< forward grip limit = clamp01(this - clamp01(|sideways slip|))
    float sidewaysSlipDependence = 2; ///< sideways grip limit = clamp01(this - clamp01(|forward slip|))
    AnimationCurve normalFrictionCurve = AnimationCurve::Linear(0, 1, 1, 1); ///< grip by normal . world up
    float tireRadius = 0;                   ///< m; 0 measures the tyre mesh at start
    float rimRadius = 0;                    ///< m; 0 measures the rim mesh at start
    float tireWidth = 0;                    ///< m; 0 measures the tyre mesh at start
    float rimWidth = 0;                     ///< m; 0 measures the rim mesh at start
    float tirePressure = 1;                 ///< 0..1, 1 fully inflated
    bool popped = false;                    ///< the tyre is gone and the wheel runs on its rim
    bool canPop = false;                    ///< the tyre can be punctured ("Pop Tire" ground)
    bool getContact = true;                 ///< contact detection on (the hub's wheel groups switch it)
    bool applyForceAtGroundContact = false; ///< apply friction at the contact point, else at the wheel
    Handle<AudioSource> impactSnd;          ///< landing and puncture sounds play here
    std::vector<std::shared_ptr<AudioClip>> tireHitClips; ///< landing on a tyre, one picked at random
    std::shared_ptr<AudioClip> rimHitClip;                ///< landing on a bare rim
    std::shared_ptr<AudioClip> tireAirClip;               ///< air hissing out (Deflate)
    std::shared_ptr<AudioClip> tirePopClip;               ///< the tyre coming off
    float detachForce = kInf; ///< damage of one hit that tears the wheel off; finite enables it
    float mass = 0.05f;       ///< kg of the torn-off wheel, taken from the vehicle while off
    MeshPtr rimMeshLoose;     ///< collision mesh of the torn-off wheel on its rim; none = the rim mesh
    MeshPtr tireMeshLoose;    ///< collision mesh of the torn-off wheel with its tyre; none = the tyre mesh
    PhysicsMaterial detachedTireMaterial{0.6f, 0.6f, 0.2f}; ///< torn-off wheel rolling on its tyre
    PhysicsMaterial detachedRimMaterial{0.3f, 0.3f, 0.1f};  ///< torn-off wheel on its bare rim

    // ---- state
    Vec3 localVel;                 ///< m/s, rigid-body velocity at forceApplicationPoint, world
    Vec3 frictionForce;            ///< m/s^2, smoothed friction acceleration, world
    float forwardSlip = 0;         ///< (rawRPM - currentRPM) x 0.01 / forwardCurveStretch
    float sidewaysSlip = 0;        ///< sideways contact speed x 0.1 / sidewaysCurveStretch
    float actualRadius = 0;        ///< m, current rolling radius
    float airLeakTime = -1;        ///< -1 no leak; >= 0 leak in progress, hundredths of a second of rolling
    float currentRPM = 0;          ///< the wheel's own rolling speed, rpm
    float rawRPM = 0;              ///< rolling speed that matches the ground, rpm
    WheelContact contactPoint;     ///< this step's contact
    bool grounded = false;         ///< the wheel touches the ground
    float airTime = 0;             ///< s since the last ground contact
    float travelDist = 1;          ///< displayed suspension extension, 1 fully extended
    Vec3 upDir;                    ///< the wheel's up axis, world
    float circumference = 0;       ///< m, 2 pi actualRadius
    Vec3 contactVelocity;          ///< m/s, velocity of the ground at the contact (moving platforms)
    float actualEbrake = 0;        ///< handbrake strength in force this step
    float actualTargetRPM = 0;     ///< drive rpm in force this step (negated for inverted drive)
    float actualTorque = 0;        ///< drive torque in force this step (burnout blended)
    Vec3 forceApplicationPoint;    ///< world point where friction is applied
    float damage = 0;              ///< collision damage taken; only the rim wobble uses it (0..10)
    bool connected = true;         ///< the wheel is attached
    bool canDetach = false;        ///< detachForce is finite, so a torn-off copy exists
    bool updatedSize = false;      ///< a dimension or the pressure changed this step (the suspension resizes)
    bool updatedPopped = false;    ///< popped changed this step
    float initialTirePressure = 1; ///< pressure at start, restored by FixTire
    Handle<SphereCollider> sphereCol; ///< the rim's hard collider, when generateHardCollider
    Handle<GameObject> detachedWheel; ///< the torn-off copy, hidden until Detach
    Handle<GameObject> detachedTire;  ///< its tyre part
    Handle<MeshCollider> detachedCol; ///< its convex collider
    Handle<RigidBody> detachedBody;   ///< its body

    /// Starts a leak and plays the hiss at pitch 1.
    void Deflate();
    /// Tyre back on at the pressure it had at start, leak stopped.
    void FixTire();
    /// Tears the wheel off (vehicle damage): only when connected and detaching is enabled.
    void Detach();
    /// Puts a torn-off wheel back (vehicle repair).
    void Reattach();

    /// Rolling speed (rpm) matching a sideways-frame contact speed x (m/s) on this wheel.
    float GroundRpm(float relVelX) const;
    /// One drive update of currentRPM (and the fed-back rpm) from rawRPM, the drive and the brakes.
    void Drive();
    /// Slips from the contact and the two rolling speeds.
    void GetSlip();
    /// The friction acceleration (world, before smoothing) for this step's slips and contact.
    Vec3 FrictionAccel() const;

    void Start() override;
    void FixedUpdate() override;
    /// Rim spin, steering and wobble for display.
    void Update() override;
    void OnDestroy() override;

  private:
    /// What a step reads through the handles, looked up once at its start.
    struct Links {
        Suspension* s = nullptr;
        const VehicleParent* hub = nullptr;
        RigidBody* body = nullptr;
        DriveForce* drive = nullptr;
    };
    struct Hub; ///< the hub's values a step reads
    void GetWheelContact(const Links& k);
    void ClearContact(const Suspension* s);
    void Drive(const Links& k, const Hub& h);
    Vec3 FrictionAccel(const Links& links, const Hub& h) const;
    void ApplyFriction(const Links& k, const Hub& h);
    void PositionRim(const Suspension& s);
    float GroundRpm(float relVelX, float flip) const;
    void MeasureDimensions();
    void BuildDetachedWheel();

    float prevRimWidth_ = -1, prevRimRadius_ = -1, prevTireWidth_ = -1, prevTireRadius_ = -1;
    float prevPressure_ = -1;
    bool prevPopped_ = false;
    float spinAngle_ = 0;             ///< degrees, visual rim spin
    Vec2 tiltSet_{NAN, NAN};          ///< camber and toe (degrees) of `tilt_`
    Quat tilt_;                       ///< the rim's camber and toe turn, kept while they hold
    Quat rimSet_{NAN, NAN, NAN, NAN}; ///< the rim rotation last set
    float massRemoved_ = 0;           ///< kg actually taken from the vehicle on Detach
    std::vector<RaycastHit> hits_;    ///< reused when a plain cast meets a part of the vehicle off its body
    Handle<Collider> lastSurfaceCol_; ///< ground the surface lookups below belong to
    Handle<GroundSurfaceInstance> surfaceInstance_; ///< its surface instance, if any
    Handle<TerrainSurface> surfaceTerrain_;         ///< else its terrain surface, if any
    bool popTire_ = false;                          ///< it is tagged "Pop Tire"
};

} // namespace fr
