#pragma once
// A hover unit: casts down its own axis for the ground, floats the vehicle on a spring-like force
// with a stiffer buffer near the ground, and pushes it with drive, brake, steering and side grip.
// Its own frame is turned so that x runs along the vehicle's travel and z across it.
#include <cmath>
#include <limits>
#include <vector>

#include "physics/HoverContact.h"
#include "platform/core/Component.h"
#include "platform/core/Handle.h"
#include "platform/core/Math.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/PhysicsTypes.h"
#include "platform/physics/RigidBody.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshFilter.h"

namespace fr {

class VehicleParent;

class HoverWheel : public Component {
  public:
    Transform* tr = nullptr;  ///< own transform
    Handle<RigidBody> rb;     ///< the topmost rigid body above
    Handle<VehicleParent> vp; ///< the topmost hub above

    HoverContact contactPoint; ///< this step's contact
    bool getContact = true;    ///< contact detection on (the hub's wheel groups switch it)
    bool grounded = false;     ///< state: the cast hit ground

    float hoverDistance = 0;  ///< m, cast length and float height
    float bufferDistance = 0; ///< m, height below which the buffer acts; limited at start to hoverDistance
    Vec3 upDir;               ///< state: the unit's up axis, world

    bool doFloat = false;       ///< float and drive forces on (the hover engine writes it)
    float floatForce = 1;       ///< m/s^2 at full compression of the curve
    float bufferFloatForce = 2; ///< m/s^2 per m/s of closing speed (clamped to 1) in the buffer
    AnimationCurve floatForceCurve = AnimationCurve::Linear(0, 0, 1, 1); ///< float by closeness, 0..1
    float floatExponent = 1;  ///< exponent on the curve value (at least 1 is used)
    float floatDampening = 0; ///< damping of vertical motion
    float compression = 1; ///< state: contact distance / hoverDistance, 0..1; 1 at full height or in the air

    float targetSpeed = 0; ///< state: signed throttle, used clamped to -1..1 (written by the hover engine)
    float targetForce = 0; ///< state: m/s^2 of thrust (written by the hover engine)
    float flippedSideFactor = -1; ///< state: 1 when the unit's forward points against the vehicle's right

    float brakeForce = 1;  ///< brake strength, m/s^2 per m/s of travel (at least 5 m/s counted)
    float ebrakeForce = 2; ///< handbrake strength, same units

    float steerRate = 0;    ///< state: steering amount, written by HoverSteer
    float steerFactor = 0;  ///< m/s^2 of side push per unit of steering
    float sideFriction = 0; ///< sideways grip, m/s^2 per m/s of side slip

    Handle<GameObject> visualWheel; ///< the visible part, tilted for show
    float visualTiltRate = 10;      ///< 1/s, how fast the tilt follows
    float visualTiltAmount = 0.5f;  ///< depth of the tilt

    float detachForce = std::numeric_limits<float>::infinity(); ///< damage of one hit that knocks it off
    float mass = 0.05f;     ///< kg of the knocked-off unit, taken from the vehicle while off
    bool connected = true;  ///< the unit is attached
    bool canDetach = false; ///< state: detachForce is finite, so a loose copy exists

    Handle<GameObject> detachedWheel;      ///< state: the loose copy, inactive until knocked off
    Handle<MeshCollider> detachedCol;      ///< state: its convex collider
    Handle<RigidBody> detachedBody;        ///< state: its body
    Handle<MeshFilter> detachFilter;       ///< state: its mesh
    MeshPtr wheelMeshLoose;                ///< collision mesh of the loose copy; none = the visual mesh
    PhysicsMaterial detachedWheelMaterial; ///< material of the loose copy

    /// Knocks the unit off: the loose copy flies with the vehicle's motion, the visual part hides.
    void Detach();
    /// Puts the unit back: the loose copy hides, the visual part shows.
    void Reattach();

    /// Float acceleration along upDir for the current compression and vertical speed w (m/s).
    float FloatAccel(float verticalSpeed) const;
    /// Buffer acceleration along -upDir for the current contact and vertical speed w (m/s).
    float BufferAccel(float verticalSpeed) const;
    /// Drive, brake, steering and grip acceleration in the unit's own frame, before the compression fade.
    Vec3 LocalDriveAccel() const;

    void Start() override;
    void FixedUpdate() override;
    /// Visual tilt.
    void Update() override;
    void OnDestroy() override;

  private:
    /// The cast from the unit's position; true when it found ground, with the body's velocity there.
    bool GetContact(Vec3 pos, Vec3& pointVel);
    void ClearContact();
    /// Brake amount: the brake going forwards, the throttle when stopped or reversing.
    float BrakeAmount() const;

    std::vector<RaycastHit> hits_; ///< reused by the cast that must skip the vehicle's other bodies
    float massRemoved_ = 0;        ///< kg actually taken from the vehicle on Detach
};

} // namespace fr
