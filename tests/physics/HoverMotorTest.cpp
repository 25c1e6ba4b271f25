/*
 * Checks how an engine turns the hub's throttle, brake, boost and speed into the target speed,
 * target force and float switch of its hover wheel, and into the pitch of its sound. A fresh rig
 * is stepped once so that everything has started; the test then writes the hub's inputs and calls
 * FixedUpdate() itself. Results are read right after that call, with no further physics step in
 * between.
 */
#include <gtest/gtest.h>

#include "physics/HoverRig.h"
#include "vehicle/HoverMotor.h"

using namespace fr;
using fr::test::HoverRig;

namespace {

struct MotorRig : HoverRig {
    HoverMotor* m = nullptr;
    HoverWheel* w = nullptr;
    MotorRig() {
        w = Unit(3); // out of reach: no forces, only the engine's targets
        m = Child("Engine")->AddComponent<HoverMotor>();
        m->ignition = true;
        m->wheels = {w};
        // The step comes last, so the motor is already switched on and linked to its unit when the
        // engine first runs it.
        Step();
    }
};

// Half throttle at 25 m/s shows both results: the target speed is 0.5 x 50 = 25, while the force
// is the curve's 0.5 at that speed times the 0.5 input, 0.25. Boost at rest multiplies both by
// 1.1, giving 55 and 1.1.
TEST(HoverMotor, ThrottleBecomesTargetSpeedAndThrust) {
    struct Row {
        bool ignition, brakeIsReverse, boost;
        float health, accel, brake, speed;
        float actualInput, targetSpeed, targetForce;
        bool doFloat;
        const char* why;
    } rows[] = {
        {true, false, false, 1, 0, 0, 0, 0, 0, 0, true, "no input: Sign(0) = 1 and the curve gives 0"},
        {true, false, false, 1, 1, 0, 0, 1, 50, 1, true, "full throttle: top speed is the last key, 50"},
        {true, false, false, 1, 0.5f, 0, 25, 0.5f, 25, 0.25f, true, "half way up the curves"},
        {true, false, false, 0.5f, 1, 0, 0, 1, 50, 0.5f, true, "health scales thrust"},
        {true, true, false, 1, 0, 1, 0, -1, -50, 1, true, "brake as reverse"},
        {true, false, false, 1, 0, 1, 0, 0, 0, 0, true, "brake without reverse is no input"},
        {false, false, false, 1, 1, 0, 0, 1, 0, 0, false, "no ignition: nothing, and no float"},
        {true, false, false, 0, 1, 0, 0, 1, 50, 0, false, "a dead engine does not float"},
        {true, false, true, 1, 1, 0, 0, 1, 55, 1.1f, true, "boost: 1 + b with b = 0.1 at rest"},
    };
    for (const Row& r : rows) {
        MotorRig rig;
        rig.m->ignition = r.ignition;
        rig.m->health = r.health;
        rig.vp->brakeIsReverse = r.brakeIsReverse;
        rig.vp->accelInput = r.accel;
        rig.vp->brakeInput = r.brake;
        rig.vp->localVelocity = {0, 0, r.speed};
        rig.vp->boostButton = r.boost;
        // The button and the flag are raised together, and the row stops below if boosting does
        // not follow, since its other numbers would then mean nothing.
        rig.m->boostReleased = r.boost;
        rig.m->FixedUpdate();
        ASSERT_EQ(rig.m->boosting, r.boost) << r.why;
        EXPECT_NEAR(rig.m->actualInput, r.actualInput, 1e-5f) << r.why;
        EXPECT_NEAR(rig.w->targetSpeed, r.targetSpeed, 1e-4f) << r.why;
        EXPECT_NEAR(rig.w->targetForce, r.targetForce, 1e-5f) << r.why;
        EXPECT_EQ(rig.w->doFloat, r.doFloat) << r.why;
    }
}

// With b = 0.2 the curve is read at 49.8 instead of 50, and the result is then raised by a factor
// of 1.2.
TEST(HoverMotor, BoostReadsTheThrustCurveSlower) {
    MotorRig rig;
    rig.vp->accelInput = 1;
    rig.vp->localVelocity = {0, 0, 50};
    rig.vp->boostButton = true;
    rig.m->boostReleased = true;
    rig.m->FixedUpdate();
    ASSERT_TRUE(rig.m->boosting);
    const float b = 0.2f; // boost power at 50 m/s
    EXPECT_NEAR(rig.w->targetForce, rig.m->forceCurve.Evaluate(50 - b) * (1 + b), 1e-6f);
    EXPECT_GT(rig.w->targetForce, 0) << "at top speed thrust remains only while boosting";
}

// Revs are the input times what the thrust curve has lost: at 25 m/s the curve gives 0.5, so full
// throttle yields 1 x (1 - 0.5) = 0.5.
TEST(HoverMotor, RevsFollowInputAndSpeed) {
    struct Row {
        float accel, steer, speed, pitch;
        const char* why;
    } rows[] = {
        {1, 0, 0, 0, "at rest the thrust curve is 1: no revs yet"},
        {1, 0, 50, 1, "full throttle at top speed"},
        {1, 0, 25, 0.5f, "half way"},
        {0, 1, 50, 0.5f, "steering alone revs half"},
        {0.2f, 1, 50, 0.5f, "the larger of throttle and half the steering"},
    };
    for (const Row& r : rows) {
        MotorRig rig;
        rig.m->gameObject().AddComponent<AudioSource>();
        // The rig has already started the motor by now, so the new sound source is linked by hand.
        rig.m->snd = rig.m->gameObject().GetComponent<AudioSource>();
        rig.vp->accelInput = r.accel;
        rig.vp->steerInput = r.steer;
        rig.vp->localVelocity = {0, 0, r.speed};
        rig.m->FixedUpdate();
        rig.m->Update();
        EXPECT_NEAR(rig.m->targetPitch, r.pitch, 1e-5f) << r.why;
    }
}

} // namespace
