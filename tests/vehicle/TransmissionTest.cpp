/*
 * Checks how drive passes through a transmission in both directions. Rpm and torque go from a
 * gearbox's DriveForce records to the outputs, and the outputs' feedback rpm returns, averaged and
 * scaled by the ratio, to the input record. The rigs switch the hub off, so hub inputs and motion
 * written by a test are still there when the transmission reads them during the step. Table tests
 * build a new rig for each row, so ratios and records never carry over.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "vehicle/ContinuousTransmission.h"
#include "vehicle/DriveForce.h"
#include "vehicle/VehicleParentRig.h"

using namespace fr;
using fr::test::VehicleParentRig;

namespace {

TEST(Transmission, SharesOnlyAmongActiveOutputs) {
    // `active` also sets the number of outputs. `share` is the torque expected on an active output
    // for an input torque of 1: two active outputs give (1/2)^3 = 0.125, one gives 1.
    struct Row {
        std::vector<bool> active;
        bool skidSteer;
        float share;
        float feedback;
        const char* why;
    } rows[] = {
        {{true, true}, false, 0.125f, 2 * (100 - 300) / 2.0f, "both active: (1/2)^3, mean x ratio 2"},
        {{true, false}, false, 1.0f, 2 * 100.0f, "the inactive one neither drives nor counts"},
        {{true, true}, true, 0.125f, 2 * (100 + 300) / 2.0f, "skid steer averages magnitudes"},
        {{false, false}, false, 0, 0, "nothing active: nothing passed, feedback 0 (not 0/0)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        VehicleParentRig r(false);
        GameObject* box = r.Child("Gearbox");
        DriveForce* in = box->AddComponent<DriveForce>();
        auto* t = box->AddComponent<ContinuousTransmission>();
        t->skidSteerDrive = row.skidSteer;
        // The opposite signs separate the two ways of averaging. The signed mean is (100 - 300) /
        // 2 = -100, the mean of magnitudes (100 + 300) / 2 = 200, and ratio 2 turns them into -200
        // and 400.
        const float fb[] = {100, -300};
        std::vector<DriveForce*> outs;
        for (size_t i = 0; i < row.active.size(); ++i) {
            DriveForce* o = r.Child("Drive")->AddComponent<DriveForce>();
            o->active = row.active[i];
            o->feedbackRPM = fb[i];
            t->outputDrives.push_back(o);
            outs.push_back(o);
        }
        // newDrive does not exist until the component has started, so this step must come before
        // the lines that write to it.
        r.Step(); // start: newDrive made
        ASSERT_TRUE(t->newDrive);
        ASSERT_NE(t->newDrive.get(), in) << "input record stays the one found first";
        t->newDrive->torque = 1;
        t->newDrive->rpm = 500;
        // Called directly with ratio 2. The ratio shows only in the feedback: rpm 500 reaches the
        // outputs undivided, and the torque differs from 1 only through the sharing.
        t->SetOutputDrives(2);
        for (size_t i = 0; i < outs.size(); ++i) {
            if (row.active[i]) {
                EXPECT_FLOAT_EQ(outs[i]->torque, row.share);
                EXPECT_FLOAT_EQ(outs[i]->rpm, 500);
            } else {
                // Pins only that the drive was not handed over; the value an inactive output does
                // hold is left open.
                EXPECT_NE(outs[i]->rpm, 500.0f);
            }
        }
        // With no active output the mean would divide 0 by 0. This check names a NaN or infinity
        // as the cause before the value is compared.
        EXPECT_TRUE(std::isfinite(in->feedbackRPM));
        EXPECT_FLOAT_EQ(in->feedbackRPM, row.feedback);
    }
}

// Follows the target over several simulated seconds on one rig, so each check builds on the ratio
// the previous hold left behind.
TEST(ContinuousTransmission, ManualHoldSweepsTheRatio) {
    VehicleParentRig r(false);
    GameObject* box = r.Child("CVT");
    DriveForce* in = box->AddComponent<DriveForce>();
    // The last key at time 6 is what gives the limit checked below: curve time counts thousands of
    // rpm, so 6 becomes 6000.
    in->curve = AnimationCurve::EaseInOut(0, 0, 6, 1);
    auto* t = box->AddComponent<ContinuousTransmission>();
    // minRatio is the larger number here, so a rising target lowers the ratio: at target 0.5 it is
    // 4 + (1 - 4) x 0.5 = 2.5.
    t->minRatio = 4;
    t->maxRatio = 1;
    t->outputDrives.push_back(r.Child("Drive")->AddComponent<DriveForce>());
    r.vp->upshiftHold = 1;
    r.Step(50);
    EXPECT_NEAR(t->targetRatio, 0.5f, 1e-5f) << "rate 0.5 per second for 1 s";
    EXPECT_NEAR(t->currentRatio, 2.5f, 1e-4f);
    r.Step(50);
    EXPECT_NEAR(t->targetRatio, 1.0f, 1e-5f) << "0 to 1 in 2 s";
    EXPECT_FLOAT_EQ(t->maxRPM, 6000) << "rev limit in rpm on this transmission";
    r.vp->upshiftHold = 0;
    r.vp->downshiftHold = 1;
    // 150 steps are 3 s, enough at 0.5 per second to take the target from 1 to -0.5. Reading
    // exactly 0 therefore shows the clamp and not just the end of the sweep.
    r.Step(150);
    EXPECT_EQ(t->targetRatio, 0.0f) << "clamped at the bottom";
}

TEST(ContinuousTransmission, ReversesAndDividesTheDrive) {
    struct Row {
        bool canReverse;
        float accel, brake, burnout, fwd;
        bool brakeIsReverse;
        bool reversing;
        const char* why;
    } rows[] = {
        {true, -1, 0, 0, 0, false, true, "negative throttle near standstill"},
        {true, 0, 1, 0, 0.5f, true, true, "brake as reverse below 1 m/s"},
        {true, 0, 1, 0, 2, true, false, "still rolling forward at 2 m/s"},
        {true, -1, 0, 0.2f, 0, false, false, "no reverse during a burnout"},
        {false, -1, 0, 0, 0, false, false, "cannot reverse"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        VehicleParentRig r(false);
        GameObject* box = r.Child("CVT");
        DriveForce* in = box->AddComponent<DriveForce>();
        auto* t = box->AddComponent<ContinuousTransmission>();
        t->canReverse = row.canReverse;
        // Equal limits fix the size of the ratio at 2 wherever the target stands, so a row can
        // change only its sign.
        t->minRatio = t->maxRatio = 2;
        DriveForce* out = r.Child("Drive")->AddComponent<DriveForce>();
        t->outputDrives.push_back(out);
        r.vp->accelInput = row.accel;
        r.vp->brakeInput = row.brake;
        r.vp->burnout = row.burnout;
        r.vp->localVelocity.z = row.fwd;
        r.vp->brakeIsReverse = row.brakeIsReverse;
        // Rpm is divided by the signed ratio, 3000 / -2 = -1500 in reverse, while torque is
        // multiplied by its magnitude, 0.5 x 2 = 1, and so stays positive both ways.
        in->rpm = 3000;
        in->torque = 0.5f;
        r.Step();
        EXPECT_EQ(t->reversing, row.reversing);
        EXPECT_FLOAT_EQ(t->currentRatio, row.reversing ? -2.0f : 2.0f);
        EXPECT_FLOAT_EQ(out->rpm, row.reversing ? -1500.0f : 1500.0f);
        EXPECT_FLOAT_EQ(out->torque, 1.0f) << "|ratio| x torque, one output";
    }
}

TEST(ContinuousTransmission, AutomaticRatioFollowsTheInputSpeed) {
    // In the burnout row 3000 / 6000 alone would give 0.5; a burnout of 0.5 halves that to 0.25.
    struct Row {
        int grounded;
        float burnout;
        float feedback;
        float targetRatio;
        const char* why;
    } rows[] = {
        {1, 0, 1500, 0.25f, "a quarter of the rev limit at ratio 1: 1500 / 6000"},
        {1, 0, -3000, 0.5f, "by magnitude"},
        {1, 0.5f, 3000, 0.25f, "a burnout pulls back towards minRatio"},
        {0, 0, 3000, 0.1f, "airborne: unchanged"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        VehicleParentRig r(false);
        GameObject* box = r.Child("CVT");
        DriveForce* in = box->AddComponent<DriveForce>();
        in->curve = AnimationCurve::EaseInOut(0, 0, 6, 1); // 6000 rpm
        auto* t = box->AddComponent<ContinuousTransmission>();
        t->automatic = true;
        t->minRatio = t->maxRatio = 1; // fixed ratio: the target alone shows the rule
        t->currentRatio = 1;
        // A start value that none of the grounded rows expects, so the airborne row can tell an
        // untouched target from a recomputed one.
        t->targetRatio = 0.1f;
        t->outputDrives.push_back(r.Child("Drive")->AddComponent<DriveForce>());
        r.vp->groundedWheels = row.grounded;
        r.vp->burnout = row.burnout;
        in->feedbackRPM = row.feedback;
        r.Step();
        EXPECT_NEAR(t->targetRatio, row.targetRatio, 1e-6f);
    }
}

// Ratio 0 is the state of a component whose limits were never set. Dividing 3000 rpm by it would
// give infinity, so the outputs must receive exact zeros instead.
TEST(ContinuousTransmission, ZeroRatioPassesNothing) {
    VehicleParentRig r(false);
    GameObject* box = r.Child("CVT");
    DriveForce* in = box->AddComponent<DriveForce>();
    auto* t = box->AddComponent<ContinuousTransmission>(); // default ratios 0..0
    DriveForce* out = r.Child("Drive")->AddComponent<DriveForce>();
    t->outputDrives.push_back(out);
    in->rpm = 3000;
    in->torque = 1;
    r.Step();
    EXPECT_EQ(out->rpm, 0.0f);
    EXPECT_EQ(out->torque, 0.0f);
}

} // namespace
