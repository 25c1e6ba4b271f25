/*
 * Checks how a vehicle is turned in the air: by the player's input, by the braking of leftover
 * spin and by a dive. The torque tests write the vehicle's state by hand, call one torque method
 * and compare the vector it returns. One further test lets the control act on the rigid body and
 * reads the spin after a single physics step. Every table row builds a new rig, so no spin or flag
 * carries over to the next.
 */
#include <gtest/gtest.h>

#include "platform/physics/PhysicsWorld.h"
#include "stunts/FlipControl.h"
#include "vehicle/VehicleParentRig.h"
#include "world/GlobalControl.h"

using namespace fr;
using fr::test::VehicleParentRig;

namespace {

// An upright airborne vehicle with the race controller's air-control settings and a hand-set hub.
struct FlipRig : VehicleParentRig {
    FlipControl* fc = nullptr;

    FlipRig() : VehicleParentRig(false) {
        fc = root->AddComponent<FlipControl>();
        // The expected torques below are multiples of these powers. Roll is negative, so its input
        // turns the other way.
        fc->flipPower = {10, 10, -10};
        fc->rotationCorrection = Vec3::zero();
        fc->stopFlip = true;
        rb->angularDrag = 0;
        vp->forwardDir = {0, 0, 1};
        vp->rightDir = {1, 0, 0};
        vp->upDir = {0, 1, 0};
        vp->upDot = 1;
        // The spin is cleared after the step, not before it, so that whatever the step added
        // cannot enter the rates measured later.
        Step();
        rb->SetAngularVelocity(Vec3::zero());
    }
    // Components are in the order pitch, yaw, roll. The spin is only what the control is told; the
    // rigid body itself is not turned.
    void Input(Vec3 pitchYawRoll, Vec3 spin) {
        vp->pitchInput = pitchYawRoll.x;
        vp->yawInput = pitchYawRoll.y;
        vp->rollInput = pitchYawRoll.z;
        vp->localAngularVel = spin;
    }
};

TEST(FlipControl, InputTorqueWithTheRaceSettings) {
    // Most rows follow input x power - spin x (1 - |input|) x power on each axis. Half input at
    // spin 2 gives 5 - 2 x 0.5 x 10 = -5. Two cases leave this rule: input against a fast spin
    // brakes with spin x power alone, and free spin drops the damping term.
    struct Row {
        Vec3 input, spin;
        bool freeSpin;
        Vec3 torque;
        const char* why;
    } rows[] = {
        {{1, 0, 0}, {}, false, {10, 0, 0}, "full pitch: 10"},
        {{0, 0, 1}, {}, false, {0, 0, -10}, "roll power is negative: turns against the input"},
        {{-1, 0, 0}, {2, 0, 0}, false, {-20, 0, 0}, "against a 2 rad/s spin: first brake it, -2 x 10"},
        {{1, 0, 0}, {2, 0, 0}, false, {10, 0, 0}, "with the spin: full input, no damping at |i| = 1"},
        {{-1, 0, 0}, {0.5f, 0, 0}, false, {-10, 0, 0}, "a slow spin is not braked first"},
        {{0.5f, 0, 0}, {2, 0, 0}, false, {-5, 0, 0}, "half input: 5 - 2 x 0.5 x 10"},
        {{0, 0, 0}, {0, 3, 0}, false, {0, -30, 0}, "no input damps by the power"},
        {{0, 0, -1}, {0, 0, 3}, false, {0, 0, 10}, "negative power: input -1 pushes along a positive spin"},
        {{0.5f, 0, 0}, {2, 0, 0}, true, {5, 0, 0}, "free spin: input times power only"},
    };
    for (const Row& r : rows) {
        FlipRig rig;
        rig.fc->freeSpinFlip = r.freeSpin;
        rig.Input(r.input, r.spin);
        const Vec3 t = rig.fc->FlipTorque();
        EXPECT_NEAR(t.x, r.torque.x, 1e-5f) << r.why;
        EXPECT_NEAR(t.y, r.torque.y, 1e-5f) << r.why;
        EXPECT_NEAR(t.z, r.torque.z, 1e-5f) << r.why;
    }
}

TEST(FlipControl, StopTorqueDampsAxesWithoutInput) {
    // The braking is spin x 10 x upDot to the power 8, against the spin. At upDot 0.5 that leaves
    // 2 x 10 x 0.0039, about 0.078. The even power would turn -1 into 1, so the upside-down row
    // shows that a negative upDot counts as 0. Roll brakes too, although its power is negative.
    struct Row {
        Vec3 input, spin;
        float upDot, sqrVel;
        Vec3 torque;
        const char* why;
    } rows[] = {
        {{0, 0, 0}, {2, 0, 0}, 1, 0, {-20, 0, 0}, "upright: factor 10"},
        {{1, 0, 0}, {2, 0, 0}, 1, 0, {0, 0, 0}, "an axis with input is left alone"},
        {{0, 0, 0}, {0, 0, 2}, 0.5f, 0, {0, 0, -2 * 10 * 0.00390625f}, "tilted: 0.5 to the power 8"},
        {{0, 0, 0}, {0, 0, 2}, -1, 0, {0, 0, 0}, "upside down: no stop"},
        {{0, 0, 0}, {0, 2, 0}, 1, 4, {0, 0, 0}, "yaw only when moving"},
    };
    for (const Row& r : rows) {
        FlipRig rig;
        rig.Input(r.input, r.spin);
        rig.vp->upDot = r.upDot;
        rig.vp->sqrVelMag = r.sqrVel;
        const Vec3 t = rig.fc->StopTorque();
        EXPECT_NEAR(t.x, r.torque.x, 1e-5f) << r.why;
        EXPECT_NEAR(t.y, r.torque.y, 1e-5f) << r.why;
        EXPECT_NEAR(t.z, r.torque.z, 1e-5f) << r.why;
    }
}

TEST(FlipControl, ActsOnlyInTheAir) {
    // The expected rate is torque x time, 10 x 0.02 = 0.2 rad/s, with no inertia in it.
    struct Row {
        int grounded;
        bool crashing, disableDuringCrash;
        float pitchRate;
        const char* why;
    } rows[] = {
        {0, false, false, 10 * 0.02f, "airborne: the pitch torque turns it"},
        {1, false, false, 0, "a wheel on the ground: nothing"},
        {0, true, true, 0, "crashing with the switch on: nothing"},
        {0, true, false, 10 * 0.02f, "crashing without the switch: still controls"},
    };
    for (const Row& r : rows) {
        FlipRig rig;
        rig.vp->groundedWheels = r.grounded;
        rig.vp->crashing = r.crashing;
        rig.fc->disableDuringCrash = r.disableDuringCrash;
        rig.Input({1, 0, 0}, {});
        // The control and the physics are run by hand, one after the other, instead of through the
        // rig's Step, so this one torque is all the control adds before the spin is read.
        rig.fc->FixedUpdate();
        rig.e.GetSystem<PhysicsWorld>().PhysicsStep(0.02f);
        EXPECT_NEAR(rig.rb->angularVelocity().x, r.pitchRate, 1e-5f) << r.why;
    }
}

TEST(FlipControl, DiveTurnsTheNoseDownAlongTheFlight) {
    FlipRig rig;
    // A static that belongs to no rig, so the test sets the up direction it relies on.
    GlobalControl::worldUpDir = Vec3::up();
    rig.fc->diveFactor = 2;
    rig.rb->SetVelocity({0, 0, 50});
    // The speed is given to the body and to the vehicle's own field separately, as no vehicle
    // update runs here to carry it over.
    rig.vp->velMag = 50;
    rig.fc->velDir = LookRotation({0, 0, 50}, Vec3::up());
    const Vec3 t = rig.fc->DiveTorque();
    EXPECT_NEAR(t.x, -1, 1e-5f) << "left axis x 0.5 x 1 x 2";
    EXPECT_NEAR(t.y, 0, 1e-6f);
}

} // namespace
