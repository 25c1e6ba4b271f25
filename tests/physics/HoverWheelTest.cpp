/*
 * Checks a hover unit from its ground contact to the accelerations it puts on the vehicle, and its
 * being knocked off and put back. Some tests run whole steps, so that start-up, the ground check
 * and the forces act together, and then read the body's velocity. Others run no step: they write
 * the contact, compression and hub values by hand and call the acceleration methods directly,
 * which isolates the arithmetic. A new rig for each row keeps velocity and mass from carrying
 * over.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "physics/HoverRig.h"
#include "platform/physics/Physics.h"
#include "platform/render/MeshFilter.h"

using namespace fr;
using fr::test::HoverRig;

namespace {

// Compression is the ground distance over the hover distance, so 0 means touching the ground and 1
// means full height. At 0.25 m of 1 m it is 0.25, the curve gives 0.75, and a float force of 10
// makes 7.5 m/s^2.
TEST(HoverWheel, CompressionAndFloatFollowTheHeightAboveGround) {
    struct Row {
        float height, compression, floatAccel;
        const char* why;
    } rows[] = {
        {0.25f, 0.25f, 7.5f, "low: the default curve gives 1 - compression"},
        {0.5f, 0.5f, 5, "half height"},
        {0.9f, 0.9f, 1, "near full height, little float"},
        {3, 1, 0, "out of reach: airborne, compression 1, no force"},
    };
    for (const Row& r : rows) {
        HoverRig rig;
        rig.root->transform().SetPosition({0, r.height, 0});
        HoverWheel* w = rig.Unit(0);
        w->floatForce = 10;
        w->doFloat = true;
        rig.Step();
        EXPECT_NEAR(w->compression, r.compression, 1e-4f) << r.why;
        EXPECT_EQ(w->grounded, r.height < 1) << r.why;
        // One step of 0.02 s turns the acceleration into speed: 7.5 x 0.02 = 0.15 m/s. Gravity is
        // off in this rig, so nothing has to be subtracted.
        EXPECT_NEAR(rig.rb->velocity().y, r.floatAccel * 0.02f, 1e-4f) << r.why;
        if (!w->grounded) {
            // Without a hit the contact is still filled in, with the full hover distance, the
            // unit's own up direction and no collider, so readers never meet values left from an
            // earlier hit.
            EXPECT_EQ(w->contactPoint.distance, w->hoverDistance) << r.why;
            EXPECT_EQ(w->contactPoint.normal, w->upDir) << r.why;
            EXPECT_FALSE(w->contactPoint.col) << r.why;
        } else {
            EXPECT_EQ(w->contactPoint.col.get(), rig.ground->GetComponent<BoxCollider>()) << r.why;
        }
    }
}

TEST(HoverWheel, FullHeightGivesNoFloatAndNoDrive) {
    HoverRig rig;
    HoverWheel* w = rig.Unit(0);
    w->doFloat = true;
    w->targetSpeed = 1;
    w->targetForce = 50;
    w->compression = 1; // contact distance equal to hoverDistance
    // Called before any step, so the result depends on the compression written above and not on a
    // ground check.
    EXPECT_EQ(w->FloatAccel(0), 0) << "the default curve is 0 at closeness 0";
    // Drive is faded by 1 - compression: raise the body to full height and nothing moves it.
    rig.root->transform().SetPosition({0, 1.5f, 0});
    // At 1.5 m the ground is beyond the 1 m reach. The step replaces the hand-set compression with
    // its own result, which must again be 1.
    rig.Step();
    EXPECT_EQ(rig.rb->velocity(), Vec3::zero());
    EXPECT_EQ(w->compression, 1);
}

// A unit with no hover distance sits at the body's origin. Dividing distance by hover distance
// would give no usable number here, and a NaN passed to the body would spoil its velocity from
// then on.
TEST(HoverWheel, ZeroHoverDistanceNeverFloats) {
    HoverRig rig;
    HoverWheel* w = rig.Unit(0, 0);
    w->doFloat = true;
    rig.Step();
    EXPECT_EQ(w->compression, 1) << "0 / 0 must not reach the body as NaN";
    EXPECT_TRUE(rig.rb->velocity().isFinite());
}

// Braking is the brake input times the larger of the slip speed and 5, against the slip: half
// brake at 2 m/s gives 0.5 x 5 = 2.5. The handbrake counts double, hence 10. Thrust is the clamped
// target speed times force times side factor, so -0.5 x 4 x -1 = 2 on a flipped unit.
TEST(HoverWheel, BrakeUsesAtLeastFiveMetresPerSecond) {
    struct Row {
        float rx, forwardSpeed, accel, brake, ebrake, targetSpeed, targetForce, f, x;
        const char* why;
    } rows[] = {
        {2, 1, 0, 1, 0, 0, 0, 1, -5, "2 m/s counts as 5"},
        {8, 1, 0, 1, 0, 0, 0, 1, -8, "8 m/s counts as 8"},
        {-8, 1, 0, 1, 0, 0, 0, 1, 8, "brakes against the travel"},
        {2, 1, 0, 1, 0, 0, 0, -1, -5, "the side factor squares out of the brake"},
        {0, 1, 0, 1, 0, 0, 0, 1, -5, "at rest Sign(0) = 1 still pushes"},
        {2, 1, 0, 0.5f, 0, 0, 0, 1, -2.5f, "half brake"},
        {2, 1, 0, 0, 1, 0, 0, 1, -10, "handbrake strength 2"},
        {2, 0, 0.4f, 0, 0, 0, 0, 1, -2, "stopped: the throttle brakes"},
        {2, -3, 0.4f, 1, 0, 0, 0, 1, -2, "reversing: the throttle brakes, the brake does not"},
        {0, 1, 0, 0, 0, 3, 4, 1, 4, "thrust, target speed clamped to 1"},
        {0, 1, 0, 0, 0, -0.5f, 4, -1, 2, "reverse thrust on a flipped unit"},
    };
    for (const Row& r : rows) {
        HoverRig rig;
        HoverWheel* w = rig.Unit(0);
        // No step runs in this test, so the unit is given its hub by hand. A step would also let
        // start-up replace the side factor chosen by the row.
        w->vp = rig.vp;
        w->flippedSideFactor = r.f;
        w->contactPoint.relativeVelocity = {r.rx, 0, 0};
        w->targetSpeed = r.targetSpeed;
        w->targetForce = r.targetForce;
        rig.vp->localVelocity = {0, 0, r.forwardSpeed};
        rig.vp->accelInput = r.accel;
        rig.vp->brakeInput = r.brake;
        rig.vp->ebrakeInput = r.ebrake;
        EXPECT_FLOAT_EQ(w->LocalDriveAccel().x, r.x) << r.why;
    }
}

// Steering contributes minus the side factor x rate x factor, and grip contributes minus the side
// slip x friction. In the last row that is -1 x 1 x 1 + 1 x 2 = 1.
TEST(HoverWheel, SteeringAndSideGrip) {
    struct Row {
        float steerRate, steerFactor, f, rz, sideFriction, z;
        const char* why;
    } rows[] = {
        {0.5f, 2, 1, 0, 0, -1, "steering pushes against the side factor"},
        {0.5f, 2, -1, 0, 0, 1, "the other side"},
        {0, 0, 1, 2, 3, -6, "grip opposes side slip"},
        {1, 1, 1, -1, 2, 1, "both"},
    };
    for (const Row& r : rows) {
        HoverRig rig;
        HoverWheel* w = rig.Unit(0);
        w->vp = rig.vp;
        w->flippedSideFactor = r.f;
        w->steerRate = r.steerRate;
        w->steerFactor = r.steerFactor;
        w->sideFriction = r.sideFriction;
        w->contactPoint.relativeVelocity = {0, 0, r.rz};
        EXPECT_FLOAT_EQ(w->LocalDriveAccel().z, r.z) << r.why;
        // The unit's drive stays in its own x and z plane; vertical push comes from the float and
        // buffer methods.
        EXPECT_EQ(w->LocalDriveAccel().y, 0) << r.why;
    }
}

// Float is the force times the curve value less damping x clamped speed. Rising at 0.5 m/s gives
// 10 x (0.5 - 0.2 x 0.5) = 4; falling at 3 m/s counts as 1 and gives 10 x (0.5 + 0.2) = 7.
TEST(HoverWheel, FloatDampingAndBufferActOnVerticalSpeed) {
    struct Row {
        float distance, compression, speed, floatAccel, bufferAccel;
        const char* why;
    } rows[] = {
        {0.5f, 0.5f, 0, 5, 0, "at rest no damping"},
        {0.5f, 0.5f, 0.5f, 4, 0, "rising is damped; the buffer only pushes against a fall"},
        {0.5f, 0.5f, -3, 7, -1, "falling: damping adds, speed clamped to 1; buffer at half depth"},
        {0.1f, 0.1f, -0.5f, 10, -0.1f, "deep in the buffer: curve 0.1 of the way"},
    };
    for (const Row& r : rows) {
        HoverRig rig;
        HoverWheel* w = rig.Unit(0);
        w->floatForce = 10;
        w->floatDampening = 0.2f;
        w->bufferFloatForce = 2;
        w->bufferDistance = 1;
        w->contactPoint.distance = r.distance;
        w->compression = r.compression;
        EXPECT_NEAR(w->FloatAccel(r.speed), r.floatAccel, 1e-5f) << r.why;
        EXPECT_NEAR(w->BufferAccel(r.speed), r.bufferAccel, 1e-5f) << r.why;
    }
}

TEST(HoverWheel, StartSetsSideFactorAndLimitsTheBuffer) {
    HoverRig rig;
    HoverWheel* left = rig.Unit(0);
    left->bufferDistance = 3;
    HoverWheel* right = rig.Unit(0);
    // Turned the opposite way to the units the rig makes, so that start-up has to tell the two
    // sides apart by direction; both units share the same position.
    right->transform().SetLocalRotation(Euler(0, 90, 0));
    rig.Step();
    EXPECT_EQ(left->flippedSideFactor, 1) << "forward against the vehicle's right";
    EXPECT_EQ(right->flippedSideFactor, -1);
    EXPECT_EQ(left->bufferDistance, 1) << "never deeper than the hover height";
    EXPECT_FALSE(left->canDetach) << "infinite detach force";
    EXPECT_FALSE(left->detachedWheel);
}

TEST(HoverWheel, KnockedOffAndPutBackLeavesTheMassUnchanged) {
    struct Row {
        float bodyMass, unitMass, massWhileOff;
        const char* why;
    } rows[] = {
        {1, 0.05f, 0.95f, "the unit's mass leaves with it"},
        {1, 5, 0.001f, "a unit heavier than the vehicle never takes it to zero"},
    };
    for (const Row& r : rows) {
        HoverRig rig;
        rig.rb->mass = r.bodyMass;
        HoverWheel* w = rig.Unit(0);
        w->detachForce = 10;
        w->mass = r.unitMass;
        GameObject* visual = rig.Child("Visual", &w->gameObject());
        visual->AddComponent<MeshFilter>()->sharedMesh = Mesh::Cube();
        w->visualWheel = visual;
        // Detach force, mass and visual are set before this step because start-up decides from
        // them whether the unit can come off, and prepares the loose copy.
        rig.Step();
        ASSERT_TRUE(w->canDetach) << r.why;
        GameObject* loose = w->detachedWheel.get();
        ASSERT_TRUE(loose) << r.why;
        EXPECT_EQ(loose->name, "Car's Detached Wheel");
        EXPECT_EQ(loose->layer, Physics::NameToLayer("Detachable Part"));
        EXPECT_FALSE(loose->activeSelf()) << "kept inactive until knocked off";

        // A speed other than zero, so that a loose wheel left at rest would be noticed.
        rig.rb->SetVelocity({0, 0, 7});
        w->Detach();
        w->Detach(); // a second knock changes nothing
        EXPECT_FALSE(w->connected);
        EXPECT_TRUE(loose->activeSelf());
        EXPECT_FALSE(visual->activeSelf());
        EXPECT_NEAR(rig.rb->mass, r.massWhileOff, 1e-6f) << r.why;
        EXPECT_EQ(w->detachedBody->velocity(), Vec3(0, 0, 7)) << "flies off with the vehicle";

        w->Reattach();
        // A second call must not add the mass again.
        w->Reattach();
        EXPECT_TRUE(w->connected);
        EXPECT_FALSE(loose->activeSelf());
        EXPECT_TRUE(visual->activeSelf());
        // The heavy unit shows why the mass really taken matters: 1 - 5 is held at 0.001, and
        // adding the full 5 back would leave 5.001 instead of 1.
        EXPECT_FLOAT_EQ(rig.rb->mass, r.bodyMass) << r.why;
    }
}

TEST(HoverWheel, LooseCopyGoesWithTheUnit) {
    HoverRig rig;
    HoverWheel* w = rig.Unit(0);
    w->detachForce = 1;
    rig.Step();
    // A handle turns false once its object is destroyed, whereas a plain pointer could not be
    // tested after that.
    Handle<GameObject> loose = w->detachedWheel;
    ASSERT_TRUE(loose);
    rig.e.Destroy(&w->gameObject());
    rig.Step(2);
    EXPECT_FALSE(loose);
}

} // namespace
