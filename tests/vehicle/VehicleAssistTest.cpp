/*
 * Measures the driving assists by what they do to a rigid body. The hub is switched off and its
 * motion fields are written by hand; the assist reads them and pushes the body, and the velocity
 * gained in one 0.02 s step shows the force or torque. The body itself starts at rest, so hub
 * speed and body speed are deliberately unrelated. Some tests call YawAssistTorque or FixedUpdate
 * on their own, without the physics step, and must then prepare the state a full run would have
 * supplied.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "vehicle/VehicleAssist.h"
#include "vehicle/VehicleParentRig.h"
#include "world/GlobalControl.h"

using namespace fr;
using fr::test::VehicleParentRig;

namespace {

// A four-wheeled vehicle (wheel slots only) whose hub state is set by hand. Apply() runs the
// assist once and one simulation step, so forces show as velocity changes of a x 0.02 s.
struct AssistRig : VehicleParentRig {
    VehicleAssist* va = nullptr;

    AssistRig() : VehicleParentRig(false) {
        // The slots stay empty: the tests need only their number, which is what the grounded
        // wheels are divided by.
        vp->wheels.resize(4);
        va = root->AddComponent<VehicleAssist>();
        vp->forwardDir = {0, 0, 1};
        vp->rightDir = {1, 0, 0};
        vp->upDir = {0, 1, 0};
        vp->upDot = 1;
        rb->angularDrag = 0; // so torques read exactly as a x dt
        // Lets the components start. The velocities are zeroed afterwards so that nothing from
        // this first step is counted in a later measurement.
        Step();
        rb->SetVelocity(Vec3::zero());
        rb->SetAngularVelocity(Vec3::zero());
    }
    void Apply() {
        // The assist is run by hand and followed by the physics alone. A full Step would run
        // FixedUpdate again and apply the force twice.
        va->FixedUpdate();
        e.GetSystem<PhysicsWorld>().PhysicsStep(0.02f);
    }
};

TEST(VehicleAssist, GroundedFactorIsAllOrNothing) {
    // The factor is an integer quotient: 3 / 4 gives 0 and 4 / 4 gives 1. In the hover row 2 / 2
    // gives 1, where counting against the four wheel slots would give 0.
    struct Row {
        bool basedOnWheels, hover;
        int grounded, hoverUnits;
        float factor;
        const char* why;
    } rows[] = {
        {true, false, 3, 0, 0, "three of four wheels: integer division gives 0"},
        {true, false, 4, 0, 1, "every wheel down"},
        {false, false, 1, 0, 1, "not based on wheels"},
        {true, true, 2, 2, 1, "a hover vehicle counts its units"},
    };
    for (const Row& r : rows) {
        AssistRig rig;
        rig.va->basedOnWheelsGrounded = r.basedOnWheels;
        rig.va->driftSpinAssist = 1;
        rig.va->driftSpinSpeed = 2;
        // Without downforce the yaw assist is what remains to be measured: steering 1 x speed 2 x
        // factor 1 for 0.02 s gives 0.04 rad/s.
        rig.va->downforce = 0;
        rig.vp->hover = r.hover;
        rig.vp->hoverWheels.resize(size_t(r.hoverUnits));
        rig.vp->groundedWheels = r.grounded;
        rig.vp->steerInput = 1;
        rig.vp->localVelocity = {10, 0, 5};
        rig.Apply();
        EXPECT_EQ(rig.va->groundedFactor, r.factor) << r.why;
        EXPECT_NEAR(rig.rb->angularVelocity().y, 2 * r.factor * 0.02f, 1e-5f) << r.why;
    }
}

TEST(VehicleAssist, YawAssistFollowsSteeringAndDirection) {
    // The expected torque is steering x spin speed, with its sign turned when backing up on the
    // brake, less the current yaw rate: 1 x 2 - 0.5 = 1.5, and 0 x 2 - 1 = -1.
    struct Row {
        float steer, forward, accel, brake, yawRate;
        bool accelAxisIsBrake;
        float torque;
        const char* why;
    } rows[] = {
        {1, 5, 0, 0, 0, false, 2, "forward: steering times spin speed"},
        {1, 5, 0, 0, 0.5f, false, 1.5f, "the current yaw rate is taken off"},
        {1, -5, 0, 1, 0, false, -2, "backing up on the brake turns the other way"},
        {1, -5, 1, 0, 0, false, 2, "backing up with throttle the larger: forward sense"},
        {1, -5, 0.5f, 0.5f, 0, false, 2, "a tie goes to the throttle"},
        {1, -5, -1, 0, 0, true, -2, "throttle axis as brake: the throttle's sign"},
        {0, 5, 0, 0, 1, false, -1, "no steering damps the yaw rate"},
    };
    for (const Row& r : rows) {
        AssistRig rig;
        rig.va->driftSpinAssist = 1;
        rig.va->driftSpinSpeed = 2;
        rig.vp->groundedWheels = 4;
        // YawAssistTorque is called without FixedUpdate, which would otherwise work this factor
        // out, so it has to be supplied.
        rig.va->groundedFactor = 1;
        rig.vp->steerInput = r.steer;
        rig.vp->accelInput = r.accel;
        rig.vp->brakeInput = r.brake;
        rig.vp->accelAxisIsBrake = r.accelAxisIsBrake;
        rig.vp->localVelocity = {10, 0, r.forward}; // curve at 10 m/s sideways: 1
        // The yaw rate is taken from the hub's field. The body is not turning here, so the damping
        // rows would fail if the assist asked the body instead.
        rig.vp->localAngularVel = {0, r.yawRate, 0};
        EXPECT_NEAR(rig.va->YawAssistTorque(), r.torque, 1e-5f) << r.why;
    }
}

TEST(VehicleAssist, AutoSteerDriftSeeksTheDriftAngle) {
    AssistRig rig;
    rig.va->autoSteerDrift = true;
    rig.va->driftSpinAssist = 1;
    rig.va->driftSpinSpeed = 1;
    rig.va->groundedFactor = 1;
    // Half steering separates the two cases: the full drift angle is 70 when the signs match, and
    // the raw steering gives 0.5 x 70 = 35 when they differ.
    rig.vp->steerInput = 0.5f;
    rig.vp->localVelocity = {10, 0, 10}; // sliding right: the steering's sign matches, so full angle
    // Called for its side effect of updating targetDriftAngle; the torque returned does not matter
    // here.
    rig.va->YawAssistTorque();
    EXPECT_FLOAT_EQ(rig.va->targetDriftAngle, -70);
    rig.vp->localVelocity = {-10, 0, 10};
    rig.va->YawAssistTorque();
    EXPECT_FLOAT_EQ(rig.va->targetDriftAngle, -35) << "signs differ: the raw steering";
    rig.vp->steerInput = 0;
    // The sideways slide from above is still set, so a zero result shows that sliding alone does
    // not start the assist.
    EXPECT_NEAR(rig.va->YawAssistTorque(), 0, 1e-6f) << "no steering, no yaw rate: k = 0";
}

TEST(VehicleAssist, DownforceAndFallLimit) {
    // `dvy` is acceleration x 0.02 s. Downforce reaches 1 m/s^2 at 20 m/s, hence 0.02. The fall
    // limit answers with the whole vertical speed and not the excess over 10: 12 x 0.02 = 0.24.
    struct Row {
        int grounded;
        float forward, up, fallLimit;
        bool upwards, inAir, invert;
        float dvy;
        const char* why;
    } rows[] = {
        {4, 20, 0, kInfinity, false, false, false, -0.02f, "full curve at 20 m/s"},
        {4, 10, 0, kInfinity, false, false, false, -0.01f, "half way"},
        {0, 20, 0, kInfinity, false, false, false, 0, "airborne: no downforce"},
        {0, 20, 0, kInfinity, false, true, false, -0.02f, "kept in the air when asked"},
        {4, -20, 0, kInfinity, false, false, true, 0.02f, "inverted in reverse"},
        {0, 0, -12, 10, false, false, false, 0.24f, "falling faster than the limit meets a counter-force"},
        {0, 0, -12, kInfinity, false, false, false, 0, "the default limit never acts"},
        {0, 0, 12, 10, false, false, false, 0, "rising is not limited by default"},
        {0, 0, 12, 10, true, false, false, -0.24f, "unless asked"},
    };
    for (const Row& r : rows) {
        AssistRig rig;
        rig.vp->groundedWheels = r.grounded;
        rig.va->groundedFactor = 1;
        rig.va->fallSpeedLimit = r.fallLimit;
        rig.va->applyFallLimitUpwards = r.upwards;
        rig.va->applyDownforceInAir = r.inAir;
        rig.va->invertDownforceInReverse = r.invert;
        // Only the hub is told about this motion. The body is at rest without gravity, so its
        // vertical speed after the step comes from the assist alone.
        rig.vp->localVelocity = {0, r.up, r.forward};
        rig.Apply();
        EXPECT_NEAR(rig.rb->velocity().y, r.dvy, 1e-5f) << r.why;
    }
}

TEST(VehicleAssist, AngularDragRisesJustAfterTakeOff) {
    AssistRig rig;
    rig.va->angularDragOnJump = true;
    rig.rb->angularDrag = 0.05f;
    // The rig had the body's drag at 0 when the components started, so the value to return to is
    // set along with the body's own.
    rig.va->initialAngularDrag = 0.05f;
    rig.vp->groundedWheels = 4;
    // One grounded run first, so that the next airborne run counts as a take-off.
    rig.va->FixedUpdate();
    rig.vp->groundedWheels = 0;
    int raised = 0;
    for (int i = 0; i < 20; ++i) {
        rig.va->FixedUpdate();
        // Counts the steps with raised drag. The timer loses 2 per step from 20: after nine steps
        // 2 are left, and the tenth brings it to 0 and restores the drag.
        raised += rig.rb->angularDrag == 10;
    }
    EXPECT_EQ(raised, 9) << "20 hundredths at F = 2: the tenth airborne step is back to normal";
    EXPECT_EQ(rig.rb->angularDrag, 0.05f);
    // Touching down again readies a second take-off, this time with upDot at 0.3, which must leave
    // the drag alone.
    rig.vp->groundedWheels = 4;
    rig.va->FixedUpdate();
    rig.vp->groundedWheels = 0;
    rig.vp->upDot = 0.3f;
    rig.va->FixedUpdate();
    EXPECT_EQ(rig.rb->angularDrag, 0.05f) << "not while tipped over";
}

TEST(VehicleAssist, RollOverHelpNeedsGroundBesideAStrandedVehicle) {
    // The expected torque is -rightDot for the automatic roll and -steer for the steered one, so
    // steering of -0.5 gives +0.5 and a spin of 0.5 x 0.02 = 0.01 rad/s.
    struct Row {
        float upDot, rightDot, steer;
        bool autoRoll, steerRoll, wallBeside, rolledOver;
        float rollTorque;
        const char* why;
    } rows[] = {
        {0.8f, 1, 0, true, false, true, false, 0, "upDot exactly 0.8 gives no help"},
        {0, 1, 0, true, false, true, true, -1, "on its side: rolls against rightDot"},
        {0, -1, 0, true, false, true, true, 1, "the other side"},
        {0, 1, 0, true, false, false, false, 0, "nothing within reach: not rolled over"},
        {0, 1, -0.5f, false, true, true, true, 0.5f, "the steering rolls it"},
    };
    for (const Row& r : rows) {
        AssistRig rig;
        // The assist looks for ground through this mask, so it must include the layer the wall is
        // on.
        GlobalControl::groundMaskStatic = kAllLayers;
        if (r.wallBeside) {
            GameObject* wall = rig.e.CreateObject("Ground");
            // The wall is 1 m thick and centred at 1.2, which puts its near face 0.7 m to the side
            // of the vehicle's origin.
            wall->transform().SetPosition({1.2f, 0, 0});
            wall->AddComponent<BoxCollider>()->size = {1, 10, 10};
        }
        // Gives the new collider a step to take its place in the world before the assist searches
        // for it. Any spin picked up meanwhile is cleared so that only Apply is measured.
        rig.Step();
        rig.rb->SetAngularVelocity(Vec3::zero());
        rig.va->autoRollOver = r.autoRoll;
        rig.va->steerRollOver = r.steerRoll;
        rig.va->rollSpeedThreshold = 1;
        rig.va->downforce = 0;
        rig.vp->groundedWheels = 0;
        rig.vp->upDot = r.upDot;
        rig.vp->rightDot = r.rightDot;
        rig.vp->steerInput = r.steer;
        rig.Apply();
        EXPECT_EQ(rig.va->rolledOver, r.rolledOver) << r.why;
        EXPECT_NEAR(rig.rb->angularVelocity().z, r.rollTorque * 0.02f, 1e-5f) << r.why;
    }
}

} // namespace
