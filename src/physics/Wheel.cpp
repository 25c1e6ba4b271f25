/*
 * Simulates one wheel of a vehicle. Each physics step reads the drive, suspension and hub inputs,
 * casts for the ground, derives a ground rpm and a driven rpm, and turns the gap between them into
 * slip and then into a friction acceleration on the body. The contact must be found before the
 * rpm, the rpm before the slip, and the slip before the friction. Frame updates only turn the
 * visible rim. Punctures run through the same step, while detaching swaps the rim for a loose copy
 * built at start and reattaching undoes it.
 */
#include "physics/Wheel.h"

#include <cmath>

#include "physics/GroundCast.h"
#include "physics/GroundSurfaceInstance.h"
#include "physics/Suspension.h"
#include "physics/TerrainSurface.h"
#include "platform/core/Engine.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/render/MeshCodec.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "vehicle/DriveForce.h"
#include "vehicle/VehicleParent.h"
#include "world/GlobalControl.h"
#include "world/TimeMaster.h"

namespace fr {

// Start() looks up rb, vp and targetDrive again whatever is set here. The listed suspensionParent,
// rim and tire survive only when the wheel has no parent, no child or no grandchild to take them
// from.
FR_COMPONENT(Wheel, t) {
    t.Field("rb", &Wheel::rb);
    t.Field("vp", &Wheel::vp);
    t.Field("suspensionParent", &Wheel::suspensionParent);
    t.Field("rim", &Wheel::rim);
    t.Field("tire", &Wheel::tire);
    t.Field("targetDrive", &Wheel::targetDrive);
    t.Field("generateHardCollider", &Wheel::generateHardCollider);
    t.Field("feedbackRpmBias", &Wheel::feedbackRpmBias);
    t.Field("rpmBiasCurve", &Wheel::rpmBiasCurve);
    t.Field("rpmBiasCurveLimit", &Wheel::rpmBiasCurveLimit);
    t.Field("axleFriction", &Wheel::axleFriction);
    t.Field("frictionSmoothness", &Wheel::frictionSmoothness);
    t.Field("forwardFriction", &Wheel::forwardFriction);
    t.Field("sidewaysFriction", &Wheel::sidewaysFriction);
    t.Field("forwardRimFriction", &Wheel::forwardRimFriction);
    t.Field("sidewaysRimFriction", &Wheel::sidewaysRimFriction);
    t.Field("forwardCurveStretch", &Wheel::forwardCurveStretch);
    t.Field("sidewaysCurveStretch", &Wheel::sidewaysCurveStretch);
    t.Field("forwardFrictionCurve", &Wheel::forwardFrictionCurve);
    t.Field("sidewaysFrictionCurve", &Wheel::sidewaysFrictionCurve);
    t.Field("slipDependence", &Wheel::slipDependence);
    t.Field("forwardSlipDependence", &Wheel::forwardSlipDependence);
    t.Field("sidewaysSlipDependence", &Wheel::sidewaysSlipDependence);
    t.Field("normalFrictionCurve", &Wheel::normalFrictionCurve);
    // For the four dimensions, zero or less means "measure from the mesh"; a positive value set
    // here wins over the mesh.
    t.Field("tireRadius", &Wheel::tireRadius);
    t.Field("rimRadius", &Wheel::rimRadius);
    t.Field("tireWidth", &Wheel::tireWidth);
    t.Field("rimWidth", &Wheel::rimWidth);
    t.Field("tirePressure", &Wheel::tirePressure);
    t.Field("popped", &Wheel::popped);
    t.Field("canPop", &Wheel::canPop);
    t.Field("getContact", &Wheel::getContact);
    t.Field("applyForceAtGroundContact", &Wheel::applyForceAtGroundContact);
    t.Field("impactSnd", &Wheel::impactSnd);
    t.Field("tireHitClips", &Wheel::tireHitClips);
    t.Field("rimHitClip", &Wheel::rimHitClip);
    t.Field("tireAirClip", &Wheel::tireAirClip);
    t.Field("tirePopClip", &Wheel::tirePopClip);
    // Any non-finite value turns detaching off: Start() then builds no loose wheel and Detach()
    // returns at once.
    t.Field("detachForce", &Wheel::detachForce);
    t.Field("mass", &Wheel::mass);
    t.Field("rimMeshLoose", &Wheel::rimMeshLoose);
    t.Field("tireMeshLoose", &Wheel::tireMeshLoose);
    t.Field("detachedTireMaterial", &Wheel::detachedTireMaterial);
    t.Field("detachedRimMaterial", &Wheel::detachedRimMaterial);
    // state, for watches and copies
    t.Field("localVel", &Wheel::localVel);
    t.Field("frictionForce", &Wheel::frictionForce);
    t.Field("forwardSlip", &Wheel::forwardSlip);
    t.Field("sidewaysSlip", &Wheel::sidewaysSlip);
    t.Field("actualRadius", &Wheel::actualRadius);
    // -1 means no leak. From 0 upwards it is wear gathered since the puncture, not seconds.
    t.Field("airLeakTime", &Wheel::airLeakTime);
    t.Field("currentRPM", &Wheel::currentRPM);
    t.Field("rawRPM", &Wheel::rawRPM);
    t.Field("contactPoint", &Wheel::contactPoint);
    t.Field("grounded", &Wheel::grounded);
    t.Field("airTime", &Wheel::airTime);
    t.Field("travelDist", &Wheel::travelDist);
    t.Field("upDir", &Wheel::upDir);
    t.Field("circumference", &Wheel::circumference);
    t.Field("contactVelocity", &Wheel::contactVelocity);
    t.Field("actualEbrake", &Wheel::actualEbrake);
    t.Field("actualTargetRPM", &Wheel::actualTargetRPM);
    t.Field("actualTorque", &Wheel::actualTorque);
    t.Field("forceApplicationPoint", &Wheel::forceApplicationPoint);
    t.Field("damage", &Wheel::damage);
    t.Field("connected", &Wheel::connected);
}

/// The hub's values a wheel reads; all zero for a wheel without a hub.
struct Wheel::Hub {
    float accel = 0, brake = 0, ebrake = 0, steer = 0, burnout = 0, burnoutSpin = 0;
    bool brakeIsReverse = false;
    float forwardSpeed = 0, yawRate = 0;

    // FixedUpdate() takes this copy once and hands it down, so drive, friction and burnout spin in
    // one step all work from the same inputs.
    explicit Hub(const VehicleParent* h) {
        if (!h) return;
        accel = h->accelInput, brake = h->brakeInput, ebrake = h->ebrakeInput, steer = h->steerInput;
        burnout = h->burnout, burnoutSpin = h->burnoutSpin, brakeIsReverse = h->brakeIsReverse;
        forwardSpeed = h->localVelocity.z, yawRate = h->localAngularVel.y;
    }
};

namespace {

/// -1, 0 or 1.
float Sign3(float v) { return v > 0 ? 1.0f : (v < 0 ? -1.0f : 0.0f); }

/// Longest extent of a mesh along two axes (a wheel's diameter) and along the third (its width).
void MeshSize(const GameObject* obj, float& radius, float& width) {
    const MeshFilter* mf = obj ? obj->GetComponent<MeshFilter>() : nullptr;
    if (!mf || !mf->sharedMesh) return;
    // Bounds are in mesh space, so the object's world scale is applied before the sides are
    // compared.
    Vec3 s = Scale(mf->sharedMesh->bounds().size(), obj->transform().lossyScale());
    // The axle is the shortest side of a wheel mesh.
    float lo = std::min({s.x, s.y, s.z});
    float hi = std::max({s.x, s.y, s.z});
    // Only unset values are filled. A mesh of 0.7 x 0.7 x 0.2 m gives a radius of 0.35 and a width
    // of 0.2.
    if (radius <= 0) radius = hi * 0.5f;
    if (width <= 0) width = lo;
}

/// Points of a wheel-shaped hull (axle along z) for a torn-off wheel without a mesh.
std::vector<Vec3> WheelHull(float radius, float width) {
    std::vector<Vec3> v;
    constexpr int kSides = 12;
    // Each of the 12 directions gives one point on either face, 24 in all. There are no triangles,
    // so the result suits only a convex collider.
    for (int i = 0; i < kSides; ++i) {
        const float a = 2 * kPi * float(i) / kSides;
        v.push_back({std::cos(a) * radius, std::sin(a) * radius, -width * 0.5f});
        v.push_back({std::cos(a) * radius, std::sin(a) * radius, width * 0.5f});
    }
    return v;
}

} // namespace

// Without a suspension the wheel counts as unflipped.
float Wheel::GroundRpm(float relVelX) const {
    const Suspension* s = suspensionParent.get();
    return GroundRpm(relVelX, s ? s->flippedSideFactor : 1.0f);
}

float Wheel::GroundRpm(float relVelX, float flip) const {
    // The zero test avoids a division by zero for a wheel without a radius. With a circumference
    // of 2 m, a flip of 1 and 4 m/s along the wheel's x, the result is 2 * -314.16 = -628.3, so
    // positive rpm goes with negative x velocity.
    return circumference > 0 ? (relVelX / circumference) * -314.15927f * flip : 0.0f;
}

void Wheel::MeasureDimensions() {
    // The tyre and rim are both measured before any fallback, because each fallback borrows from
    // the other part. With nothing to measure or borrow, the radii become 0.35 and 0.245 m and the
    // widths 0.25 and 0.2 m.
    MeshSize(tire.get(), tireRadius, tireWidth);
    MeshSize(rim.get(), rimRadius, rimWidth);
    // A wheel with no meshes to measure: a plain 0.35 m tyre on a 0.25 m rim.
    if (tireRadius <= 0) tireRadius = rimRadius > 0 ? rimRadius : 0.35f;
    if (rimRadius <= 0) rimRadius = tireRadius * 0.7f;
    if (tireWidth <= 0) tireWidth = rimWidth > 0 ? rimWidth : 0.25f;
    if (rimWidth <= 0) rimWidth = tireWidth * 0.8f;
}

void Wheel::Start() {
    tr = &transform();
    rb = gameObject().GetTopmostComponentInParent<RigidBody>();
    vp = gameObject().GetTopmostComponentInParent<VehicleParent>();
    if (Transform* p = tr->parent()) suspensionParent = p->gameObject().GetComponent<Suspension>();
    // The expected hierarchy is wheel, then rim as its first child, then tyre as the rim's first
    // child. Another object placed first would be taken for the rim.
    if (tr->childCount() > 0) {
        rim = &tr->GetChild(0)->gameObject();
        if (tr->GetChild(0)->childCount() > 0) tire = &tr->GetChild(0)->GetChild(0)->gameObject();
    }
    targetDrive = GetComponent<DriveForce>();
    // A wheel always has a drive record to roll against, even when the template left it out.
    if (!targetDrive) targetDrive = gameObject().AddComponent<DriveForce>();
    MeasureDimensions();
    if (const Suspension* s = suspensionParent.get()) travelDist = s->targetCompression;
    // Detach() and the building of the loose wheel both depend on this, so changing detachForce
    // after start does not change whether the wheel can come off.
    canDetach = std::isfinite(detachForce);
    // FixTire() goes back to this pressure, so it must be read before any leak lowers
    // tirePressure.
    initialTirePressure = tirePressure;
    prevPopped_ = popped;
    forceApplicationPoint = tr->position();
    // Pressure blends the radius between rim and tyre: a 0.25 m rim and a 0.35 m tyre at pressure
    // 0.5 roll on 0.30 m. A popped tyre rolls on the bare rim.
    actualRadius = popped ? rimRadius : Lerp(rimRadius, tireRadius, tirePressure);
    circumference = 2 * kPi * actualRadius;
    contactPoint.normal = tr->up();
    if (const Suspension* s = suspensionParent.get()) contactPoint.distance = s->suspensionDistance;

    if (generateHardCollider) {
        // The sphere rides at the top of the travel rather than with the rim: a collider moving
        // inside the body every step would make the body rebuild its compound shape every step.
        Transform* host = tr->parent() ? tr->parent() : tr;
        GameObject* obj = engine().CreateObject("Rim Collider", host);
        const int layer = GlobalControl::ignoreWheelCastLayer >= 0
                              ? GlobalControl::ignoreWheelCastLayer
                              : Physics::NameToLayer("Ignore Wheel Cast");
        if (layer >= 0) obj->layer = layer;
        // The sphere is normally a sibling of the wheel and so copies its local position; under a
        // parentless wheel it sits at the wheel's own origin.
        obj->transform().SetLocalPosition(host == tr ? Vec3::zero() : tr->localPosition());
        SphereCollider* sc = obj->AddComponent<SphereCollider>();
        sc->material = GlobalControl::frictionlessMatStatic;
        // Takes the smaller half so the sphere stays within both rim width and rim radius: a width
        // of 0.2 and a radius of 0.25 give min(0.1, 0.125) = 0.1. FixedUpdate() repeats this
        // formula when the rim changes size.
        sc->radius = std::min(rimWidth * 0.5f, rimRadius * 0.5f);
        sphereCol = sc;
    }
    if (canDetach) BuildDetachedWheel();
    hits_.reserve(16);
}

// Prepares the loose wheel once and keeps it inactive, so Detach() only has to place it, give it a
// collision mesh and switch it on. It has no parent, which lets it move apart from the vehicle and
// leaves OnDestroy() to remove it.
void Wheel::BuildDetachedWheel() {
    Engine& e = engine();
    const std::string vehicleName = vp ? vp->name() : tr->root().gameObject().name;
    GameObject* obj = e.CreateObject(vehicleName + "'s Detached Wheel");
    const int layer = Physics::NameToLayer("Detachable Part");
    if (layer >= 0) obj->layer = layer;
    obj->SetActive(false);
    // Meshes and materials are shared with the fitted wheel, not duplicated, so editing one in
    // place shows on both.
    auto copyLook = [](const GameObject* from, GameObject* to) {
        if (!from) return;
        if (const MeshFilter* mf = from->GetComponent<MeshFilter>())
            to->AddComponent<MeshFilter>()->sharedMesh = mf->sharedMesh;
        if (const MeshRenderer* mr = from->GetComponent<MeshRenderer>())
            to->AddComponent<MeshRenderer>()->SetSharedMaterial(mr->sharedMaterial);
        to->transform().SetLocalScale(from->transform().localScale());
    };
    copyLook(rim.get(), obj);
    GameObject* tireObj = e.CreateObject("Tire", &obj->transform());
    copyLook(tire.get(), tireObj);
    if (tire) {
        // The loose tyre hangs under the loose rim just as the fitted one does, so the local pose
        // carries over unchanged.
        tireObj->transform().SetLocalPosition(tire->transform().localPosition());
        tireObj->transform().SetLocalRotation(tire->transform().localRotation());
    }
    // The collider gets no mesh here, because the choice between tyre and rim depends on the
    // tyre's state when the wheel comes off.
    MeshCollider* mc = obj->AddComponent<MeshCollider>();
    mc->convex = true;
    RigidBody* body = obj->AddComponent<RigidBody>();
    body->mass = std::max(mass, 1e-3f);
    detachedWheel = obj;
    detachedTire = tireObj;
    detachedCol = mc;
    detachedBody = body;
}

// ---- every physics step -------------------------------------------------------------------------

void Wheel::FixedUpdate() {
    Suspension* s = suspensionParent.get();
    if (!s || !tr) return;
    const Links k{s, vp.get(), rb.get(), targetDrive.get()};
    const Hub h(k.hub);
    RigidBody* body = k.body;
    DriveForce* d = k.drive;
    const Time& time = engine().time;
    const float dt = time.fixedDeltaTime;
    // Both flags are cleared first and raised further down, so a reader sees each change for one
    // physics step only.
    updatedSize = false;
    updatedPopped = false;

    // Size, point velocity and what the drive and brakes ask of the wheel this step.
    upDir = tr->up();
    actualRadius = popped ? rimRadius : Lerp(rimRadius, tireRadius, tirePressure);
    circumference = 2 * kPi * actualRadius;
    // Uses the force point chosen in the previous step, as this step's contact is not known yet.
    localVel = body ? body->GetPointVelocity(forceApplicationPoint) : Vec3{};
    actualEbrake = s->ebrakeEnabled ? s->ebrakeForce : 0;
    const float driveRpm = d ? d->rpm : 0;
    const float driveTorque = d ? d->torque : 0;
    actualTargetRPM = s->driveInverted ? -driveRpm : driveRpm;
    // A burnout shifts the torque from the drive's value to the throttle's: torque 0.4, throttle 1
    // and burnout 0.5 give 0.7.
    actualTorque = s->driveEnabled ? Lerp(driveTorque, std::fabs(h.accel), h.burnout) : 0;

    // Ground contact and time in the air.
    if (getContact)
        GetWheelContact(k);
    else if (contactPoint.grounded)
        contactPoint.point += localVel * dt;
    // Must come after GetWheelContact(), which needs the full flight time for the landing sound
    // before it is zeroed here.
    airTime = grounded ? 0 : airTime + dt;
    // In the air the contact point is the origin: the wheel itself stands in for it.
    forceApplicationPoint = applyForceAtGroundContact && grounded ? contactPoint.point : tr->position();

    // Wheel speed: from the ground when grounded, eased towards the drive's in the air.
    if (!connected) {
        // A detached wheel reports no speed to the drive; its rim place is still updated below,
        // before the early return.
        rawRPM = currentRPM = 0;
        if (d) d->feedbackRPM = 0;
    } else {
        if (grounded)
            rawRPM = GroundRpm(contactPoint.relativeVelocity.x, s->flippedSideFactor);
        else
            rawRPM =
                Lerp(rawRPM, actualTargetRPM,
                     time.timeScale * (actualTorque + s->brakeForce * h.brake + actualEbrake * h.ebrake));
        Drive(k, h);
    }

    // Suspension travel (extending at extendSpeed when airborne) and the rim's place.
    if (s->compression < travelDist || grounded)
        travelDist = s->compression;
    else
        travelDist = Lerp(travelDist, s->compression, s->extendSpeed * dt);
    // Needs the travelDist just set: compression takes effect at once, while extension is eased.
    PositionRim(*s);
    if (!connected) return;

    // Note a size or pressure change for the hard collider.
    if (generateHardCollider) {
        // A rim change also resizes the sphere. A change of tyre size or pressure leaves the
        // sphere alone and only raises updatedSize.
        if (rimWidth != prevRimWidth_ || rimRadius != prevRimRadius_) {
            if (SphereCollider* sc = sphereCol.get())
                sc->radius = std::min(rimWidth * 0.5f, rimRadius * 0.5f);
            updatedSize = true;
        } else if (tireWidth != prevTireWidth_ || tireRadius != prevTireRadius_ ||
                   tirePressure != prevPressure_) {
            updatedSize = true;
        }
        prevRimWidth_ = rimWidth, prevRimRadius_ = rimRadius;
        prevTireWidth_ = tireWidth, prevTireRadius_ = tireRadius, prevPressure_ = tirePressure;
    }

    // Slip and tyre friction.
    GetSlip();
    // frictionForce is not cleared in the air, so the first step after landing blends from the
    // last grounded value.
    if (grounded) ApplyFriction(k, h);

    // Burnout spin: steering during a burnout swings the vehicle round.
    if (h.burnout > 0 && driveRpm != 0 && actualEbrake * h.ebrake == 0 && grounded && body) {
        // Drive torque counts only up to 0.1 here, so stronger engines do not swing the vehicle
        // harder, and a popped tyre halves the effect. Any active handbrake force on this wheel
        // cancels the spin altogether.
        const Vec3 spin = s->forwardDir * (-s->flippedSideFactor) * h.steer * h.burnoutSpin * currentRPM *
                          std::min(0.1f, driveTorque) * 0.001f * h.burnout * (popped ? 0.5f : 1.0f) *
                          contactPoint.surfaceFriction;
        body->AddForceAtPosition(spin, s->transform().position(), ForceMode::Acceleration);
    }

    // Show or hide the tyre when it pops or is mended.
    if (popped != prevPopped_) {
        if (GameObject* t = tire.get()) t->SetActive(!popped);
        updatedPopped = true;
        prevPopped_ = popped;
    }

    // Air leak: pressure falls, then the tyre pops.
    if (airLeakTime >= 0) {
        // Full pressure is gone after 2 s. Clamp01 lands on exactly 0, which the equality test
        // below relies on.
        tirePressure = Clamp01(tirePressure - 0.5f * dt);
        if (grounded)
            airLeakTime += std::max(std::fabs(currentRPM) * 0.001f, localVel.magnitude() * 0.1f) *
                           time.timeScale * TimeMaster::inverseFixedTimeFactor;
        // Both conditions must hold, so a standing vehicle gets a flat tyre that does not pop. At
        // 20 m/s and 1000 rpm a grounded step adds max(1, 2) = 2 before the time factors, so with
        // factors of 1 it takes about 500 steps.
        if (airLeakTime > 1000 && tirePressure == 0) {
            popped = true;
            airLeakTime = -1;
            if (AudioSource* snd = impactSnd.get(); snd && tirePopClip) {
                snd->pitch = 1;
                snd->PlayOneShot(tirePopClip);
            }
        }
    }
}

// Puts the contact at full suspension length with no friction. The cached surface lookup is kept,
// so landing again on the same collider needs no new lookup.
void Wheel::ClearContact(const Suspension* s) {
    grounded = false;
    contactPoint.distance = s ? s->suspensionDistance : 0;
    contactPoint.point = Vec3::zero();
    contactPoint.grounded = false;
    contactPoint.normal = upDir;
    contactPoint.relativeVelocity = Vec3::zero();
    contactPoint.col.reset();
    contactPoint.surfaceFriction = 0;
    contactPoint.surfaceType = 0;
    contactVelocity = Vec3::zero();
}

// Casts from the fully compressed point along the spring. A suspension distance of 0.3 m, target
// compression 1 and radius 0.35 m give a ray of 0.65 m; a hit at 0.5 m leaves a contact distance
// of 0.15 m.
void Wheel::GetWheelContact(const Links& k) {
    const Suspension* s = k.s;
    const float length =
        std::max(s->suspensionDistance * std::max(0.001f, s->targetCompression) + actualRadius, 0.001f);
    // A detached wheel must lose its contact here, or the fitted place would go on gripping the
    // ground.
    if (!connected) {
        ClearContact(s);
        return;
    }

    const Transform* vehicle = k.hub ? &k.hub->transform() : (k.body ? &k.body->transform() : nullptr);
    RaycastHit hit;
    const bool found =
        CastForGround(engine().GetSystem<PhysicsWorld>(), s->maxCompressPoint, s->springDirection, length,
                      GlobalControl::wheelCastMaskStatic, k.body, vehicle, hits_, hit);
    if (!found) {
        ClearContact(s);
        return;
    }

    // Landing sound, louder after a longer time in the air (full volume from 1 s).
    if (!grounded) {
        if (AudioSource* snd = impactSnd.get()) {
            // Half a second in the air gives a volume of 0.25 and a pitch of 0.9. An intact tyre
            // picks a random clip, a popped one uses the rim clip, and with no fitting clip the
            // landing is silent.
            const float volume = Clamp01(airTime * airTime);
            std::shared_ptr<AudioClip> clip;
            if (!tireHitClips.empty() && !popped)
                clip = tireHitClips[size_t(engine().random.RangeExclusive(0, int(tireHitClips.size())))];
            else if (popped && rimHitClip)
                clip = rimHitClip;
            if (clip) {
                snd->pitch = Clamp(airTime * 0.2f + 0.8f, 0.8f, 1.0f);
                snd->PlayOneShot(clip, volume);
            }
        }
    }

    const float dt = engine().time.fixedDeltaTime;
    grounded = true;
    contactPoint.distance = hit.distance - actualRadius;
    // Moves the hit on by one step of travel, so the point fits where the wheel is about to be.
    contactPoint.point = hit.point + localVel * dt;
    contactPoint.grounded = true;
    contactPoint.normal = hit.normal;
    const Quat toWheel = tr->rotation().inverse();
    // In the wheel's own frame x is the rolling direction, read by GroundRpm(), and z runs along
    // the axle, read by GetSlip().
    contactPoint.relativeVelocity = toWheel * localVel;
    contactPoint.col = hit.collider;

    Collider* col = hit.collider;
    if (RigidBody* other = col->attachedRigidbody()) {
        contactVelocity = other->GetPointVelocity(contactPoint.point);
        // On a moving body only the speed relative to it counts, so a wheel at rest on a moving
        // platform neither rolls nor slips.
        contactPoint.relativeVelocity -= toWheel * contactVelocity;
    } else {
        contactVelocity = Vec3::zero();
    }

    // Surface lookups are cached per collider: the same ground is hit step after step.
    if (col != lastSurfaceCol_.get()) {
        lastSurfaceCol_ = col;
        surfaceInstance_ = col->GetComponent<GroundSurfaceInstance>();
        // A GroundSurfaceInstance takes precedence; the terrain is looked up only without one.
        surfaceTerrain_ = surfaceInstance_ ? nullptr : col->GetComponent<TerrainSurface>();
        popTire_ = col->gameObject().CompareTag("Pop Tire");
    }
    if (const GroundSurfaceInstance* inst = surfaceInstance_.get()) {
        contactPoint.surfaceFriction = inst->friction;
        contactPoint.surfaceType = inst->surfaceType;
    } else if (const TerrainSurface* ts = surfaceTerrain_.get()) {
        contactPoint.surfaceType = ts->GetDominantSurfaceTypeAtPoint(contactPoint.point);
        contactPoint.surfaceFriction = ts->GetFriction(contactPoint.surfaceType);
    } else {
        contactPoint.surfaceFriction = 2 * col->material.dynamicFriction;
        contactPoint.surfaceType = 0;
    }

    // The -1 test starts a leak once; without it each step on the collider would reset airLeakTime
    // to 0 and the tyre would never pop.
    if (popTire_ && canPop && airLeakTime == -1 && !popped) Deflate();
}

void Wheel::Drive() {
    Suspension* s = suspensionParent.get();
    if (!s) return;
    Drive(Links{s, vp.get(), rb.get(), targetDrive.get()}, Hub(vp.get()));
}

// Blends the ground rpm towards the drive's target by torque, then towards zero by the brakes, and
// stores the result as currentRPM. rawRPM and actualTorque must already be set for this step.
void Wheel::Drive(const Links& k, const Hub& h) {
    const Suspension* s = k.s;
    DriveForce* d = k.drive;

    // With skid steering the turn rate decides whether the vehicle counts as reversing, otherwise
    // the forward speed does.
    const float p = s->skidSteerBrake ? h.yawRate : h.forwardSpeed;
    float brake = (h.brakeIsReverse && p <= 0) ? s->brakeForce * Clamp01(h.accel) : s->brakeForce * h.brake;
    if (Approximately(actualTorque, 0)) brake += axleFriction * 0.1f;
    // A burnout releases the foot brake in proportion while the drive turns; the handbrake is not
    // reduced.
    if (d && d->rpm != 0) brake *= 1 - h.burnout;

    if (s->jammed || !connected) {
        // A locked wheel keeps its rawRPM, so on the ground the whole rolling speed becomes
        // forward slip.
        currentRPM = 0;
        if (d) d->feedbackRPM = 0;
        return;
    }

    const float ebrake = actualEbrake * h.ebrake;
    float ratio = rawRPM / (rpmBiasCurveLimit * Sign(actualTargetRPM));
    if (!std::isfinite(ratio)) ratio = 0; // a zero limit with the wheel at rest
    // At ratio 0 the bias curve decides, at ratio 1 the input passes unchanged. With a limit of
    // 5000, a rawRPM of 2500 and a positive target the ratio is 0.5, so an input of 0.4 that the
    // curve maps to 0.8 comes out as 0.6.
    auto response = [&](float t) { return Lerp(rpmBiasCurve.Evaluate(t), t, ratio); };

    bool useCurve = true;
    float t;
    if ((Approximately(actualTorque, 0) && std::fabs(actualTargetRPM) < 0.01f) ||
        Approximately(actualTargetRPM, 0)) {
        // With neither brake nor axle friction the curve is bypassed, since a curve that is above
        // 0 at input 0 would otherwise change the speed of a coasting wheel.
        if (brake + ebrake <= 0) {
            t = actualTorque; // rolling freely
            useCurve = false;
        } else {
            t = response(actualTorque);
        }
    } else {
        t = response(actualTorque);
    }

    // Braking acts twice, on the target and on the blend. With rawRPM 1000, no torque, brake 0.2
    // and a curve that returns its input, x goes from 1000 to 800, the total is 0.2 and currentRPM
    // ends at 960.
    float x = Lerp(rawRPM, actualTargetRPM, t);
    x = Lerp(x, 0, std::max(brake, ebrake));
    float total = brake + actualTorque + ebrake;
    if (useCurve) total = response(total);
    currentRPM = Lerp(rawRPM, x, total);
    // A bias of 0 reports the wheel's own speed to the drive, a bias of 1 the speed of the ground.
    if (d) d->feedbackRPM = Lerp(currentRPM, rawRPM, feedbackRpmBias);
}

namespace {
/// A stretch as a divisor: a zero one stretches least instead of giving NaN slip and no grip.
float StretchDivisor(float stretch) {
    constexpr float kLeast = 1e-4f;
    // copysign keeps the sign of a small negative stretch, so the slip direction does not flip at
    // the limit.
    return std::fabs(stretch) < kLeast ? std::copysign(kLeast, stretch) : stretch;
}
} // namespace

void Wheel::GetSlip() {
    if (grounded) {
        // A ground rpm of 1000 against a wheel rpm of 960 gives a slip of 0.4 at stretch 1. For
        // forward rolling at positive rpm, braking gives positive slip and wheelspin negative.
        forwardSlip = (rawRPM - currentRPM) * 0.01f / StretchDivisor(forwardCurveStretch);
        sidewaysSlip = contactPoint.relativeVelocity.z * 0.1f / StretchDivisor(sidewaysCurveStretch);
    } else {
        forwardSlip = 0;
        sidewaysSlip = 0;
    }
}

Vec3 Wheel::FrictionAccel() const {
    return FrictionAccel(Links{suspensionParent.get(), vp.get(), rb.get(), targetDrive.get()}, Hub(vp.get()));
}

// Computes the friction without applying or smoothing it. It reads the slips, contact and localVel
// left by the current step, and needs tr from Start().
Vec3 Wheel::FrictionAccel(const Links& links, const Hub& h) const {
    const Suspension* s = links.s;
    const DriveForce* d = links.drive;
    const float flip = s ? s->flippedSideFactor : 1.0f;
    const float f = forwardSlip;
    const float r = sidewaysSlip;
    const int mode = int(slipDependence);

    // Modes 0 and 1 let sideways slip shift the forward curve input, modes 0 and 2 the reverse;
    // other modes keep the two apart. The force direction still comes from the axis's own slip, so
    // zero forward slip gives no forward force in any mode.
    const float fe = (mode == 0 || mode == 1) ? f - r : f;
    const float re = (mode == 0 || mode == 2) ? r - f : r;
    // Slip on one axis uses up grip on the other: a dependence of 1 with a sideways slip of 0.3
    // leaves 0.7 of the forward force.
    const float a = Clamp01(forwardSlipDependence - Clamp01(std::fabs(r)));
    const float b = Clamp01(sidewaysSlipDependence - Clamp01(std::fabs(f)));

    const float gF = forwardFrictionCurve.Evaluate(std::fabs(fe)) * -Sign3(f) *
                     (popped ? forwardRimFriction : forwardFriction) * flip;
    const float ebrake = actualEbrake * h.ebrake;
    // A burnout takes away sideways grip so the tail can slide: burnout 0.5 with throttle 0.5
    // leaves 0.25 of it, and a full burnout leaves none.
    const float u = (h.burnout > 0 && d && d->rpm != 0 && ebrake == 0)
                        ? (1 - h.burnout) * (1 - std::fabs(h.accel))
                        : 1.0f;
    const float gS =
        sidewaysFrictionCurve.Evaluate(std::fabs(re)) * -Sign3(r) *
        (popped ? sidewaysRimFriction : sidewaysFriction) *
        normalFrictionCurve.Evaluate(Clamp01(Dot(contactPoint.normal, GlobalControl::worldUpDir))) * u;

    const Vec3 force = tr->TransformDirection(Vec3{-(a * gF), 0, b * gS});
    const float z = s ? Dot(localVel, s->forwardDir) : 0;
    const float compression = s ? s->compression : 1;
    // Compression is 0 when fully compressed and 1 when fully extended, so a loaded wheel grips
    // more. At 0.4 and above 0.1 m/s the factor is 0.6 * 0.5 + 0.5 = 0.8; at a standstill it is
    // 0.5.
    const float k = (1 - compression) * 0.5f * Clamp01(std::fabs(z) * 10) + 0.5f;
    return force * k * contactPoint.surfaceFriction;
}

void Wheel::ApplyFriction(const Links& k, const Hub& h) {
    // Smoothness 0 takes the new force at once, 0.5 moves half way each step, and 1 would hold the
    // old force for good.
    frictionForce = Lerp(frictionForce, FrictionAccel(k, h), 1 - frictionSmoothness);
    if (RigidBody* body = k.body)
        body->AddForceAtPosition(frictionForce, forceApplicationPoint, ForceMode::Acceleration);
    // Pushes the ground body the opposite way. The vehicle's own body is left out, or the reaction
    // would work against the friction just applied.
    if (const Collider* col = contactPoint.col.get())
        if (RigidBody* other = col->attachedRigidbody(); other && other != k.body)
            other->AddForceAtPosition(-frictionForce, contactPoint.point, ForceMode::Acceleration);
}

void Wheel::PositionRim(const Suspension& s) {
    GameObject* r = rim.get();
    if (!r) return;
    // The larger of the two lean sines is squared and lifts the rim: a sine of 0.2 on a 0.35 m
    // wheel raises it by 0.04 * 0.35 = 0.014 m.
    const float lean = std::max(std::fabs(s.SideSine()), std::fabs(s.CasterSine()));
    Vec3 pos = s.maxCompressPoint + s.springDirection * s.suspensionDistance * travelDist +
               s.upDir * (lean * lean) * actualRadius;
    if (s.pivotOffset != 0) {
        // The wheel's local yaw swings the rim on an arc of radius pivotOffset; subtracting the
        // forward offset leaves just the shift caused by steering.
        const float theta = tr->localEulerAngles().y * kDeg2Rad;
        pos += s.transform().TransformDirection({std::sin(theta), 0, std::cos(theta)}) * s.pivotOffset -
               s.forwardDir * s.pivotOffset;
    }
    r->transform().SetPosition(pos);
}

// ---- tyre and detaching -------------------------------------------------------------------------

void Wheel::Deflate() {
    // Leaving -1 is what starts the leak in FixedUpdate(); the pressure and the pop follow from
    // there.
    airLeakTime = 0;
    if (AudioSource* snd = impactSnd.get(); snd && tireAirClip) {
        snd->pitch = 1;
        snd->PlayOneShot(tireAirClip);
    }
}

// Changes the state only. The tyre is shown again by the next FixedUpdate() of a connected wheel,
// which sees that popped has changed.
void Wheel::FixTire() {
    popped = false;
    tirePressure = initialTirePressure;
    airLeakTime = -1;
}

void Wheel::Detach() {
    if (!connected || !canDetach) return;
    connected = false;
    GameObject* loose = detachedWheel.get();
    GameObject* r = rim.get();
    RigidBody* body = rb.get();
    if (loose) {
        // The loose wheel takes over the rim's pose, so the swap happens in place.
        if (r)
            loose->transform().SetPositionAndRotation(r->transform().position(), r->transform().rotation());
        if (GameObject* t = detachedTire.get()) t->SetActive(!popped);
        if (MeshCollider* mc = detachedCol.get()) {
            mc->material = popped ? detachedRimMaterial : detachedTireMaterial;
            // A leaking tyre already counts as the rim for the collision shape, though the loose
            // tyre stays visible until it has popped.
            const bool onRim = airLeakTime >= 0 || popped;
            MeshPtr m = onRim ? rimMeshLoose : tireMeshLoose;
            // Falls back from the dedicated loose mesh to the visible one, and then to a generated
            // 12-sided hull.
            if (!m) {
                const GameObject* src = onRim ? r : tire.get();
                const MeshFilter* mf = src ? src->GetComponent<MeshFilter>() : nullptr;
                if (mf) m = mf->sharedMesh;
            }
            if (m)
                mc->SetMesh(m->vertices(), m->triangles());
            else
                mc->SetMesh(WheelHull(onRim ? rimRadius : tireRadius, onRim ? rimWidth : tireWidth), {});
        }
        loose->SetActive(true);
    }
    if (body) {
        // The vehicle keeps a little mass of its own whatever the wheel weighs.
        massRemoved_ = std::min(mass, std::max(0.0f, body->mass - 1e-3f));
        body->mass -= massRemoved_;
        if (RigidBody* lb = detachedBody.get()) {
            // Takes the velocity at the rim's position, so a wheel torn off a spinning vehicle
            // also carries the speed due to the spin.
            lb->SetVelocity(body->GetPointVelocity(r ? r->transform().position() : tr->position()));
            lb->SetAngularVelocity(body->angularVelocity());
        }
    }
    if (r) r->SetActive(false);
    if (SphereCollider* sc = sphereCol.get()) sc->gameObject().SetActive(false);
}

void Wheel::Reattach() {
    // Without this test a second call would switch parts on again for a wheel that never came off.
    // Tyre pressure and leak are left as they are; FixTire() handles those.
    if (connected) return;
    connected = true;
    // The loose wheel is only switched off, so the same object serves the next Detach().
    if (GameObject* loose = detachedWheel.get()) loose->SetActive(false);
    if (RigidBody* body = rb.get()) body->mass += massRemoved_;
    massRemoved_ = 0;
    if (GameObject* r = rim.get()) r->SetActive(true);
    if (SphereCollider* sc = sphereCol.get()) sc->gameObject().SetActive(true);
}

// ---- every frame --------------------------------------------------------------------------------

void Wheel::Update() {
    GameObject* r = rim.get();
    const Suspension* s = suspensionParent.get();
    if (!r || !s || !connected) return;
    const float flip = s->flippedSideFactor;
    // rpm x 6 = degrees per second; the top of the wheel rolls forwards.
    spinAngle_ = Repeat(spinAngle_ + currentRPM * 6 * engine().time.deltaTime, 360);
    // Worked out by hand from half-angle sines: the Euler and axis-angle helpers each normalise
    // their axes and take their own sines, four wheels a car every frame, for a look only.
    const float half = spinAngle_ * kDeg2Rad * 0.5f, sh = std::sin(half) * flip, ch = std::cos(half);
    // The flip enters twice and cancels for a factor of 1 or -1, leaving the sine of the spin.
    // Damage 4 at a quarter turn tilts the rim by 2 degrees; damage above 10 adds no more.
    const float wobble = 2 * sh * flip * ch * Clamp(damage, 0.0f, 10.0f) * 0.5f; // sin(spin) x damage
    const Vec2 tilt{s->camberAngle * flip + wobble, s->toeAngle * flip};
    // Without damage the tilt changes only with camber, toe or side, so the four sines and cosines
    // are usually skipped.
    if (tilt.x != tiltSet_.x || tilt.y != tiltSet_.y) {
        tiltSet_ = tilt;
        const float hx = tilt.x * kDeg2Rad * 0.5f, hy = tilt.y * kDeg2Rad * 0.5f;
        const float sx = std::sin(hx), cx = std::cos(hx), sy = std::sin(hy), cy = std::cos(hy);
        tilt_ = {cy * sx, sy * cx, -sy * sx, cy * cx}; // toe about up, then camber about right
    }
    const Quat& t = tilt_; // then the spin about the axle (forward)
    // This is tilt_ multiplied by a pure z rotation {0, 0, sh, ch}, with the zero terms dropped.
    // The order matters: spin is applied first, so the axle stays tilted while the wheel turns
    // about it.
    const Quat q{t.x * ch + t.y * sh, t.y * ch - t.x * sh, t.w * sh + t.z * ch, t.w * ch - t.z * sh};
    // A wheel at rest writes nothing to its transform. A rim rotation set by other code therefore
    // stays until the computed one changes.
    if (q.x == rimSet_.x && q.y == rimSet_.y && q.z == rimSet_.z && q.w == rimSet_.w) return;
    rimSet_ = q;
    r->transform().SetLocalRotation(q);
}

void Wheel::OnDestroy() {
    // The loose wheel has no parent, so it would outlive the vehicle if it were not destroyed
    // here; its tyre is its child and goes with it.
    if (GameObject* loose = detachedWheel.get()) engine().Destroy(loose);
}

} // namespace fr
