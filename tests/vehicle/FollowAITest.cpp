/*
 * Steps a FollowAI towards waypoints and plain objects and checks the throttle, brake, steering
 * and handbrake it sends to the hub, along with its recovery when stuck or rolled over. With the
 * hub off, speed and grounded wheels stay as Motion() last set them, and the car changes place
 * only when the test or the driver sets its transform. A test places a target, calls Motion(),
 * steps and reads the hub and the driver's own state. Times are counted in steps of kStep, 50 to
 * the second.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/physics/Collider.h"
#include "platform/physics/RigidBody.h"
#include "vehicle/FollowAI.h"
#include "vehicle/VehicleAssist.h"
#include "vehicle/VehicleParent.h"
#include "vehicle/VehicleWaypoint.h"
#include "vehicle/VehicleWorld.h"

using namespace fr;

namespace {

constexpr float kStep = float(test::VehicleWorld::kStep);

// An AI vehicle at the origin facing +z. The hub is switched off so the test decides its motion
// state (forward speed, speed, grounded wheels) while the driver's setter calls still land on it.
struct AiRig : test::VehicleWorld {
    GameObject* car = nullptr;
    VehicleParent* hub = nullptr;
    FollowAI* ai = nullptr;

    AiRig() {
        car = e.CreateObject("AI");
        hub = car->AddComponent<VehicleParent>();
        hub->SetEnabled(false);
        ai = car->AddComponent<FollowAI>();
        Motion(0);
    }
    // Copies the car's directions from its transform at the moment of the call, so a later
    // rotation needs another call to show up on the hub. velMag takes the absolute value and stays
    // positive for a car rolling backwards.
    void Motion(float forwardSpeed, int grounded = 4) {
        hub->forwardDir = car->transform().forward();
        hub->rightDir = car->transform().right();
        hub->localVelocity = {0, 0, forwardSpeed};
        hub->velMag = std::fabs(forwardSpeed);
        hub->groundedWheels = grounded;
    }
    GameObject* Object(const char* name, Vec3 at) {
        GameObject* o = e.CreateObject(name);
        o->transform().SetPosition(at);
        return o;
    }
    // With the default radius of 10 a car at the origin is already inside a point 5 m away; tests
    // that must not reach a point pass a smaller radius or put it farther off.
    VehicleWaypoint* Waypoint(const char* name, Vec3 at, float speed, float radius = 10) {
        auto* w = Object(name, at)->AddComponent<VehicleWaypoint>();
        w->speed = speed;
        w->radius = radius;
        return w;
    }
};

// The braking time in seconds is the old speed over the new one: 1 / 0.5 = 2 and 1 / 0.25 = 4. A
// next speed of 0 has no finite ratio and gets 5 s, while an equal speed gets none. The brake
// input is the time left x 0.2, read after one step has been taken off: (2 - 0.02) x 0.2 = 0.396.
TEST(FollowAI, WaypointSpeedDropBrakesForTheSpeedRatioInSeconds) {
    struct Row {
        float nextSpeed;
        float speed;      // driver's speed once the first point is reached
        float brakeAfter; // brake input in the step the point is reached (brakeTime already one step down)
        const char* why;
    } rows[] = {
        {0.5f, 0.5f, (2 - kStep) * 0.2f, "halving the speed brakes for 2 s, about 0.4 at once"},
        {0.25f, 0.25f, (4 - kStep) * 0.2f, "a quarter of the speed brakes for 4 s"},
        {1, 1, 0, "same speed: no braking"},
        {0, 0, (5 - kStep) * 0.2f, "a stop point brakes fully at first, finite, easing off over 5 s"},
    };
    for (const Row& r : rows) {
        AiRig rig;
        // A is reached in the very first step, and B, 100 m off with radius 5, stays out of reach,
        // so exactly one change of target happens.
        VehicleWaypoint* a = rig.Waypoint("A", {0, 0, 5}, 1);
        VehicleWaypoint* b = rig.Waypoint("B", {0, 0, 100}, r.nextSpeed, 5);
        a->nextPoint = b;
        rig.ai->target = &a->gameObject();
        rig.Motion(3); // rolling towards the route: no backing up
        rig.Step();
        EXPECT_EQ(rig.ai->target.get(), &b->gameObject()) << r.why;
        EXPECT_FLOAT_EQ(rig.ai->speed, r.speed) << r.why;
        EXPECT_NEAR(rig.hub->brakeInput, r.brakeAfter, 1e-5f) << r.why;
        EXPECT_TRUE(std::isfinite(rig.ai->brakeTime)) << r.why;
    }
}

// After n further steps the time left is 2 - 0.02 x (n + 1) seconds. For n = 49 that is 1 s, a
// brake of 0.2; for n = 98 it is 0.02 s, about 0.004; by n = 100 it has run out and the brake
// stays at 0.
TEST(FollowAI, BrakeAfterASpeedDropFallsByAFifthPerSecond) {
    struct Row {
        int steps; // after the step that reached the point
        float brake;
    } rows[] = {{0, 0.396f}, {49, 0.2f}, {98, 0.0041f}, {100, 0}};
    AiRig rig;
    VehicleWaypoint* a = rig.Waypoint("A", {0, 0, 5}, 1);
    VehicleWaypoint* b = rig.Waypoint("B", {0, 0, 500}, 0.5f, 5);
    a->nextPoint = b;
    rig.ai->target = &a->gameObject();
    rig.Motion(3);
    rig.Step();
    int done = 0;
    for (const Row& r : rows) {
        // Rows count from the step that reached the point, so only the difference to the previous
        // row is run; the rows must be in rising order.
        rig.Step(r.steps - done);
        done = r.steps;
        EXPECT_NEAR(rig.hub->brakeInput, r.brake, 1e-3f) << r.steps << " steps on";
    }
    EXPECT_EQ(rig.hub->accelInput, 0.5f) << "throttle follows the lowered speed while braking";
}

// Going from A to B halves the speed and brakes for 2 s. The 200 steps last 4 s, so what is left
// at the end comes from the B to C leg, where the speed rises from 0.5 to 1 and no braking time
// may be set.
TEST(FollowAI, FasterLegDoesNotBrake) {
    AiRig rig;
    VehicleWaypoint* a = rig.Waypoint("A", {0, 0, 5}, 1);
    VehicleWaypoint* b = rig.Waypoint("B", {0, 0, 60}, 0.5f);
    VehicleWaypoint* c = rig.Waypoint("C", {0, 0, 500}, 1);
    a->nextPoint = b;
    b->nextPoint = c;
    rig.ai->target = &a->gameObject();
    rig.Motion(3);
    rig.Step();
    rig.car->transform().SetPosition({0, 0, 58}); // inside B
    rig.Step(200);                                // A's braking is long over
    EXPECT_EQ(rig.ai->target.get(), &c->gameObject());
    EXPECT_FLOAT_EQ(rig.ai->speed, 1);
    EXPECT_EQ(rig.ai->brakeTime, 0);
    EXPECT_EQ(rig.hub->brakeInput, 0);
    EXPECT_EQ(rig.hub->accelInput, 1);
}

// The car cannot move with the hub off, so the driver goes through its whole recovery: wait, back
// up, try again, then reset to the target. The counters are checked at each stage because the
// reset clears them.
TEST(FollowAI, StuckDriverBacksUpThenIsPutAtItsTarget) {
    AiRig rig;
    // Radius 2 keeps both points unreached from the origin, and the 3 m offset to the right gives
    // the steering a definite sign to reverse.
    VehicleWaypoint* a = rig.Waypoint("A", {3, 0, 40}, 1, 2);
    VehicleWaypoint* b = rig.Waypoint("B", {3, 0, 80}, 1, 2);
    a->nextPoint = b;
    b->nextPoint = a;
    rig.ai->target = &a->gameObject();
    rig.Motion(0); // standing still on the ground, target ahead and a little to the right

    // 50 steps make 1 s: not yet more than stopTimeReverse.
    rig.Step(50);
    EXPECT_EQ(rig.ai->reverseAttempts, 0);
    EXPECT_EQ(rig.hub->accelInput, 1);

    rig.Step(); // over 1 s: the first attempt
    EXPECT_EQ(rig.ai->reverseAttempts, 1);
    EXPECT_GT(rig.ai->reverseTime, 0);
    EXPECT_EQ(rig.hub->accelInput, 0) << "no throttle while backing up";
    EXPECT_EQ(rig.hub->brakeInput, 1) << "full brake reverses a brake-as-reverse vehicle";
    EXPECT_EQ(rig.hub->steerInput, -1) << "target to the right: full lock left";

    // Still stuck when the attempt ends: a second one starts at once, 2 > 1 resets.
    int steps = 0;
    // The limit of 100 steps ends the loop even if reverseTime never runs out; the check below
    // then fails instead of the test hanging.
    while (rig.ai->reverseTime > 0 && steps < 100) {
        rig.Step();
        ++steps;
    }
    EXPECT_LE(steps, 51);
    EXPECT_EQ(rig.ai->reverseAttempts, 1);
    rig.Step(); // the next step: a second attempt, 2 > 1
    EXPECT_EQ(rig.ai->reverseAttempts, 0) << "the reset clears the attempts as it starts";
    EXPECT_EQ(rig.ai->reverseTime, 0);
    // The counters were cleared in the step before; the new position and heading are read after
    // one more.
    rig.Step();
    EXPECT_NEAR(Distance(rig.car->transform().position(), Vec3(3, 0, 40)), 0, 1e-4f);
    EXPECT_NEAR(Dot(rig.car->transform().forward(), Vec3(0, 0, 1)), 1, 1e-5f) << "faces along the route to B";
}

// The first attempt starts at step 51, and the three further seconds leave time for at least two
// more. The count is only bounded from below, as the exact length of an attempt may differ by a
// step.
TEST(FollowAI, NegativeResetCountOnlyCountsAttempts) {
    AiRig rig;
    rig.ai->resetReverseCount = -1;
    GameObject* goal = rig.Object("Goal", {0, 0, 40});
    rig.ai->target = goal;
    rig.Step(51 + 50 * 3);
    EXPECT_GE(rig.ai->reverseAttempts, 3);
    EXPECT_EQ(rig.car->transform().position(), Vec3(0, 0, 0)) << "never put back at the target";
}

// At 30 m/s the car is above both speed limits named below, 5 m/s for cutting the throttle and 20
// m/s for the handbrake.
TEST(FollowAI, FollowingFastWithTheTargetBehind) {
    AiRig rig;
    rig.ai->target = rig.Object("Player", {0, 0, -30});
    rig.Motion(30);
    rig.Step();
    EXPECT_FLOAT_EQ(rig.ai->lookDot, -1);
    EXPECT_EQ(rig.hub->accelInput, 0) << "facing away above 5 m/s: no throttle";
    EXPECT_EQ(rig.hub->ebrakeInput, 1) << "over 20 m/s with the target behind";
    EXPECT_EQ(rig.ai->reverseTime, 0) << "too fast to back up";
    EXPECT_EQ(rig.ai->reverseAttempts, 0);
}

TEST(FollowAI, SteeringSoftensNearTheTarget) {
    // The direction (0.5, 0, 0.866) has length 1, as 0.25 + 0.75 = 1, so scaling it by dist gives
    // the exact distance and steerDot is simply its sideways part.
    const float s = 0.5f, c = std::sqrt(0.75f); // steerDot 0.5 when aiming at (s, 0, c)
    struct Row {
        float side; // +1 right, -1 left
        float dist; // m to the target
        float steer;
        const char* why;
    } rows[] = {
        {1, 4, 0.25f, "squared distance 16: squared response"},
        {1, 5, 0.5f, "squared distance 25: linear response"},
        {-1, 4, -0.25f, "left side keeps its sign"},
        {-1, 20, -0.5f, "far away, left"},
    };
    // Close in, the response is steerDot squared with its sign put back: 0.5 x 0.5 = 0.25, and
    // -0.25 on the left. Farther out steerDot is used as it is.
    for (const Row& r : rows) {
        AiRig rig;
        rig.ai->target = rig.Object("Player", Vec3(r.side * s, 0, c) * r.dist);
        rig.Motion(3);
        rig.Step();
        EXPECT_NEAR(rig.ai->steerDot, r.side * s, 1e-5f) << r.why;
        EXPECT_NEAR(rig.hub->steerInput, r.steer, 1e-5f) << r.why;
    }
}

// The target is 6 m away with a followDistance of 8, so both rows are close. What differs is the
// speed: 3 m/s still needs the brake, while 0.05 m/s counts as stopped and swaps the brake for the
// handbrake.
TEST(FollowAI, StopsAndParksBehindAFollowedObject) {
    struct Row {
        float forward;
        float accel, brake, ebrake;
        const char* why;
    } rows[] = {
        {3, 0, 1, 0, "inside followDistance and rolling: full brake"},
        {0.05f, 0, 0, 1, "stopped inside followDistance: handbrake"},
    };
    for (const Row& r : rows) {
        AiRig rig;
        rig.ai->followDistance = 8;
        rig.ai->target = rig.Object("Player", {0, 0, 6});
        rig.Motion(r.forward);
        rig.Step();
        EXPECT_TRUE(rig.ai->close) << r.why;
        EXPECT_EQ(rig.hub->accelInput, r.accel) << r.why;
        EXPECT_EQ(rig.hub->brakeInput, r.brake) << r.why;
        EXPECT_EQ(rig.hub->ebrakeInput, r.ebrake) << r.why;
        EXPECT_EQ(rig.ai->stoppedTime, 0) << "a parked follower is not stuck: " << r.why;
    }
}

TEST(FollowAI, SharpTurnAheadBrakesAtSpeed) {
    AiRig rig;
    // 0.91 + 0.3 x 0.3 = 1, so this too is a unit direction, and its forward part is the lookDot.
    rig.ai->target = rig.Object("Player", Vec3(std::sqrt(0.91f), 0, 0.3f) * 50); // lookDot 0.3
    rig.Motion(15);
    rig.Step();
    EXPECT_NEAR(rig.hub->brakeInput, 0.2f, 1e-5f);
    EXPECT_FLOAT_EQ(rig.hub->accelInput, 1);
}

TEST(FollowAI, NoTargetSendsNoInput) {
    AiRig rig;
    // Values other than 0 are set first, so that even a driver writing zeros would be noticed.
    rig.hub->SetAccel(0.3f);
    rig.hub->SetSteer(-0.4f);
    rig.Step(3);
    EXPECT_FLOAT_EQ(rig.hub->accelInput, 0.3f);
    EXPECT_FLOAT_EQ(rig.hub->steerInput, -0.4f);
}

TEST(FollowAI, ChangedTargetIsReadAgain) {
    AiRig rig;
    VehicleWaypoint* a = rig.Waypoint("A", {0, 0, 50}, 0.7f);
    rig.ai->target = &a->gameObject();
    rig.Motion(3);
    rig.Step();
    EXPECT_TRUE(rig.ai->targetIsWaypoint);
    EXPECT_EQ(rig.ai->targetWaypoint.get(), a);
    EXPECT_FLOAT_EQ(rig.ai->prevSpeed, 0.7f);

    // The new target carries no waypoint, so the driver must drop the waypoint state it took from
    // A.
    rig.ai->target = rig.Object("Player", {0, 0, 30});
    rig.Step();
    EXPECT_FALSE(rig.ai->targetIsWaypoint);
    EXPECT_EQ(rig.ai->targetPrev.get(), rig.ai->target.get());
}

// The first step sees the player at (0, 0, 30) and records that point. The wall sits on layer 8,
// the one bit set in the mask. It spans x from -30 to 30, and the line to the moved player crosses
// it at x = 10, so the view stays blocked.
TEST(FollowAI, BlockedViewKeepsTheLastSeenPoint) {
    AiRig rig;
    rig.ai->viewBlockMask.value = 1u << 8;
    GameObject* player = rig.Object("Player", {0, 0, 30});
    rig.ai->target = player;
    rig.Motion(3);
    rig.Step();
    EXPECT_TRUE(rig.ai->targetVisible);

    GameObject* wall = rig.Object("Wall", {0, 0, 15});
    wall->layer = 8;
    wall->AddComponent<BoxCollider>()->size = {60, 10, 1};
    rig.Step();
    player->transform().SetPosition({20, 0, 30});
    rig.Step();
    EXPECT_FALSE(rig.ai->targetVisible);
    EXPECT_EQ(rig.ai->targetPoint, Vec3(0, 0, 30)) << "heads for where it last saw the target";
}

// Rolling over is read from the VehicleAssist flag, not from the car's rotation: without the
// component the timer stays at 0 although the car lies on its roof.
TEST(FollowAI, RightsItselfAfterLyingOnItsRoof) {
    struct Row {
        float rollResetTime;
        bool withAssist;
        bool righted;
        const char* why;
    } rows[] = {
        {3, true, true, "over 3 s on its roof: set upright, 1 m up"},
        {-1, true, false, "negative time: never righted"},
        {3, false, false, "no driving assist: never reported rolled over"},
    };
    for (const Row& r : rows) {
        AiRig rig;
        rig.ai->rollResetTime = r.rollResetTime;
        VehicleAssist* va = nullptr;
        if (r.withAssist) {
            va = rig.car->AddComponent<VehicleAssist>();
            va->SetEnabled(false); // the test says when it is rolled over
            va->rolledOver = true;
        }
        // A roll of 180 degrees turns the car over, and the yaw of 30 gives the heading (0.5, 0,
        // 0.866) that the righting must keep.
        rig.car->transform().SetRotation(Euler(0, 30, 180));
        int steps = 0;
        // At 0.02 s a step the timer first passes 3 s on step 151. Without the assist it never
        // does, and the limit of 200 steps ends the loop.
        while (rig.ai->rolledOverTime <= 3 && steps < 200) {
            rig.Step();
            ++steps;
        }
        if (va) va->rolledOver = false; // back on its wheels: one righting only
        rig.Step(2);
        const Transform& t = rig.car->transform();
        if (r.righted) {
            EXPECT_EQ(steps, 151) << r.why;
            EXPECT_NEAR(Dot(t.up(), Vec3::up()), 1, 1e-5f) << r.why;
            EXPECT_NEAR(t.position().y, 1, 1e-5f) << r.why;
            EXPECT_NEAR(Dot(t.forward(), Vec3(0.5f, 0, std::sqrt(0.75f))), 1, 1e-4f)
                << "heading kept: " << r.why;
        } else {
            EXPECT_NEAR(Dot(t.up(), Vec3::up()), -1, 1e-5f) << r.why;
            EXPECT_EQ(t.position().y, 0) << r.why;
        }
        EXPECT_EQ(rig.ai->rolledOverTime, 0) << r.why;
    }
}

} // namespace
