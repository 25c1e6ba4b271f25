/*
 * Checks the gearbox: the rpm range of each gear, shifting by hand and by itself, the cut in drive
 * during a shift and the passage of rpm and torque. A gear of ratio r multiplies torque by r and
 * divides rpm by r on the way to the wheel; feedback comes back multiplied by r. Ranges, firstGear
 * and the start gear are settled by stepping, so startGear is set before the first Step() and
 * currentGear is only overwritten after it. The shift timer loses 2 per step.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "vehicle/DriveForce.h"
#include "vehicle/GearboxTransmission.h"
#include "vehicle/VehicleParentRig.h"

using namespace fr;
using fr::test::VehicleParentRig;

namespace {

// Reverse -3, neutral 0, first 3, second 2 behind an engine with rev limit 8 (K = 8000), driving one
// wheel record. The hub is a hand-set record: grounded, throttle on, rolling forward.
struct GearboxRig : VehicleParentRig {
    GearboxTransmission* box = nullptr;
    DriveForce* in = nullptr;
    DriveForce* wheel = nullptr;

    GearboxRig() : VehicleParentRig(false) {
        GameObject* obj = Child("Gearbox");
        in = obj->AddComponent<DriveForce>();
        // The last key of the curve, at 8, is where the gearbox gets its rev limit from.
        in->curve = AnimationCurve::EaseInOut(0, 0, 8, 1);
        box = obj->AddComponent<GearboxTransmission>();
        // Only the ratios are given; the rpm ranges start at 0 and are filled in by the gearbox
        // when it steps.
        box->gears = {{-3, 0, 0}, {0, 0, 0}, {3, 0, 0}, {2, 0, 0}};
        wheel = Child("Wheel Drive")->AddComponent<DriveForce>();
        box->outputDrives.push_back(wheel);
        vp->groundedWheels = 1;
        vp->accelInput = 1;
        vp->localVelocity.z = 10;
    }
    /// Wheels turning at `w` rpm in `gear`: the gearbox sees it as its input's feedback (w x ratio).
    void WheelSpeed(float w, int gear) {
        wheel->feedbackRPM = w;
        // In first gear 1170 rpm at the wheel becomes 3510 here; in neutral the ratio of 0 makes
        // it 0. The value belongs to the given gear, so after a shift it has to be set again.
        in->feedbackRPM = w * box->gears[size_t(gear)].ratio;
    }
};

// Ranges are in rpm at the wheel. First gear ends at 8000 / 3 x 0.5 = 1333.3 and second starts at
// 1000, so neighbouring gears overlap by 333.3. The automatic places its shift points inside that
// overlap.
TEST(GearboxTransmission, RpmRangesFromTheRatios) {
    GearboxRig r;
    r.Step();
    ASSERT_FLOAT_EQ(r.box->maxRPM, 8) << "rev limit read from the input's curve";
    struct Row {
        int gear;
        float minRPM, maxRPM;
        const char* why;
    } rows[] = {
        {0, 8000 / -3.0f * 0.5f, 0, "reverse: K / r halved; max 0 as the next gear is neutral"},
        {1, 0, 0, "neutral"},
        {2, 0, 8000 / 3.0f * 0.5f, "first: max 1333.3; min 0 as the previous gear is neutral"},
        {3, 1000, 2000, "second: (2666.7 - 0.5 x (4000 - 2666.7)) x 0.5 = 1000 .. 2000"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const Gear& g = r.box->gears[size_t(row.gear)];
        EXPECT_NEAR(g.minRPM, row.minRPM, 0.05f);
        EXPECT_NEAR(g.maxRPM, row.maxRPM, 0.05f);
    }
    EXPECT_NEAR(r.box->gears[0].minRPM, -1333.3f, 0.05f);
    EXPECT_NEAR(r.box->gears[2].maxRPM, 1333.3f, 0.05f);
}

TEST(GearboxTransmission, FirstGearFollowsTheFirstNeutral) {
    GearboxRig r;
    r.Step();
    EXPECT_EQ(r.box->firstGear, 2);
}

// Index 9 is past the end of the four gears and becomes 3, the last valid index.
TEST(GearboxTransmission, StartGearIsClamped) {
    GearboxRig r;
    r.box->startGear = 9;
    r.Step();
    EXPECT_EQ(r.box->currentGear, 3);
}

TEST(GearboxTransmission, ShiftSteps) {
    struct Row {
        bool skipNeutral, automatic;
        int from, dir, to;
        const char* why;
    } rows[] = {
        {true, false, 0, 1, 2, "skip neutral: reverse straight to first"},
        {false, false, 0, 1, 1, "manual without skipping lands in neutral"},
        {false, true, 0, 1, 2, "the automatic skips neutral too"},
        {true, false, 2, -1, 0, "down from first over neutral into reverse"},
        {false, false, 3, 1, 3, "clamped at the top gear"},
        {false, false, 0, -1, 0, "clamped at the bottom"},
        {false, false, 2, 0, 2, "zero steps: no gear moves"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        GearboxRig r;
        r.box->skipNeutral = row.skipNeutral;
        r.box->automatic = row.automatic;
        r.box->shiftDelay = 20;
        r.Step();
        r.box->currentGear = row.from;
        // The timer is cleared so that the 20 checked below can only come from Shift(), also in
        // the rows where the gear ends up unchanged.
        r.box->shiftTime = 0;
        r.box->Shift(row.dir);
        EXPECT_EQ(r.box->currentGear, row.to);
        EXPECT_FLOAT_EQ(r.box->shiftTime, 20) << "every shift restarts the timer";
    }
}

TEST(GearboxTransmission, BrokenGearboxStaysInGear) {
    GearboxRig r;
    r.box->shiftDelay = 20;
    r.Step();
    r.box->currentGear = 2;
    r.box->health = 0;
    r.box->Shift(1);
    r.box->ShiftToGear(0);
    EXPECT_EQ(r.box->currentGear, 2);
    // A refused shift must not start the timer either, since a running timer cuts the drive.
    EXPECT_EQ(r.box->shiftTime, 0.0f);
}

// The upshift point is the next gear's minimum plus overlap x threshold, and the downshift point
// is the previous gear's maximum minus overlap x threshold. At 0.5 both fall on 1166.7, so the
// rows test 1160 and 1170 on either side. A threshold of 1 would move them apart, to 1333.3 and
// 1000.
TEST(GearboxTransmission, AutomaticShiftPoints) {
    struct Row {
        int gear;
        float wheelRpm;
        int expected;
        const char* why;
    } rows[] = {
        {2, 1170, 3, "first: above the upshift point 1000 + 333.3 x 0.5 = 1166.7"},
        {2, 1160, 2, "first: just below it, stays"},
        {3, 1160, 2, "second: below the downshift point 1333.3 - 333.3 x 0.5 = 1166.7"},
        {3, 1170, 3, "second: just above it, stays"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        GearboxRig r;
        r.box->automatic = true;
        r.box->shiftThreshold = 0.5f;
        r.box->startGear = row.gear;
        r.WheelSpeed(row.wheelRpm, row.gear);
        r.Step();
        EXPECT_NEAR(r.box->gears[2].maxRPM - r.box->gears[3].minRPM, 333.3f, 0.05f);
        // Each difference is checked only in the gear that has the matching neighbour: first has a
        // gear above it, second a gear below.
        if (row.gear == 2) {
            EXPECT_NEAR(r.box->upshiftDifference, 333.3f, 0.05f);
        }
        if (row.gear == 3) {
            EXPECT_NEAR(r.box->downshiftDifference, 333.3f, 0.05f);
        }
        EXPECT_EQ(r.box->currentGear, row.expected);
    }
}

// 1500 rpm is well above the upshift point of 1166.7, so only the missing ground contact and then
// the timer hold the gear. The timer goes 4, 2, 0, and the shift comes in the same step that
// brings it to 0.
TEST(GearboxTransmission, AutomaticWaitsForGroundAndTheShiftTimer) {
    GearboxRig r;
    r.box->automatic = true;
    r.box->shiftThreshold = 0.5f;
    r.box->startGear = 2;
    r.vp->groundedWheels = 0;
    r.WheelSpeed(1500, 2);
    r.Step();
    EXPECT_EQ(r.box->currentGear, 2) << "no shifting in the air";
    r.vp->groundedWheels = 1;
    r.box->shiftTime = 4;
    r.WheelSpeed(1500, 2);
    r.Step();
    EXPECT_EQ(r.box->currentGear, 2) << "timer 4 - 2 still running";
    r.WheelSpeed(1500, 2);
    r.Step();
    EXPECT_EQ(r.box->currentGear, 3) << "timer ran out this step";
}

TEST(GearboxTransmission, BurnoutHoldsFirstGear) {
    GearboxRig r;
    r.box->automatic = true;
    r.box->startGear = 3;
    r.vp->burnout = 0.5f;
    r.Step();
    EXPECT_EQ(r.box->currentGear, 2);
}

TEST(GearboxTransmission, ShiftDelayCutsTheDriveForTenSteps) {
    GearboxRig r;
    r.box->shiftDelay = 20; // 0.2 s at F = 2
    r.box->startGear = 2;
    r.in->rpm = 3000;
    r.in->torque = 0.5f;
    r.Step();
    ASSERT_FLOAT_EQ(r.wheel->torque, 1.5f) << "3 x 0.5 through first gear";
    ASSERT_FLOAT_EQ(r.wheel->rpm, 1000);
    r.box->Shift(1);
    int cut = 0;
    // The timer starts at 20 and loses 2 per step. After step 9 it still holds 2 and the wheel
    // gets nothing; step 10 brings it to 0 and drives at once, with torque 0.5 x 2 = 1 and 3000 /
    // 2 = 1500 rpm.
    for (int step = 1; step <= 10; ++step) {
        r.Step();
        if (r.wheel->torque == 0 && r.wheel->rpm == 0) ++cut;
        if (step < 10) {
            EXPECT_GT(r.box->shiftTime, 0) << "step " << step;
        }
    }
    EXPECT_EQ(cut, 9) << "no drive on the 9 steps before the timer runs out";
    EXPECT_EQ(r.box->shiftTime, 0.0f);
    EXPECT_FLOAT_EQ(r.wheel->torque, 1.0f) << "second gear drives on the 10th";
    EXPECT_FLOAT_EQ(r.wheel->rpm, 1500);
}

// Dividing rpm by the neutral ratio of 0 would give infinity, so neutral has to put out plain
// zeros. Three steps give a bad value time to come back round through the feedback.
TEST(GearboxTransmission, NeutralPassesNothingAndStaysFinite) {
    GearboxRig r;
    r.box->startGear = 1;
    r.in->rpm = 3000;
    r.in->torque = 0.5f;
    r.WheelSpeed(0, 1);
    r.Step(3);
    EXPECT_EQ(r.wheel->rpm, 0.0f);
    EXPECT_EQ(r.wheel->torque, 0.0f);
    EXPECT_TRUE(std::isfinite(r.in->feedbackRPM));
}

TEST(GearboxTransmission, ManualShiftsFromTheHubPresses) {
    GearboxRig r;
    r.box->startGear = 2;
    r.Step();
    r.vp->upshiftPressed = true;
    r.Step();
    EXPECT_EQ(r.box->currentGear, 3);
    // The disabled hub does not clear its press flags, so the test does it before the next press.
    r.vp->upshiftPressed = false;
    r.vp->downshiftPressed = true;
    r.Step();
    EXPECT_EQ(r.box->currentGear, 2);
}

// A shift happens when the flag goes from down to up, not for each step it stays up. Otherwise a
// press visible for two steps would move two gears.
TEST(GearboxTransmission, APressSeenOverTwoFramesShiftsOnce) {
    GearboxRig r;
    r.box->startGear = 2;
    r.Step();
    r.vp->upshiftPressed = true; // set between the hub's frame and the gearbox's: up for two frames
    r.Step(2);
    EXPECT_EQ(r.box->currentGear, 3);
    r.vp->upshiftPressed = false;
    r.vp->downshiftPressed = true;
    r.Step(2);
    r.vp->downshiftPressed = false;
    // This step lets the gearbox see the flag down; without it the next press would look like the
    // old one still held.
    r.Step();
    r.vp->downshiftPressed = true;
    r.Step();
    EXPECT_EQ(r.box->currentGear, 1) << "two separate presses, two gears: 3 -> 2 -> 1";
}

// With no gears there is no valid index at all, so both stepping and Shift() must leave
// currentGear at 0 without reading the list, and the input torque of 1 must not reach the output.
TEST(GearboxTransmission, EmptyGearListDrivesNothing) {
    VehicleParentRig r(false);
    GameObject* obj = r.Child("Gearbox");
    DriveForce* in = obj->AddComponent<DriveForce>();
    auto* box = obj->AddComponent<GearboxTransmission>();
    DriveForce* out = r.Child("Wheel Drive")->AddComponent<DriveForce>();
    box->outputDrives.push_back(out);
    in->rpm = 3000;
    in->torque = 1;
    r.Step(2);
    box->Shift(1);
    EXPECT_EQ(box->currentGear, 0);
    EXPECT_EQ(out->torque, 0.0f);
}

} // namespace
