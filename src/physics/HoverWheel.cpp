/*
 * Holds a vehicle up on a cushion of force at each hover unit, and drives, brakes and steers it
 * through the same point. Each physics step FixedUpdate refreshes the ground contact, derives
 * compression from it, and then applies float, buffer and drive accelerations to the vehicle body.
 * Update only tilts the visible wheel, using the same contact velocity and inputs. Start builds an
 * inactive loose copy of the wheel in advance; Detach swaps it in and takes its mass off the
 * vehicle, and Reattach undoes both. The connected flag keeps that pair in step and switches off
 * the forces and the tilt.
 */
#include "physics/HoverWheel.h"

#include <algorithm>
#include <cmath>

#include "physics/GroundCast.h"
#include "platform/core/Engine.h"
#include "platform/core/Reflection.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/render/MeshCodec.h"
#include "platform/render/MeshRenderer.h"
#include "vehicle/F.h"
#include "vehicle/VehicleParent.h"
#include "world/GlobalControl.h"

namespace fr {

FR_COMPONENT(HoverWheel, t) {
    t.Field("tr", &HoverWheel::tr);
    t.Field("rb", &HoverWheel::rb);
    t.Field("vp", &HoverWheel::vp);
    t.Field("contactPoint", &HoverWheel::contactPoint);
    t.Field("getContact", &HoverWheel::getContact);
    t.Field("grounded", &HoverWheel::grounded);
    t.Field("hoverDistance", &HoverWheel::hoverDistance);
    t.Field("bufferDistance", &HoverWheel::bufferDistance);
    t.Field("upDir", &HoverWheel::upDir);
    t.Field("doFloat", &HoverWheel::doFloat);
    t.Field("floatForce", &HoverWheel::floatForce);
    t.Field("bufferFloatForce", &HoverWheel::bufferFloatForce);
    t.Field("floatForceCurve", &HoverWheel::floatForceCurve);
    t.Field("floatExponent", &HoverWheel::floatExponent);
    t.Field("floatDampening", &HoverWheel::floatDampening);
    t.Field("compression", &HoverWheel::compression);
    t.Field("targetSpeed", &HoverWheel::targetSpeed);
    t.Field("targetForce", &HoverWheel::targetForce);
    t.Field("flippedSideFactor", &HoverWheel::flippedSideFactor);
    t.Field("brakeForce", &HoverWheel::brakeForce);
    t.Field("ebrakeForce", &HoverWheel::ebrakeForce);
    t.Field("steerRate", &HoverWheel::steerRate);
    t.Field("steerFactor", &HoverWheel::steerFactor);
    t.Field("sideFriction", &HoverWheel::sideFriction);
    t.Field("visualWheel", &HoverWheel::visualWheel);
    t.Field("visualTiltRate", &HoverWheel::visualTiltRate);
    t.Field("visualTiltAmount", &HoverWheel::visualTiltAmount);
    t.Field("detachForce", &HoverWheel::detachForce);
    t.Field("mass", &HoverWheel::mass);
    t.Field("connected", &HoverWheel::connected);
    t.Field("canDetach", &HoverWheel::canDetach);
    t.Field("detachedWheel", &HoverWheel::detachedWheel);
    t.Field("detachedCol", &HoverWheel::detachedCol);
    t.Field("detachedBody", &HoverWheel::detachedBody);
    t.Field("detachFilter", &HoverWheel::detachFilter);
    t.Field("wheelMeshLoose", &HoverWheel::wheelMeshLoose);
    t.Field("detachedWheelMaterial", &HoverWheel::detachedWheelMaterial);
}

namespace {

/// Curve value raised to the exponent; a negative value keeps its sign under a fractional exponent
/// (pow would give NaN and poison the body's velocity). The usual exponent of 1 leaves the value as
/// pow does, without its cost.
float RaiseCurve(float v, float exponent) {
    if (exponent == 1) return v;
    // For example, -0.25 with exponent 1.5 gives -0.125. Whole exponents go to pow as usual, so
    // -0.5 squared becomes +0.25 and loses its sign.
    if (v < 0 && exponent != std::floor(exponent)) return -std::pow(-v, exponent);
    return std::pow(v, exponent);
}

MeshPtr VisualMesh(const Handle<GameObject>& visual) {
    const GameObject* v = visual.get();
    const MeshFilter* mf = v ? v->GetComponent<MeshFilter>() : nullptr;
    return mf ? mf->sharedMesh : nullptr;
}

} // namespace

void HoverWheel::Start() {
    tr = &transform();
    rb = gameObject().GetTopmostComponentInParent<RigidBody>();
    vp = gameObject().GetTopmostComponentInParent<VehicleParent>();
    // Opposite sign convention from the wheel suspensions.
    if (const VehicleParent* hub = vp.get())
        flippedSideFactor = Dot(tr->forward(), hub->transform().right()) < 0 ? 1.0f : -1.0f;
    // An infinite detachForce marks a unit that cannot come off; no loose wheel is built for it
    // and Detach returns at once.
    canDetach = std::isfinite(detachForce);
    // The buffer zone lies inside the hover range, since the cast reaches no further than
    // hoverDistance.
    bufferDistance = std::min(hoverDistance, bufferDistance);
    // Room for the hit list that CastForGround fills when its first cast meets the vehicle, so
    // that small lists need no allocation during a physics step.
    hits_.reserve(8);

    if (!canDetach || detachedWheel) return;
    const std::string& vehicleName = vp ? vp->gameObject().name : tr->root().gameObject().name;
    GameObject* loose = engine().CreateObject(vehicleName + "'s Detached Wheel");
    loose->SetActive(false); // components join the world only once it is knocked off
    const int layer = Physics::NameToLayer("Detachable Part");
    // A negative result means the project has no such layer; the object then keeps the layer it
    // was created with.
    if (layer >= 0) loose->layer = layer;
    detachedWheel = loose;

    MeshFilter* mf = loose->AddComponent<MeshFilter>();
    MeshRenderer* mr = loose->AddComponent<MeshRenderer>();
    detachFilter = mf;
    mf->sharedMesh = VisualMesh(visualWheel);
    if (const GameObject* v = visualWheel.get())
        if (const MeshRenderer* vr = v->GetComponent<MeshRenderer>())
            mr->SetSharedMaterial(vr->sharedMaterial);

    MeshCollider* mc = loose->AddComponent<MeshCollider>();
    mc->convex = true;
    // Without a visual mesh the collider stays empty for now; Detach sets its mesh again before
    // the wheel is shown.
    if (const Mesh* m = mf->sharedMesh.get()) mc->SetMesh(m->vertices(), m->triangles());
    detachedCol = mc;

    RigidBody* body = loose->AddComponent<RigidBody>();
    body->mass = mass > 0 ? mass : 0.05f; // a body needs a positive mass
    detachedBody = body;
}

void HoverWheel::FixedUpdate() {
    RigidBody* body = rb.get();
    if (!body || !vp) return;
    const float dt = engine().time.fixedDeltaTime;

    // Has to be set before GetContact, which casts along -upDir and uses upDir as the normal when
    // nothing is hit.
    upDir = tr->up();
    const Vec3 pos = tr->position();
    Vec3 pointVel;
    bool knownVel = false; // the cast's velocity at the unit, read before any force of this step
    if (getContact)
        knownVel = GetContact(pos, pointVel);
    else if (grounded)
        contactPoint.point += body->GetPointVelocity(pos) * dt;

    // A zero hover height would divide 0 by 0; such a unit simply never floats.
    compression = hoverDistance > 0 ? Clamp01(contactPoint.distance / hoverDistance) : 1.0f;

    // A detached unit still refreshes its contact above but no longer pushes the vehicle.
    if (!(grounded && doFloat && connected)) return;

    if (!knownVel) pointVel = body->GetPointVelocity(pos);
    // Speed along the ground normal: the normal-orientation object's forward axis.
    const GameObject* norm = vp->norm.get();
    // Without the orientation object, the speed is taken along the contact normal directly.
    const float wz =
        norm ? norm->transform().InverseTransformDirection(pointVel).z : Dot(pointVel, contactPoint.normal);

    body->AddForceAtPosition(upDir * FloatAccel(wz), pos, ForceMode::Acceleration);
    if (contactPoint.distance < bufferDistance)
        body->AddForceAtPosition(-upDir * BufferAccel(wz), pos, ForceMode::Acceleration);

    // Drive and grip fade out as the unit rises to its full height.
    const Vec3 drive = tr->TransformDirection(LocalDriveAccel()) * (1 - compression);
    body->AddForceAtPosition(drive, pos, ForceMode::Acceleration);
}

// The curve is read at 1 - compression, so its input grows as the unit sinks, and the exponent is
// held to at least 1. Damping lowers the push while rising and adds to it while falling: with
// floatForce 10, a curve value of 0.6, floatDampening 0.2 and a speed of -1 or faster downwards,
// the result is 10 * (0.6 + 0.2) = 8.
float HoverWheel::FloatAccel(float verticalSpeed) const {
    const float curve = RaiseCurve(floatForceCurve.Evaluate(1 - compression), std::max(1.0f, floatExponent));
    return floatForce * (curve - floatDampening * Clamp(verticalSpeed, -1.0f, 1.0f));
}

// The result is zero or negative for a positive force and curve value, because only falling speed
// passes the clamp; the caller applies it along -upDir, which makes it an upward push. With
// bufferFloatForce 20, a curve value of 0.5 and a speed of -0.5 it returns -5, so the unit is
// pushed up by 5. While rising it returns 0.
float HoverWheel::BufferAccel(float verticalSpeed) const {
    // Keeps the division below from running with a zero, negative or NaN buffer distance.
    if (!(bufferDistance > 0)) return 0;
    return bufferFloatForce * floatForceCurve.Evaluate(contactPoint.distance / bufferDistance) *
           Clamp(verticalSpeed, -1.0f, 0.0f);
}

float HoverWheel::BrakeAmount() const {
    const VehicleParent* hub = vp.get();
    if (!hub) return 0;
    // On a stopped or reversing hover vehicle the accelerator brakes.
    return hub->localVelocity.z > 0 ? hub->brakeInput : Clamp01(hub->accelInput);
}

Vec3 HoverWheel::LocalDriveAccel() const {
    const VehicleParent* hub = vp.get();
    const float ebrake = hub ? hub->ebrakeInput : 0.0f;
    const float f = flippedSideFactor;
    const Vec3 r = contactPoint.relativeVelocity;
    // The two brakes add up, so brake and handbrake together pull harder than either alone.
    const float braking = BrakeAmount() * brakeForce + ebrake * ebrakeForce;
    // The side factor turns the drive round for units facing the other way, but in the brake term
    // it appears twice and cancels, so braking opposes r.x on both sides. With braking 2, an r.x
    // of 3 gives -10, because speeds under 5 count as 5, and an r.x of 8 gives -16.
    const float x = f * (Clamp(targetSpeed, -1.0f, 1.0f) * targetForce -
                         braking * std::max(5.0f, std::fabs(r.x)) * Sign(r.x) * f);
    // The unit's z axis runs across the vehicle, so this is the sideways part: the steering push,
    // less a grip term that grows with sideways slip.
    const float z = -(f * steerRate * steerFactor) - r.z * sideFriction;
    return {x, 0, z};
}

// Casts from the unit down to hoverDistance and fills contactPoint. Returns true only on a hit,
// and only then is pointVel written, so that FixedUpdate can reuse it. FixedUpdate has already
// checked rb and vp, which are used here without another test.
bool HoverWheel::GetContact(Vec3 pos, Vec3& pointVel) {
    RigidBody* body = rb.get();
    PhysicsWorld* world = engine().FindSystem<PhysicsWorld>();
    if (!world || !(hoverDistance > 0)) {
        ClearContact();
        return false;
    }
    RaycastHit hit;
    const bool found = CastForGround(*world, pos, -upDir, hoverDistance, GlobalControl::wheelCastMaskStatic,
                                     body, &vp->transform(), hits_, hit);
    if (!found) {
        ClearContact();
        return false;
    }
    pointVel = body->GetPointVelocity(pos);
    grounded = true;
    contactPoint.distance = hit.distance;
    // Moved ahead by one step: at 20 m/s and a step of 0.02 s the point lies 0.4 m further on.
    contactPoint.point = hit.point + pointVel * engine().time.fixedDeltaTime;
    contactPoint.grounded = true;
    contactPoint.normal = hit.normal;
    contactPoint.relativeVelocity = tr->InverseTransformDirection(pointVel);
    contactPoint.col = hit.collider;
    return true;
}

void HoverWheel::ClearContact() {
    grounded = false;
    // The full distance makes compression come out as 1, the value of a unit at its highest.
    contactPoint.distance = hoverDistance;
    contactPoint.point = Vec3::zero();
    contactPoint.grounded = false;
    contactPoint.normal = upDir;
    contactPoint.relativeVelocity = Vec3::zero();
    contactPoint.col.reset();
}

void HoverWheel::Update() {
    GameObject* visual = visualWheel.get();
    const VehicleParent* hub = vp.get();
    if (!visual || !connected || !hub) return;
    const float f = flippedSideFactor;
    const Vec3 r = contactPoint.relativeVelocity;
    const float b = BrakeAmount();
    // The tilt follows the formulas of LocalDriveAccel, but slip is scaled by 0.1 and clamped, so
    // it counts in full from 10 m/s on, and each result is held to -1..1.
    const float s =
        Clamp(-(steerRate * steerFactor * f) - Clamp(r.z * 0.1f, -1.0f, 1.0f) * sideFriction, -1.0f, 1.0f);
    const float d =
        Clamp(f * (Clamp(targetSpeed, -1.0f, 1.0f) * targetForce -
                   (b * brakeForce + hub->ebrakeInput * ebrakeForce) * Clamp(r.x * 0.1f, -1.0f, 1.0f) * f),
              -1.0f, 1.0f);
    // At rest this points straight down. With d = 1, s = 0 and a tilt amount of 0.5 it is (-0.5,
    // -0.5, 0) before normalizing, a lean of 45 degrees.
    const Vec3 look = Vec3(-d * visualTiltAmount, std::fabs(F::MaxAbs({s, d})) * visualTiltAmount - 1,
                           -s * visualTiltAmount)
                          .normalized();
    Transform& vt = visual->transform();
    // Forward serves as the up hint because the look direction is close to vertical, and a
    // vertical hint would be nearly parallel to it.
    vt.SetLocalRotation(Lerp(vt.localRotation(), LookRotation(look, Vec3::forward()),
                             visualTiltRate * engine().time.deltaTime));
}

void HoverWheel::Detach() {
    if (!connected || !canDetach) return;
    connected = false;
    GameObject* visual = visualWheel.get();
    // The loose wheel appears where the visible one is, tilt included, or at the unit itself when
    // there is no visual.
    const Transform& from = visual ? visual->transform() : *tr;
    RigidBody* body = rb.get();

    if (GameObject* loose = detachedWheel.get()) {
        loose->transform().SetPositionAndRotation(from.position(), from.rotation());
        loose->transform().SetLocalScale(from.lossyScale());
        if (MeshCollider* mc = detachedCol.get()) {
            mc->material = detachedWheelMaterial;
            // The collision shape is the dedicated loose mesh if one is set, otherwise the visible
            // wheel's mesh.
            const MeshPtr m = wheelMeshLoose ? wheelMeshLoose : VisualMesh(visualWheel);
            if (m) mc->SetMesh(m->vertices(), m->triangles());
        }
        // The body joins the world with this call, so its velocities are set afterwards.
        loose->SetActive(true);
        if (RigidBody* lb = detachedBody.get(); lb && body) {
            // Taking the vehicle's velocity at the wheel's position includes the part due to its
            // spin, so the wheel flies off along its own path.
            lb->SetVelocity(body->GetPointVelocity(from.position()));
            lb->SetAngularVelocity(body->angularVelocity());
        }
    }
    if (body) {
        // Never take the body to zero mass; what was taken is given back exactly on Reattach.
        massRemoved_ = std::clamp(mass, 0.0f, std::max(0.0f, body->mass - 0.001f));
        // A mass of 5 on a body of 1 takes only 0.999 and leaves 0.001.
        body->mass -= massRemoved_;
    }
    if (visual) visual->SetActive(false);
}

void HoverWheel::Reattach() {
    if (connected) return;
    connected = true;
    // The loose wheel is hidden rather than destroyed, so the next Detach can place it and use it
    // again.
    if (GameObject* loose = detachedWheel.get()) loose->SetActive(false);
    if (RigidBody* body = rb.get()) body->mass += massRemoved_;
    // Cleared once returned, so the same mass cannot be added twice.
    massRemoved_ = 0;
    if (GameObject* visual = visualWheel.get()) visual->SetActive(true);
}

void HoverWheel::OnDestroy() {
    // Start creates the loose wheel as an object of its own and never parents it to the unit, so
    // it has to be removed explicitly.
    if (GameObject* loose = detachedWheel.get()) engine().Destroy(loose);
}

} // namespace fr
