/*
 * Carries the vehicle body on one wheel and links that wheel to steering and drive. Each physics
 * step refreshes the axes, camber and cast direction, turns the wheel's contact distance into
 * compression, pushes the body with spring and damper, refits the hard collider if needed and
 * passes drive between the two drive records. The wheel's contact is read as it stands when the
 * step runs. Update then turns the smoothed steerAngle into degrees and rotates the wheel object,
 * whose frame carries the steering.
 */
#include "physics/Suspension.h"

#include <cmath>

#include "physics/SuspensionPart.h"
#include "physics/SuspensionPropertyToggle.h"
#include "physics/Wheel.h"
#include "platform/core/Reflection.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "vehicle/DriveForce.h"
#include "vehicle/VehicleParent.h"
#include "world/GlobalControl.h"
#include "world/TimeMaster.h"

namespace fr {

FR_COMPONENT(Suspension, t) {
    t.Field("rb", &Suspension::rb);
    t.Field("vp", &Suspension::vp);
    t.Field("targetDrive", &Suspension::targetDrive);
    t.Field("properties", &Suspension::properties);
    t.Field("wheel", &Suspension::wheel);
    t.Field("generateHardCollider", &Suspension::generateHardCollider);
    t.Field("hardColliderRadiusFactor", &Suspension::hardColliderRadiusFactor);
    t.Field("brakeForce", &Suspension::brakeForce);
    t.Field("ebrakeForce", &Suspension::ebrakeForce);
    t.Field("steerRangeMin", &Suspension::steerRangeMin);
    t.Field("steerRangeMax", &Suspension::steerRangeMax);
    t.Field("steerFactor", &Suspension::steerFactor);
    t.Field("ackermannFactor", &Suspension::ackermannFactor);
    t.Field("camberCurve", &Suspension::camberCurve);
    t.Field("solidAxleCamber", &Suspension::solidAxleCamber);
    t.Field("oppositeWheel", &Suspension::oppositeWheel);
    t.Field("sideAngle", &Suspension::sideAngle);
    t.Field("casterAngle", &Suspension::casterAngle);
    t.Field("toeAngle", &Suspension::toeAngle);
    t.Field("pivotOffset", &Suspension::pivotOffset);
    t.Field("movingParts", &Suspension::movingParts);
    t.Field("suspensionDistance", &Suspension::suspensionDistance);
    t.Field("springForce", &Suspension::springForce);
    t.Field("springForceCurve", &Suspension::springForceCurve);
    t.Field("springExponent", &Suspension::springExponent);
    t.Field("springDampening", &Suspension::springDampening);
    t.Field("extendSpeed", &Suspension::extendSpeed);
    t.Field("applyHardContactForce", &Suspension::applyHardContactForce);
    t.Field("hardContactForce", &Suspension::hardContactForce);
    t.Field("hardContactSensitivity", &Suspension::hardContactSensitivity);
    t.Field("applyForceAtGroundContact", &Suspension::applyForceAtGroundContact);
    t.Field("leaningForce", &Suspension::leaningForce);
    t.Field("steerEnabled", &Suspension::steerEnabled);
    t.Field("steerInverted", &Suspension::steerInverted);
    t.Field("driveEnabled", &Suspension::driveEnabled);
    t.Field("driveInverted", &Suspension::driveInverted);
    t.Field("ebrakeEnabled", &Suspension::ebrakeEnabled);
    t.Field("skidSteerBrake", &Suspension::skidSteerBrake);
    t.Field("damagePivot", &Suspension::damagePivot);
    t.Field("detachedCompression", &Suspension::detachedCompression);
    t.Field("jamForce", &Suspension::jamForce);
    // state, for watches and copies
    t.Field("flippedSide", &Suspension::flippedSide);
    t.Field("flippedSideFactor", &Suspension::flippedSideFactor);
    t.Field("initialRotation", &Suspension::initialRotation);
    t.Field("steerAngle", &Suspension::steerAngle);
    t.Field("steerDegrees", &Suspension::steerDegrees);
    t.Field("camberAngle", &Suspension::camberAngle);
    t.Field("compression", &Suspension::compression);
    t.Field("targetCompression", &Suspension::targetCompression);
    t.Field("penetration", &Suspension::penetration);
    t.Field("maxCompressPoint", &Suspension::maxCompressPoint);
    t.Field("springDirection", &Suspension::springDirection);
    t.Field("upDir", &Suspension::upDir);
    t.Field("forwardDir", &Suspension::forwardDir);
    t.Field("jammed", &Suspension::jammed);
}

namespace {

/// Current rolling radius of a wheel, also before the wheel itself has started.
float CurrentRadius(const Wheel& w) {
    // Pressure blends between rim and tire: a 0.2 m rim and 0.3 m tire at pressure 0.5 give 0.25
    // m. A popped tire counts as the bare rim whatever its pressure.
    return w.popped ? w.rimRadius : Lerp(w.rimRadius, w.tireRadius, w.tirePressure);
}

/// The turn Euler(0, degrees, 0) gives, to the bit: its zero pitch and roll turns are made once.
Quat SteerTurn(float degrees) {
    static const Quat noPitch = AngleAxis(0, Vec3::right()), noRoll = AngleAxis(0, Vec3::forward());
    return AngleAxis(degrees, Vec3::up()) * noPitch * noRoll;
}

/// pow that keeps the sign of a negative base (a curve dipping below 0 must not give NaN).
float SignedPow(float base, float e) {
    if (e == 1) return base;
    // The size is raised and the sign put back, so -0.5 with exponent 2 gives -0.25 and a curve
    // below 0 still pulls instead of pushing.
    return base >= 0 ? std::pow(base, e) : -std::pow(-base, e);
}

} // namespace

void Suspension::Start() {
    tr = &transform();
    rb = gameObject().GetTopmostComponentInParent<RigidBody>();
    vp = gameObject().GetTopmostComponentInParent<VehicleParent>();
    targetDrive = GetComponent<DriveForce>();
    // A wheel assigned beforehand is kept; the search among the children is only a fallback.
    if (!wheel) wheel = GetComponentInChildren<Wheel>(true);

    // The side is judged against the hub, else the body, else the root of the hierarchy, so a
    // suspension without a vehicle still gets a side.
    const Transform* vehicle = vp ? &vp->transform() : (rb ? &rb->transform() : &tr->root());
    flippedSide = Sign(Dot(tr->forward(), vehicle->right())) < 0;
    flippedSideFactor = flippedSide ? -1.0f : 1.0f;
    initialRotation = tr->localRotation();

    // Camber has to be known before the hard collider is made, because the capsule is tilted by it
    // once at creation.
    GetCamber();
    if (generateHardCollider) CreateHardCollider();
    // Keeps the range from running backwards, which would swap left and right in Update.
    steerRangeMax = std::max(steerRangeMin, steerRangeMax);

    properties = GetComponent<SuspensionPropertyToggle>();
    if (properties) ApplyProperties();
}

void Suspension::ApplyProperties() {
    const SuspensionPropertyToggle* p = properties.get();
    if (!p) return;
    // Entries are applied in list order, so the last one wins if a switch appears twice. Switches
    // that are not listed keep their present value.
    for (const SuspensionToggledProperty& prop : p->properties) {
        switch (prop.property) {
        case Properties::steerEnable:
            steerEnabled = prop.toggled;
            break;
        case Properties::steerInvert:
            steerInverted = prop.toggled;
            break;
        case Properties::driveEnable:
            driveEnabled = prop.toggled;
            break;
        case Properties::driveInvert:
            driveInverted = prop.toggled;
            break;
        case Properties::ebrakeEnable:
            ebrakeEnabled = prop.toggled;
            break;
        case Properties::skidSteerBrake:
            skidSteerBrake = prop.toggled;
            break;
        }
    }
}

void Suspension::CreateHardCollider() {
    const Wheel* w = wheel.get();
    GameObject* obj = engine().CreateObject("Compress Collider", tr);
    // The settings component may start after us: the layer is looked up by name then.
    const int layer = GlobalControl::ignoreWheelCastLayer >= 0 ? GlobalControl::ignoreWheelCastLayer
                                                               : Physics::NameToLayer("Ignore Wheel Cast");
    // If neither lookup gives a layer, the object stays on the one it was created with.
    if (layer >= 0) obj->layer = layer;
    obj->transform().SetLocalPosition(Vec3::zero());
    // The caster tilt is mirrored on flipped suspensions, whose local axes face the other way.
    // UpdateHardCollider changes the capsule's shape but not this tilt.
    obj->transform().SetLocalEulerAngles({camberAngle, 0, -casterAngle * flippedSideFactor});
    CapsuleCollider* cap = obj->AddComponent<CapsuleCollider>();
    cap->material = GlobalControl::frictionlessMatStatic;
    cap->direction = 1;
    // Without a wheel the capsule keeps its default size until UpdateHardCollider finds one.
    if (w) {
        cap->radius = w->rimWidth * hardColliderRadiusFactor;
        cap->height = 2 * CurrentRadius(*w);
    }
    compressCol = cap;
    lastRadiusFactor_ = hardColliderRadiusFactor;
}

void Suspension::UpdateHardCollider() {
    CapsuleCollider* cap = compressCol.get();
    const Wheel* w = wheel.get();
    if (!cap || !w) return;
    const float radius = CurrentRadius(*w);
    // The capsule's long axis follows the wheel's larger dimension. At factor 1, a radius of 0.35
    // m with rimWidth 0.2 m gives an upright capsule 0.7 m high with radius 0.2 m. A radius of 0.1
    // m lays it along the axle instead, 0.4 m long with radius 0.1 m.
    if (radius >= w->rimWidth) {
        cap->direction = 1;
        cap->radius = w->rimWidth * hardColliderRadiusFactor;
        cap->height = 2 * radius;
    } else {
        cap->direction = 2;
        cap->radius = radius * hardColliderRadiusFactor;
        cap->height = 2 * w->rimWidth;
    }
    // Remembering the fitted factor lets FixedUpdate skip the refit until the setting changes
    // again.
    lastRadiusFactor_ = hardColliderRadiusFactor;
}

void Suspension::GetCamber() {
    const Wheel* w = wheel.get();
    const Suspension* opp = solidAxleCamber ? oppositeWheel.get() : nullptr;
    const Wheel* ow = opp ? opp->wheel.get() : nullptr;
    if (solidAxleCamber && opp && w && w->connected && ow && w->rim && ow->rim) {
        Vec3 v = (ow->rim->transform().position() - w->rim->transform().position()).normalized();
        v = transform().InverseTransformDirection(v);
        // The direction to the other rim is taken in local space, where z is the axle. A rim level
        // with this one on the -z side gives atan2(-1, 0) = -90 degrees, so camber 0; one raised
        // by a tenth of the spacing gives about 5.7 degrees.
        camberAngle = std::atan2(v.z, v.y) * kRad2Deg + 90;
    } else {
        // Also the fallback for a solid axle when either rim is missing or this wheel is off. A
        // detached wheel has no travel to read, so the curve is read at targetCompression.
        camberAngle = camberCurve.Evaluate(w && w->connected ? w->travelDist : targetCompression);
    }
}

void Suspension::GetSpringVectors() {
    maxCompressPoint = tr->position();
    const float c = CasterSine();
    const float s = SideSine();
    const float f = flippedSideFactor;
    // With both angles 0 this is (0, -1, 0), straight down. The larger sine takes away from the
    // downward part, so a 90 degree side angle leaves travel purely along the axle. The vector is
    // not of unit length in between, hence the normalizing.
    const Vec3 local{-c * f, std::max(std::fabs(c * f), std::fabs(s)) - 1, -s};
    springDirection = tr->TransformDirection(local).normalized();
}

void Suspension::FixedUpdate() {
    if (!tr) return;
    const Quat rot = tr->rotation();
    upDir = rot * Vec3::up();
    forwardDir = rot * Vec3::forward();
    targetCompression = 1;

    GetCamber();
    GetSpringVectors();

    Wheel* w = wheel.get();
    const bool connected = w && w->connected;
    if (!connected) {
        // With no wheel to measure, a fixed extension stands in for the contact.
        compression = detachedCompression;
        penetration = 0;
    } else {
        const float dist = w->contactPoint.distance;
        // A contact 0.05 m away on 0.2 m of travel gives 0.25. A negative distance clamps to 0 and
        // survives only as penetration. Zero travel counts as fully compressed and avoids dividing
        // by zero.
        compression =
            std::min(targetCompression, suspensionDistance > 0 ? Clamp01(dist / suspensionDistance) : 0.0f);
        penetration = std::min(0.0f, dist);
    }

    if (targetCompression > 0 && w) ApplySuspensionForce(*w);

    // Refits only when the factor, the wheel's size or its popped state has changed. Switching
    // generateHardCollider on after Start makes no capsule, since only Start creates one.
    if (generateHardCollider && w &&
        (hardColliderRadiusFactor != lastRadiusFactor_ || w->updatedSize || w->updatedPopped))
        UpdateHardCollider();

    DriveForce* own = targetDrive.get();
    if (!connected) {
        // With no wheel attached, the record's own rpm is fed back, so no stale wheel speed
        // remains in it.
        if (own) own->feedbackRPM = own->rpm;
    } else if (DriveForce* wd = w->targetDrive.get()) {
        if (own) {
            // Feedback goes up from the wheel and drive goes down to it. Both fields are written
            // before SetDrive, so the record handed over already holds this step's values.
            own->active = driveEnabled;
            own->feedbackRPM = wd->feedbackRPM;
            wd->SetDrive(*own);
        }
    }
}

void Suspension::ApplySuspensionForce(Wheel& w) {
    RigidBody* body = rb.get();
    if (!w.grounded || !w.connected || !body) return;

    // The ground normal is the normal-orientation object's forward axis; without one, the contact's.
    const VehicleParent* hub = vp.get();
    const GameObject* n = hub ? hub->norm.get() : nullptr;
    const Vec3 groundNormal = n ? n->transform().forward() : w.contactPoint.normal;
    // Speed along the normal: negative while the body moves towards the ground, positive while it
    // moves away.
    const float closing = Dot(body->GetPointVelocity(tr->position()), groundNormal);
    const Vec3 point = applyForceAtGroundContact ? w.contactPoint.point : w.transform().position();
    const Collider* groundCol = w.contactPoint.col.get();
    RigidBody* groundBody = groundCol ? groundCol->attachedRigidbody() : nullptr;
    // Contact with the vehicle's own body must not get a reaction, which would work against the
    // spring.
    if (groundBody == body) groundBody = nullptr;

    if (suspensionDistance > 0 && targetCompression > 0) {
        Vec3 d = groundNormal;
        if (leaningForce && hub) {
            // The fifth power makes the lean grow quickly: with the normal along the hub's up axis
            // the force follows the normal, but at a dot product of 0.8 the blend is only 0.33, so
            // it lies mostly along upDir.
            const float u = Dot(groundNormal, hub->upDir);
            d = Lerp(upDir, groundNormal, std::fabs(u * u * u * u * u));
        }
        const float spring =
            SignedPow(springForceCurve.Evaluate(1 - compression), std::max(1.0f, springExponent));
        // At compression 0.25 with the default curve and exponent 1 the spring term is 0.75.
        // Closing at -0.5 m/s with dampening 0.2 adds 0.1, so the push is 0.85 of springForce.
        // While rising the damper subtracts, and the sum may turn negative and pull the body down.
        const Vec3 force = d * springForce *
                           (spring - (1 - targetCompression) - springDampening * Clamp(closing, -1.0f, 1.0f));
        body->AddForceAtPosition(force, point, ForceMode::Acceleration);
        if (groundBody) groundBody->AddForceAtPosition(-force, w.contactPoint.point, ForceMode::Acceleration);
    }

    // An exact comparison works because the clamp in FixedUpdate yields exactly 0 at or past full
    // compression. The push stands in for the capsule, so it is skipped when a hard collider is
    // requested.
    if (compression == 0 && !generateHardCollider && applyHardContactForce) {
        const float ftf = TimeMaster::fixedTimeFactor;
        // Both parts are at most 0, so negating h pushes out of the ground. With a step factor of
        // 1, sensitivity 2, closing at -3 m/s and penetration -0.02, h is -2.02 and a
        // hardContactForce of 50 gives 101 m/s^2.
        const float h = Clamp(closing, -hardContactSensitivity * ftf, 0.0f) + penetration;
        body->AddForceAtPosition(-(groundNormal * h) * hardContactForce * Clamp01(ftf), point,
                                 ForceMode::Acceleration);
    }
}

void Suspension::Update() {
    GetCamber();
    // Maps -1..1 onto the range: with -30 to 30 degrees, 0.5 gives 15. A steerAngle of 0 is the
    // middle of the range, so uneven limits shift the straight-ahead angle.
    steerDegrees = Lerp(steerRangeMin, steerRangeMax, (steerAngle + 1) * 0.5f);
    // The wheel's frame carries the steering: its friction acts along its own axes.
    if (Wheel* w = wheel.get(); w && steerDegrees != appliedSteer_) {
        w->transform().SetLocalRotation(SteerTurn(steerDegrees));
        appliedSteer_ = steerDegrees;
    }
}

} // namespace fr
