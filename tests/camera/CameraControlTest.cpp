/*
 * Checks where the chase camera ends up and which way it looks after whole engine steps, against
 * positions worked out by hand. The rig builds a car, a hand-set ground frame and a camera bound
 * to the car; a test changes speed, ground or settings, steps, and reads the result in the
 * camera's own look frame. The step factor is a static value shared by all tests, so each rig sets
 * it on creation and puts it back when destroyed.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "camera/CameraControl.h"
#include "platform/physics/Collider.h"
#include "platform/physics/RigidBody.h"
#include "platform/render/Camera.h"
#include "vehicle/VehicleParent.h"
#include "vehicle/VehicleWorld.h"
#include "world/TimeMaster.h"

using namespace fr;

namespace {

// A vehicle at the origin facing +z with its ground frame made by hand (the hub is switched off),
// and the chase camera bound to it; the step factor is `f`.
struct CamRig : test::VehicleWorld {
    GameObject* car = nullptr;
    RigidBody* body = nullptr;
    VehicleParent* hub = nullptr;
    GameObject* norm = nullptr;
    GameObject* camObj = nullptr;
    Camera* camera = nullptr;
    CameraControl* cc = nullptr;

    explicit CamRig(float f = 2) {
        TimeMaster::inverseFixedTimeFactor = f;
        car = e.CreateObject("Car");
        body = car->AddComponent<RigidBody>();
        // No gravity and no angular drag, so the velocities a test sets are still there when the
        // camera reads them.
        body->useGravity = false;
        body->angularDrag = 0;
        car->AddComponent<BoxCollider>();
        hub = car->AddComponent<VehicleParent>();
        hub->SetEnabled(false);
        // Stands in for the switched-off hub's own count; the camera follows a new heading only
        // while this is above zero.
        hub->groundedWheels = 4;
        norm = e.CreateObject("Car's Normal Orientation");
        // Needs `norm` to exist already, as SetGround writes straight to its transform.
        SetGround(Vec3::up(), Vec3::forward());
        hub->norm = norm;
        camObj = e.CreateObject("Main Camera");
        camera = camObj->AddComponent<Camera>();
        cc = camObj->AddComponent<CameraControl>();
        cc->target = car;
        cc->distance = 6;
        cc->height = 2;
    }
    ~CamRig() { TimeMaster::inverseFixedTimeFactor = 2; } // the factor of the 0.02 s step again
    /// The hub's ground frame: forward axis along the ground normal, up axis along the vehicle's forward.
    void SetGround(Vec3 groundNormal, Vec3 vehicleForward) {
        norm->transform().SetRotation(LookRotation(groundNormal, vehicleForward));
    }
    /// Camera position in the look frame.
    Vec3 LocalCamera() const {
        // The look frame is made when the camera control starts, so a test must step once before
        // calling this.
        return cc->lookObj->transform().InverseTransformPoint(camObj->transform().position());
    }
};

// The pull-back grows by 1 m for each 20 m/s and stops at 2 m: at 20 m/s the camera sits at z =
// -(6 + 1) = -7, at 40 and at 60 m/s at -8. The height stays at 2.
TEST(CameraControl, PullsBackWithSpeedUpToTwoMetres) {
    struct Row {
        float speed; // m/s
        float extra; // m behind distance
        const char* why;
    } rows[] = {
        {0, 0, "standstill"},
        {20, 1, "halfway"},
        {40, 2, "full pull-back"},
        {60, 2, "capped above 40 m/s"},
    };
    for (const Row& r : rows) {
        CamRig rig;
        rig.body->SetVelocity({0, 0, r.speed});
        rig.Step();
        Vec3 p = rig.LocalCamera();
        EXPECT_NEAR(p.z, -(6 + r.extra), 1e-4f) << r.why;
        EXPECT_NEAR(p.y, 2, 1e-4f) << r.why;
        EXPECT_NEAR(p.x, 0, 1e-4f) << r.why;
        Vec3 toCar = rig.cc->lookObj->transform().position() - rig.camObj->transform().position();
        // A loose bound, within about 26 degrees of the car, since the exact aim is not the point
        // here.
        EXPECT_GT(Dot(rig.camObj->transform().forward(), toCar.normalized()), 0.9f)
            << "looks at the car: " << r.why;
    }
}

// One step covers a tenth of the factor, at most all of the way. From 90 degrees, factor 2 covers
// 0.2 and leaves 72, factor 1 leaves 81, and factor 20 would give 2, is held to 1 and leaves 0.
TEST(CameraControl, LookDirectionDriftsStraightAheadByTheStepFactor) {
    struct Row {
        float f;
        float x, y;     // look input
        float angleDeg; // between lookDir and straight ahead after one step
        const char* why;
    } rows[] = {
        {2, 0, 0, 72, "F 2: a fifth of the way"},     {1, 0, 0, 81, "F 1: a tenth of the way"},
        {0, 0, 0, 90, "no time-keeper: never turns"}, {2, 1, 0, 90, "input to the side holds it there"},
        {20, 0, 0, 0, "factors over 1 count as 1"},
    };
    for (const Row& r : rows) {
        CamRig rig(r.f);
        // Starts at a right angle to straight ahead, so the remaining angle shows directly how
        // much of the turn was made.
        rig.cc->lookDir = {1, 0, 0};
        rig.cc->SetInput(r.x, r.y);
        rig.Step();
        EXPECT_NEAR(Angle(rig.cc->lookDir, Vec3::forward()), r.angleDeg, 1e-2f) << r.why;
        EXPECT_NEAR(rig.cc->lookDir.magnitude(), 1, 1e-5f) << r.why;
    }
}

TEST(CameraControl, SteadyYawRateSwingsTheCamera) {
    CamRig rig;
    // Already equal to the yaw rate set below, so the smoothing has nothing left to change and one
    // step gives the steady result.
    rig.cc->smoothYRot = 1;
    rig.body->SetAngularVelocity({0, 1, 0});
    rig.Step();
    EXPECT_NEAR(rig.cc->smoothYRot, 1, 1e-4f);
    // Straight ahead less 0.2 of the direction turned by 1 radian is about (-0.168, 0, 0.892), or
    // (-0.185, 0, 0.983) at unit length. Six metres back along it and two up gives about (1.11, 2,
    // -5.90).
    Vec3 d = (Vec3(0, 0, 1) - Vec3(std::sin(1.0f), 0, std::cos(1.0f)) * 0.2f).normalized();
    Vec3 want = -d * 6 + Vec3(0, 2, 0);
    Vec3 p = rig.LocalCamera();
    EXPECT_NEAR(Distance(p, want), 0, 1e-3f) << p;
    EXPECT_GT(p.x, 1) << "a right turn (positive yaw) swings the camera out to the right";
}

TEST(CameraControl, StayFlatIgnoresSlopeAndRollButFollowsHeading) {
    struct Row {
        bool stayFlat;
        int grounded;
        Vec3 wantForward, wantUp;
        const char* why;
    } rows[] = {
        {true, 4, {0.6f, 0, 0}, {0, 1, 0}, "flat: heading flattened (not renormalised), world up"},
        {false, 4, {0.6f, 0.8f, 0}, {-0.8f, 0.6f, 0}, "free: follows the ground frame"},
        {false, 0, {0, 0, 1}, {-0.8f, 0.6f, 0}, "airborne: heading frozen at its last grounded value"},
    };
    for (const Row& r : rows) {
        CamRig rig;
        rig.cc->stayFlat = r.stayFlat;
        rig.Step(); // grounded on level ground, heading +z
        // Changed only after the first step, which has recorded the level heading +z that the
        // airborne row must keep.
        rig.hub->groundedWheels = r.grounded;
        // The two vectors are at right angles and of unit length, so the frame reproduces them
        // exactly. Flattening the heading (0.6, 0.8, 0) just drops its y, which gives the (0.6, 0,
        // 0) of the first row.
        rig.SetGround({-0.8f, 0.6f, 0}, {0.6f, 0.8f, 0}); // climbing to the right on a bank
        rig.Step();
        EXPECT_NEAR(Distance(rig.cc->targetForward, r.wantForward), 0, 1e-5f) << r.why;
        EXPECT_NEAR(Distance(rig.cc->targetUp, r.wantUp), 0, 1e-5f) << r.why;
    }
}

TEST(CameraControl, WallBetweenCarAndCameraPullsItIn) {
    CamRig rig;
    // Only the wall's layer is in the mask, so nothing on another layer can shorten the line.
    rig.cc->castMask.value = 1u << 8;
    GameObject* wall = rig.e.CreateObject("Wall");
    wall->layer = 8;
    wall->transform().SetPosition({0, 0, -3});
    wall->AddComponent<BoxCollider>()->size = {10, 10, 1};
    rig.Step();
    Vec3 cam = rig.camObj->transform().position();
    // The line from the car (0,0,0) to the wanted point (0,2,-6) meets the wall's face z = -2.5.
    Vec3 hit(0, 2.5f / 3, -2.5f);
    // The camera stops short of the hit by its near plane plus 0.1 m. Distance alone would also
    // fit a point behind the wall's face, so the next check settles the side.
    EXPECT_NEAR(Distance(cam, hit), rig.camera->nearClipPlane + 0.1f, 1e-3f);
    EXPECT_GT(cam.z, hit.z) << "on the car's side of the wall";
}

// The adjustments are added to the current values, not to the original ones: distance goes 6, 7.5,
// 9 and height 2, 2.5, 3. Each further call moves the camera back and up again.
TEST(CameraControl, InitializeAddsTheVehicleAdjustmentsEveryCall) {
    CamRig rig;
    rig.hub->cameraDistanceChange = 1.5f;
    rig.hub->cameraHeightChange = 0.5f;
    rig.Step(); // Start calls Initialize once
    EXPECT_FLOAT_EQ(rig.cc->distance, 7.5f);
    EXPECT_FLOAT_EQ(rig.cc->height, 2.5f);
    rig.cc->Initialize();
    EXPECT_FLOAT_EQ(rig.cc->distance, 9);
    EXPECT_FLOAT_EQ(rig.cc->height, 3);
    EXPECT_EQ(rig.e.Find("Camera Looker"), rig.cc->lookObj.get()) << "one look frame, made once";
}

TEST(CameraControl, InactiveTargetLeavesTheCameraWhereItIs) {
    CamRig rig;
    rig.Step();
    Vec3 before = rig.camObj->transform().position();
    rig.car->SetActive(false);
    // Moved far off, so that any following at all would show; the comparison below is exact,
    // without a tolerance.
    rig.car->transform().SetPosition({50, 0, 50});
    rig.Step(3);
    EXPECT_EQ(rig.camObj->transform().position(), before);
}

TEST(CameraControl, LookFrameGoesWithTheCamera) {
    CamRig rig;
    rig.Step();
    // Makes sure the look frame was there to begin with; otherwise the last check would pass
    // without proving anything.
    ASSERT_NE(rig.e.Find("Camera Looker"), nullptr);
    rig.e.Destroy(rig.camObj);
    // The step gives the engine the chance to carry out the destruction and the clean-up that goes
    // with it.
    rig.Step();
    EXPECT_EQ(rig.e.Find("Camera Looker"), nullptr);
}

} // namespace
