/*
 * Checks how steering input becomes a steering amount limited by speed, how suspensions move
 * towards it, and how their angle ends up as degrees on the wheel. The curve tests call
 * SpeedFactor() on a bare component, while the others step a two-wheel car. In the car the input
 * goes from the hub through the steering control to each suspension, and from there to the wheel.
 * A test that wants to set one link by hand must switch off the one before it.
 */
#include <gtest/gtest.h>

#include "physics/SteeringControl.h"
#include "physics/WheelRig.h"

using namespace fr;
using fr::test::WheelRig;

namespace {

// A car whose hub is switched off, so the test sets its speed and steering input by hand.
struct SteerRig : WheelRig {
    SteeringControl* sc = nullptr;
    SteerRig() {
        Ground();
        AddWheel({0.8f, -0.3f, 1.3f}, true);
        AddWheel({-0.8f, -0.3f, 1.3f}, false);
        sc = e.CreateObject("Steering Wheel", &root->transform())->AddComponent<SteeringControl>();
        sc->steeredWheels = {s[0], s[1]};
        Step(); // everything starts
        // Switched off only after that step, so the hub has started by the time the tests write to
        // it.
        vp->SetEnabled(false);
    }
};

// Between its two ends the curve is a line, so 15 m/s gives 1 - 0.9 x 15 / 30 = 0.55. With
// applyInReverse the size of the speed is used; without it -30 is looked up as it is and gets the
// first key's value, 1.
TEST(SteeringControl, SpeedLimitFollowsTheDefaultCurve) {
    struct Row {
        float speed;
        bool applyInReverse;
        bool limitSteer;
        float expected;
        const char* why;
    } rows[] = {
        {0, true, true, 1, "at rest: full steering"},
        {30, true, true, 0.1f, "at 30 m/s: the curve's end"},
        {-30, true, true, 0.1f, "reversing at 30 m/s is limited too"},
        {-30, false, true, 1, "without applyInReverse the negative speed is off the curve's start"},
        {15, true, true, 0.55f, "half way along the straight line"},
        {60, true, true, 0.1f, "past the last key the curve holds"},
        {30, true, false, 1, "limit off"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        SteeringControl sc;
        sc.applyInReverse = r.applyInReverse;
        sc.limitSteer = r.limitSteer;
        EXPECT_NEAR(sc.SpeedFactor(r.speed), r.expected, 1e-4f);
    }
}

// A stretch of 2 reads 60 m/s as 30 and 30 m/s as 15. With a stretch of zero, rest and movement
// need different answers.
TEST(SteeringControl, CurveStretchDividesTheSpeed) {
    SteeringControl sc;
    sc.steerCurveStretch = 2;
    EXPECT_NEAR(sc.SpeedFactor(60), 0.1f, 1e-4f);
    EXPECT_NEAR(sc.SpeedFactor(30), 0.55f, 1e-4f);
    sc.steerCurveStretch = 0;
    EXPECT_NEAR(sc.SpeedFactor(0), 1, 1e-4f) << "a zero stretch at rest: the curve's start, not 0/0";
    EXPECT_NEAR(sc.SpeedFactor(5), 0.1f, 1e-4f) << "and its far end while moving";
    EXPECT_NEAR(sc.SpeedFactor(-5), 0.1f, 1e-4f);
}

TEST(SteeringControl, FullInputAtThirtyGivesATenth) {
    SteerRig r;
    r.vp->steerInput = 1;
    r.vp->localVelocity = {0, 0, 30};
    r.Step();
    EXPECT_NEAR(r.sc->steerAmount, 0.1f, 1e-4f);
    r.vp->localVelocity = {0, 0, 0};
    r.Step();
    // Back at rest a single step restores the full amount: the limit follows the speed at once,
    // and any smoothing happens later, in the suspension.
    EXPECT_NEAR(r.sc->steerAmount, 1, 1e-4f);
}

TEST(SteeringControl, SwitchesOnEachSuspension) {
    struct Row {
        bool enabled, inverted;
        float factor;
        float target;
        const char* why;
    } rows[] = {
        {true, false, 1, 1, "follows the steering"},
        {false, false, 1, 0, "steering off drifts back to straight"},
        {true, true, 1, -1, "inverted steers the other way"},
        {true, false, 0.5f, 0.5f, "steerFactor scales the amount"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        SteerRig r;
        r.s[0]->steerEnabled = row.enabled;
        r.s[0]->steerInverted = row.inverted;
        r.s[0]->steerFactor = row.factor;
        r.s[0]->steerAngle = 0.3f; // starts off the target
        r.vp->steerInput = 1;
        // One step moves 0.1 x F(2) = 20 % of the way.
        r.Step();
        // For the first row this is 0.3 + 0.7 x 0.2 = 0.44, and with steering off 0.3 - 0.3 x 0.2
        // = 0.24.
        EXPECT_NEAR(r.s[0]->steerAngle, 0.3f + (row.target - 0.3f) * 0.2f, 1e-4f);
        // Each step leaves 80 % of the gap, so after 200 more nothing measurable remains.
        r.Step(200);
        EXPECT_NEAR(r.s[0]->steerAngle, row.target, 1e-3f);
    }
}

TEST(SteeringControl, SteeringRangeGivesDegreesAndTurnsTheWheel) {
    struct Row {
        float angle, degrees;
        const char* why;
    } rows[] = {
        {0, 0, "centre of -30..30"},
        {1, 30, "full right"},
        {-1, -30, "full left"},
        {0.5f, 15, "half right"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        SteerRig r;
        // Otherwise the control would pull the angle written below towards its own steering
        // amount.
        r.sc->SetEnabled(false);
        r.s[0]->steerRangeMin = -30;
        r.s[0]->steerRangeMax = 30;
        r.s[0]->steerAngle = row.angle;
        r.Step();
        EXPECT_NEAR(r.s[0]->steerDegrees, row.degrees, 1e-4f);
        // Euler angles may read back as 330 instead of -30; DeltaAngle brings both to the same
        // signed value.
        EXPECT_NEAR(DeltaAngle(0, r.w[0]->transform().localEulerAngles().y), row.degrees, 1e-3f);
    }
}

TEST(SteeringControl, SteeringWheelTurnsItsOwnObject) {
    SteerRig r;
    r.sc->rotate = true;
    r.sc->maxDegreesRotation = 90;
    r.sc->rotationOffset = 0;
    r.sc->steerRate = 1; // snaps
    r.vp->steerInput = 0.5f;
    r.Step(2);
    // Half input gives 0.5 x 90 degrees with no offset.
    EXPECT_NEAR(r.sc->steerRot, 45, 1e-3f);
    EXPECT_NEAR(DeltaAngle(0, r.sc->transform().localEulerAngles().z), 45, 1e-2f);
}

} // namespace
