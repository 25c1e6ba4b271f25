/*
 * Places the camera behind a vehicle by keeping a helper object, the look frame, at the target
 * with a smoothed orientation and working out the camera's offset inside it. Start binds the
 * target through Initialize. Each physics step then picks the wanted forward and up, eases towards
 * them, places the frame, derives the offset from look input, yaw rate and speed, and shortens the
 * view line if something blocks it. The frame has to be placed before the offset is turned into
 * world space.
 */
#include "camera/CameraControl.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/Audio.h"
#include "platform/core/Engine.h"
#include "platform/core/Reflection.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsWorld.h"
#include "vehicle/VehicleParent.h"
#include "world/GlobalControl.h"
#include "world/TimeMaster.h"

namespace fr {

FR_COMPONENT(CameraControl, t) {
    t.Field("tr", &CameraControl::tr);
    t.Field("cam", &CameraControl::cam);
    t.Field("vp", &CameraControl::vp);
    t.Field("target", &CameraControl::target);
    t.Field("targetBody", &CameraControl::targetBody);
    t.Field("height", &CameraControl::height);
    t.Field("distance", &CameraControl::distance);
    t.Field("xInput", &CameraControl::xInput);
    t.Field("yInput", &CameraControl::yInput);
    t.Field("lookDir", &CameraControl::lookDir);
    t.Field("smoothYRot", &CameraControl::smoothYRot);
    t.Field("lookObj", &CameraControl::lookObj);
    t.Field("forwardLook", &CameraControl::forwardLook);
    t.Field("upLook", &CameraControl::upLook);
    t.Field("targetForward", &CameraControl::targetForward);
    t.Field("targetUp", &CameraControl::targetUp);
    t.Field("stayFlat", &CameraControl::stayFlat);
    t.Field("castMask", &CameraControl::castMask);
}

namespace {

// Turns a towards b by the fraction t of the angle between them and blends their lengths, t clamped.
Vec3 SlerpVector(Vec3 a, Vec3 b, float t) {
    t = Clamp01(t);
    const float ma = a.magnitude();
    const float mb = b.magnitude();
    // A vector of almost no length has no direction to turn, and dividing by its length would give
    // garbage, so plain blending takes over.
    if (ma < kEpsilon || mb < kEpsilon) return Lerp(a, b, t);
    const Quat turn = Slerp(Quat::identity(), FromToRotation(a / ma, b / mb), t);
    return (turn * (a / ma)) * LerpUnclamped(ma, mb, t);
}

} // namespace

void CameraControl::Start() {
    tr = &transform();
    cam = GetComponent<Camera>();
    Initialize();
}

void CameraControl::Initialize() {
    // An existing look frame is kept, so calling this again for a new target does not create a
    // second one.
    if (!lookObj) lookObj = Handle<GameObject>(engine().CreateObject("Camera Looker"));
    if (GameObject* t = target.get()) {
        vp = t->GetComponent<VehicleParent>();
        if (VehicleParent* hub = vp.get()) {
            distance += hub->cameraDistanceChange;
            height += hub->cameraHeightChange;
        }
        forwardLook = t->transform().forward();
        upLook = t->transform().up();
        targetBody = t->GetComponent<RigidBody>();
    }
    if (AudioListener* l = GetComponent<AudioListener>())
        l->velocityUpdateMode = AudioVelocityUpdateMode::Fixed;
}

void CameraControl::SetInput(float x, float y) {
    xInput = x;
    yInput = y;
}

void CameraControl::OnDestroy() {
    // The look frame is an object of its own, so it has to be destroyed along with the camera.
    if (GameObject* o = lookObj.get()) engine().Destroy(o);
}

void CameraControl::FixedUpdate() {
    GameObject* t = target.get();
    RigidBody* body = targetBody.get();
    if (!t || !body || !t->activeInHierarchy()) return;
    // A target without a hub (or before the hub made its ground frame) has nothing to follow.
    VehicleParent* hub = vp.get();
    GameObject* normObj = hub ? hub->norm.get() : nullptr;
    GameObject* look = lookObj.get();
    if (!normObj || !look || !tr) return;

    const float f = TimeMaster::inverseFixedTimeFactor;
    const Transform& norm = normObj->transform();
    Transform& frame = look->transform();
    const Vec3 targetPos = t->transform().position();

    // The ground frame's up axis serves as the forward direction here and its forward axis as the
    // up. With no wheel on the ground targetForward keeps its last value, so the view goes on
    // heading the same way.
    if (hub->groundedWheels > 0) {
        targetForward = norm.up();
        if (stayFlat) targetForward.y = 0; // flattened, not renormalised
    }
    targetUp = stayFlat ? GlobalControl::worldUpDir : norm.forward();

    const Vec3 wanted = (xInput != 0 || yInput != 0) ? Vec3(xInput, 0, yInput).normalized() : Vec3::forward();
    // With f at 1 this closes a tenth of the remaining angle per step.
    lookDir = SlerpVector(lookDir, wanted, f * 0.1f);

    smoothYRot = Lerp(smoothYRot, body->angularVelocity().y, f * 0.02f);

    // The ground ray starts inside the vehicle: its own colliders are skipped.
    Vec3 upAim = targetUp;
    RaycastHit groundHit;
    if (!stayFlat && engine().GetSystem<PhysicsWorld>().Raycast(targetPos, -targetUp, 1.0f, &groundHit,
                                                                kDefaultRaycastLayers, body)) {
        // For unit vectors 0.5 is the cosine of 60 degrees: steeper faces, such as a wall, do not
        // tilt the camera.
        if (Dot(groundHit.normal, targetUp) > 0.5f) upAim = groundHit.normal;
    }
    upLook = Lerp(upLook, upAim, f * 0.05f);
    forwardLook = Lerp(forwardLook, targetForward, f * 0.05f);

    frame.SetPositionAndRotation(targetPos, LookRotation(forwardLook, upLook));

    // Swing sideways with the yaw rate, then pull back up to 2 m more at speed (full at 40 m/s).
    const Vec3 swing = Vec3(std::sin(smoothYRot), 0, std::cos(smoothYRot)) * std::fabs(smoothYRot) * 0.2f;
    // At 1 rad/s the swing is about (0.17, 0, 0.11), which turns a straight look of (0, 0, 1) into
    // (-0.17, 0, 0.89) before normalising.
    const Vec3 d = (lookDir - swing).normalized();
    const Vec3 lookWorld = frame.TransformDirection(d);
    const float pullBack = std::min(body->velocity().magnitude() * 0.05f, 2.0f);
    const Vec3 local = -d * distance - d * pullBack + Vec3(0, height, 0);
    const Vec3 wantedPos = frame.TransformPoint(local);

    RaycastHit wall;
    // On a hit the camera moves from the surface towards the target by the near clip distance plus
    // 0.1 m, so 0.4 m for a near plane at 0.3, which keeps the surface from being cut open.
    if (Physics::Linecast(targetPos, wantedPos, &wall, castMask)) {
        const float nearClip = cam ? cam->nearClipPlane : 0.0f;
        tr->SetPosition(wall.point + (targetPos - wantedPos).normalized() * (nearClip + 0.1f));
    } else {
        tr->SetPosition(wantedPos);
    }
    // The height is left out of the look direction, so raising the camera does not make it tip
    // down at the target.
    tr->SetRotation(LookRotation(lookWorld, frame.up()));
}

} // namespace fr
