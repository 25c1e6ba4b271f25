/*
 * Checks how the engine turns throttle, brake and burnout into rpm and torque, how it shares
 * torque among its outputs and how it sets the pitch of its sound. Tests write the hub inputs and
 * the feedback rpm by hand, step, and read the drive records. Rpm, torque and the torque curve go
 * from the engine's record to the outputs, and feedback rpm comes back as their mean. The engine's
 * limit is in thousands, so a maxRPM of 8 means 8000 rpm on a drive record.
 */
#include <gtest/gtest.h>

#include <vector>

#include "vehicle/DriveForce.h"
#include "vehicle/GasMotor.h"
#include "vehicle/GearboxTransmission.h"
#include "vehicle/VehicleParentRig.h"

using namespace fr;
using fr::test::VehicleParentRig;

namespace {

// An engine driving `outputs` drive records directly; the hub is a hand-set record.
struct GasRig : VehicleParentRig {
    GasMotor* m = nullptr;
    DriveForce* td = nullptr;
    std::vector<DriveForce*> outs;

    explicit GasRig(int outputs) : VehicleParentRig(false) {
        GameObject* eng = Child("Engine");
        td = eng->AddComponent<DriveForce>();
        m = eng->AddComponent<GasMotor>();
        // With the ignition off the engine puts out no rpm or torque, so the rig turns it on for
        // every test.
        m->ignition = true;
        for (int i = 0; i < outputs; ++i) {
            outs.push_back(Child("Drive " + std::to_string(i))->AddComponent<DriveForce>());
            m->outputDrives.push_back(outs.back());
        }
    }
    // Gives the engine's record and the outputs the same feedback, so the mean equals rpm for any
    // number of outputs above zero.
    void Feedback(float rpm) {
        td->feedbackRPM = rpm;
        for (DriveForce* o : outs) o->feedbackRPM = rpm;
    }
};

TEST(GasMotor, FullThrottleWithNoInertiaReachesTheRevLimitInOneStep) {
    GasRig r(1);
    r.vp->accelInput = 1;
    r.Step();
    EXPECT_FLOAT_EQ(r.m->maxRPM, 8);
    EXPECT_FLOAT_EQ(r.td->rpm, 8000);
    EXPECT_FLOAT_EQ(r.outs[0]->rpm, 8000);
    EXPECT_EQ(r.outs[0]->curve, r.m->torqueCurve) << "the torque curve travels down the chain";
}

// Each output gets (1 / outputs) to the power dividePower: 0.5 cubed is 0.125, and the square root
// of 0.25 is 0.5. The shares need not add up to 1: two outputs at exponent 3 receive a quarter of
// the torque between them, and four at exponent 0.5 receive twice it.
TEST(GasMotor, TorqueIsSharedByTheDividePower) {
    struct Row {
        int outputs;
        float dividePower;
        float share;
        const char* why;
    } rows[] = {
        {2, 3, 0.125f, "default exponent, two outputs: 1/8 each"},
        {2, 1, 0.5f, "exponent 1 splits evenly"},
        {1, 3, 1.0f, "one output takes it all"},
        {4, 0.5f, 0.5f, "square root of a quarter"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        GasRig r(row.outputs);
        r.m->driveDividePower = row.dividePower;
        r.vp->accelInput = 1;
        r.Feedback(4000); // half way up the default curve: torque factor 0.5
        r.Step();
        // The checks below divide by this torque, so the test must stop here if it is 0.
        ASSERT_GT(r.td->torque, 0);
        EXPECT_FLOAT_EQ(r.td->torque, 0.5f);
        for (DriveForce* o : r.outs) EXPECT_FLOAT_EQ(o->torque / r.td->torque, row.share);
        EXPECT_FLOAT_EQ(r.td->feedbackRPM, 4000) << "mean of the outputs' feedback";
    }
}

// The engine turns faster than the throttle asks for, 6000 against 4000 rpm. Torque stops at 0 and
// does not go negative, so this test shows no engine braking.
TEST(GasMotor, FeedbackAboveTargetGivesNoTorque) {
    GasRig r(2);
    r.vp->accelInput = 0.5f; // ease-in-out input curve at 0.5 is 0.5: target 4000
    r.Feedback(6000);
    r.Step();
    EXPECT_FLOAT_EQ(r.td->rpm, 4000);
    EXPECT_EQ(r.td->torque, 0.0f);
    for (DriveForce* o : r.outs) EXPECT_EQ(o->torque, 0.0f);
}

TEST(GasMotor, ThrottleSource) {
    struct Row {
        float accel, brake, burnout;
        bool brakeIsReverse, reversing;
        float actualAccel;
        const char* why;
    } rows[] = {
        {0.6f, 0, 0, false, false, 0.6f, "plain throttle"},
        {0, 0.8f, 0, true, true, 0.8f, "reversing on the brake: the brake is the throttle"},
        {0.3f, 0.8f, 0, true, true, 0.3f, "throttle pressed while reversing wins"},
        {0, 0.8f, 0, true, false, 0, "brake without reversing is not throttle"},
        {0.5f, 1, 1, false, false, 1, "full burnout pulls the throttle to max(accel, burnout)"},
        {-0.4f, 0, 0, false, false, -0.4f, "negative throttle kept: the engine may reverse"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        GasRig r(1);
        r.vp->accelInput = row.accel;
        r.vp->brakeInput = row.brake;
        r.vp->burnout = row.burnout;
        r.vp->brakeIsReverse = row.brakeIsReverse;
        r.vp->reversing = row.reversing;
        r.Step();
        EXPECT_FLOAT_EQ(r.m->actualAccel, row.actualAccel);
        // True in every row, and the reason the last row may keep its negative throttle.
        EXPECT_TRUE(r.m->canReverse);
    }
}

TEST(GasMotor, IgnitionOffCutsTheDrive) {
    GasRig r(2);
    r.vp->accelInput = 1;
    r.Feedback(4000);
    r.Step();
    // Proves that the drive was flowing, so the zeros after the next step come from the ignition
    // alone.
    ASSERT_GT(r.outs[0]->torque, 0);
    r.m->ignition = false;
    r.Step();
    EXPECT_EQ(r.td->rpm, 0.0f);
    EXPECT_EQ(r.td->torque, 0.0f);
    EXPECT_EQ(r.td->feedbackRPM, 0.0f);
    for (DriveForce* o : r.outs) {
        EXPECT_EQ(o->rpm, 0.0f);
        EXPECT_EQ(o->torque, 0.0f) << "no sharing factor, nothing to share";
    }
}

TEST(GasMotor, DeadEngineGivesNoTorque) {
    GasRig r(1);
    r.vp->accelInput = 1;
    r.m->health = 0;
    // The same feedback and throttle give a healthy engine a torque of 0.5, so a 0 here is due to
    // the health.
    r.Feedback(4000);
    r.Step();
    EXPECT_EQ(r.td->torque, 0.0f);
}

// The pitch is the rpm as a share of the rev limit, here 4000 / 8000 = 0.5, times a factor. The
// shift dip, for instance, gives 4 / 20 = 0.2 and a pitch of 0.1. The factor in the air depends on
// the frame before, hence two steps per row: 1 from the grounded frame, less 0.02 x 0.5, is 0.99.
TEST(GasMotor, EngineSoundPitch) {
    struct Row {
        float accel;
        bool grounded;
        float shiftTime;
        bool swell;
        float factor;
        const char* why;
    } rows[] = {
        {0, true, 0, false, 0.5f, "idling on the ground: half pitch"},
        {1, true, 0, false, 1, "on the throttle"},
        {1, true, 2, false, 0.2f, "shift dip: min(20, 2^2) / 20"},
        {1, true, 10, false, 1, "dip recovered: min(20, 100) / 20"},
        {1, true, 5, true, 0.70710678f, "swell: sin(pi x 5 / 20)"},
        {0, false, 0, false, 0.99f, "coasting in the air fades by frame time x 0.5"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        GasRig r(1);
        r.m->gameObject().AddComponent<AudioSource>();
        GearboxTransmission* gb = r.Child("Gearbox")->AddComponent<GearboxTransmission>();
        // While disabled the gearbox does not count its timer down, so the shiftTime of the row is
        // the one the engine reads.
        gb->SetEnabled(false); // a record: its timer is set by hand
        gb->shiftDelay = 20;
        r.m->transmission = gb;
        r.m->pitchIncreaseBetweenShift = row.swell;
        r.vp->groundedWheels = 1;
        r.Feedback(4000);
        r.Step(); // grounded frame: airPitch 1
        r.vp->accelInput = row.accel;
        r.vp->groundedWheels = row.grounded ? 1 : 0;
        gb->shiftTime = row.shiftTime;
        r.Feedback(4000);
        r.Step();
        EXPECT_EQ(r.m->shifting, row.shiftTime > 0);
        EXPECT_NEAR(r.m->pitchFactor, row.factor, 1e-5f);
        EXPECT_NEAR(r.m->targetPitch, 0.5f * row.factor, 1e-5f) << "4000 rpm of a rev limit of 8";
    }
}

} // namespace
