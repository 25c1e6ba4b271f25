/*
 * Checks the suspension between the vehicle body and a wheel: its side and spring direction,
 * spring forces, hard collider, steering range, property switches and the drive it passes on. Each
 * test builds a rig, sets fields and steps it, then reads what the suspension worked out. Values
 * that start-up handles, such as the steering range or the detach force, are set before the first
 * step, and those followed during play are changed after it. Drive goes down from suspension to
 * wheel, and wheel speed comes back up the same way.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "VecExpect.h"
#include "physics/SuspensionPropertyToggle.h"
#include "physics/WheelRig.h"

using namespace fr;
using fr::test::WheelRig;

namespace {

using test::ExpectVec;

constexpr float kTol = 1e-3f; // m, and unit vectors

TEST(Suspension, SideComesFromTheForwardAxis) {
    WheelRig r;
    r.AddWheel({0.8f, -0.3f, 0}, true);
    r.AddWheel({-0.8f, -0.3f, 0}, false);
    r.Step();
    EXPECT_FALSE(r.s[0]->flippedSide);
    EXPECT_EQ(r.s[0]->flippedSideFactor, 1);
    EXPECT_TRUE(r.s[1]->flippedSide) << "forward axis points to the vehicle's left";
    EXPECT_EQ(r.s[1]->flippedSideFactor, -1);
}

// Directions are in world space on an unturned car: y is up, z is forward and +x is the right
// side. A side angle leans both wheels towards the middle, so its x part changes sign with the
// side, while the caster lean does not.
TEST(Suspension, SpringDirectionTiltsWithCasterAndSide) {
    // With h = 0.707 the two parts of an expected direction are equal, which is a lean of 45
    // degrees for a setting of 30.
    const float h = std::sqrt(0.5f);
    struct Row {
        bool right;
        float caster, side;
        Vec3 expected;
        const char* why;
    } rows[] = {
        {true, 0, 0, {0, -1, 0}, "no angles: straight down the suspension"},
        {true, 30, 0, {0, -h, h}, "caster leans the travel forwards"},
        {false, 30, 0, {0, -h, h}, "the same forward lean on the flipped side"},
        {true, 0, 30, {-h, -h, 0}, "side angle leans the right wheel's travel inwards"},
        {false, 0, 30, {h, -h, 0}, "and the left wheel's inwards too"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        WheelRig r;
        r.AddWheel({row.right ? 0.8f : -0.8f, -0.3f, 0}, row.right);
        r.s[0]->casterAngle = row.caster;
        r.s[0]->sideAngle = row.side;
        r.Step();
        ExpectVec(r.s[0]->springDirection, row.expected, kTol);
        // The top of the travel stays at the suspension's own position whatever the tilt.
        ExpectVec(r.s[0]->maxCompressPoint, r.s[0]->transform().position(), kTol);
    }
    // One right-hand suspension whose angles change between steps follows each change.
    WheelRig r;
    r.AddWheel({0.8f, -0.3f, 0}, true);
    for (const Row& row : rows) {
        // This rig has only a right-hand suspension, so the rows for the left side do not apply.
        if (!row.right) continue;
        SCOPED_TRACE(std::string("changed to: ") + row.why);
        r.s[0]->casterAngle = row.caster;
        r.s[0]->sideAngle = row.side;
        r.Step();
        ExpectVec(r.s[0]->springDirection, row.expected, kTol);
    }
}

// No ground is created, so the wheels find nothing to touch. Compression runs from 1 at full
// extension down towards 0, which is why a hanging wheel reads 1.
TEST(Suspension, WheelInTheAirIsFullyExtendedAndPushesNothing) {
    WheelRig r;
    r.AddFourWheels(-0.3f, 0.5f, 50);
    r.Step(10);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_FALSE(r.w[i]->grounded);
        EXPECT_EQ(r.w[i]->contactPoint.distance, 0.5f) << "contact distance is the travel in the air";
        EXPECT_EQ(r.s[i]->compression, 1);
    }
    ExpectVec(r.rb->velocity(), {0, 0, 0}, 1e-6f);
}

TEST(Suspension, CarSettlesOnItsSprings) {
    // Four springs of 20 carry 9.81 m/s^2: each is compressed by 9.81 / 80 of its curve.
    WheelRig r(1.0f, true);
    r.Ground();
    r.AddFourWheels(-0.3f, 0.5f, 20);
    // Damping lets the bounce die out, so that the values below are read from a car at rest.
    for (Suspension* s : r.s) s->springDampening = 0.5f;
    r.Step(200);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(r.w[i]->grounded);
        // 9.81 / 80 is about 0.123, so the springs settle at a compression near 0.877.
        EXPECT_NEAR(r.s[i]->compression, 1 - 9.81f / 80, 0.01f);
        EXPECT_LE(r.s[i]->penetration, 0);
    }
    EXPECT_NEAR(r.rb->velocity().y, 0, 0.01f);
    EXPECT_NEAR(r.vp->upDot, 1, 1e-3f);
}

// The capsule takes the smaller of tyre radius and scaled rim width as its radius, and twice the
// larger measure as its height. A 0.35 m tyre on a 0.2 m rim gives 0.2 and 0.7; a 0.6 m rim gives
// 0.35 and 1.2, with the capsule turned to lie along the axle.
TEST(Suspension, HardColliderFollowsTheWheelSize) {
    struct Row {
        float rimWidth;
        bool popped;
        float factor;
        int direction;
        float radius, height;
        const char* why;
    } rows[] = {
        {0.2f, false, 1, 1, 0.2f, 0.7f, "tyre radius above the rim width: upright, two radii tall"},
        {0.2f, true, 1, 1, 0.2f, 0.5f, "popped: the rim's radius"},
        {0.2f, false, 1.5f, 1, 0.3f, 0.7f, "radius factor scales the rim width"},
        {0.6f, false, 1, 2, 0.35f, 1.2f, "a wheel wider than its radius: along the axle"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        WheelRig r;
        r.AddWheel({0.8f, -0.3f, 0}, true);
        r.w[0]->rimWidth = row.rimWidth;
        r.Step(2);
        // Changed after the collider exists, so the next steps have to resize it and not just
        // create it with the right size.
        r.w[0]->popped = row.popped;
        r.s[0]->hardColliderRadiusFactor = row.factor;
        r.Step(2);
        const CapsuleCollider* cap = r.s[0]->compressCol.get();
        ASSERT_NE(cap, nullptr);
        EXPECT_EQ(cap->gameObject().name, "Compress Collider");
        EXPECT_EQ(cap->gameObject().layer, Physics::NameToLayer("Ignore Wheel Cast"));
        EXPECT_EQ(cap->material.dynamicFriction, 0);
        EXPECT_EQ(cap->direction, row.direction);
        EXPECT_NEAR(cap->radius, row.radius, 1e-5f);
        EXPECT_NEAR(cap->height, row.height, 1e-5f);
    }
}

TEST(Suspension, StartRaisesTheSteeringMaximumAndAppliesItsToggle) {
    WheelRig r;
    r.AddWheel({0.8f, -0.3f, 0}, true);
    // The minimum lies above the maximum on purpose: start-up lifts the maximum to 10, leaving a
    // range of zero width and not a reversed one.
    r.s[0]->steerRangeMin = 10;
    r.s[0]->steerRangeMax = -5;
    auto* toggle = r.s[0]->gameObject().AddComponent<SuspensionPropertyToggle>();
    toggle->properties = {{Properties::driveEnable, false},
                          {Properties::steerInvert, true},
                          {Properties::skidSteerBrake, true},
                          {Properties::driveEnable, true}}; // a later entry wins
    r.Step();
    EXPECT_EQ(r.s[0]->steerRangeMax, 10);
    EXPECT_TRUE(r.s[0]->properties == toggle);
    EXPECT_TRUE(r.s[0]->driveEnabled);
    EXPECT_TRUE(r.s[0]->steerInverted);
    EXPECT_TRUE(r.s[0]->skidSteerBrake);
    EXPECT_TRUE(r.s[0]->ebrakeEnabled) << "switches the toggle leaves out keep their values";
}

TEST(Suspension, HandsDriveToTheWheelAndFeedsItsSpeedBack) {
    WheelRig r;
    r.Ground();
    r.AddWheel({0.8f, -0.3f, 0}, true);
    r.Step();
    DriveForce& own = r.SuspensionDrive(0);
    own.rpm = 500;
    own.torque = 0.7f;
    // Switching the drive off clears only the active flag; rpm and torque still reach the wheel,
    // as the checks below show.
    r.s[0]->driveEnabled = false;
    r.Step();
    const DriveForce* wd = r.w[0]->targetDrive.get();
    ASSERT_NE(wd, nullptr);
    EXPECT_EQ(wd->rpm, 500);
    EXPECT_EQ(wd->torque, 0.7f);
    EXPECT_FALSE(own.active) << "active follows driveEnabled";
    r.s[0]->driveEnabled = true;
    r.Step(3);
    // Saved before the next step because the suspension copies the wheel's feedback from the step
    // before, so its own value runs one step behind.
    const float wheelFeedback = wd->feedbackRPM;
    EXPECT_GT(wheelFeedback, 0) << "the driven wheel spins up";
    r.Step();
    EXPECT_EQ(own.feedbackRPM, wheelFeedback) << "the suspension passes on the wheel's last speed";
}

TEST(Suspension, DetachedWheelHoldsTheDetachedCompression) {
    WheelRig r;
    r.Ground();
    r.AddWheel({0.8f, -0.3f, 0}, true);
    // Needed before the first step, since start-up decides whether the wheel can be detached.
    r.w[0]->detachForce = 10;
    r.Step();
    r.w[0]->Detach();
    DriveForce& own = r.SuspensionDrive(0);
    own.rpm = 800;
    r.Step();
    // The ground is still in reach below, but without a wheel the compression stays at a fixed 0.5
    // and no longer follows the contact.
    EXPECT_EQ(r.s[0]->compression, 0.5f);
    EXPECT_EQ(r.s[0]->penetration, 0);
    EXPECT_EQ(own.feedbackRPM, 800) << "a missing wheel feeds back what it is asked for";
}

} // namespace
