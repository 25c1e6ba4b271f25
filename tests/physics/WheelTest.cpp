/*
 * Checks the wheel on two levels. Some tests set slips, load, torque or brakes by hand and call
 * FrictionAccel or Drive directly, so each expected number follows from the inputs alone; the
 * others build a car, step the world and look at what suspension, ground contact and wheel produce
 * together. Each rig resets the shared physics settings and the static masks as it is built, so a
 * test starts from the same values whatever ran before it. Ground, wheels and settings such as
 * detachForce go in before the first step, because that step sets the wheel up.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "physics/SteeringControl.h"
#include "physics/WheelRig.h"

using namespace fr;
using fr::test::WheelRig;

namespace {

// One right-side wheel on flat ground, started, with the hub's own step off so its inputs stay put.
struct OneWheel : WheelRig {
    Wheel* wh = nullptr;
    Suspension* sp = nullptr;
    // The step has to come before the parent is switched off: it sets up the wheel and its
    // targetDrive, which the tests then write to.
    explicit OneWheel(float dynamicFriction = 0.6f) {
        Ground(dynamicFriction);
        wh = AddWheel({0.8f, -0.3f, 0}, true);
        sp = s[0];
        Step();
        vp->SetEnabled(false);
    }
};

TEST(Wheel, FrictionThroughTheSlipCurves) {
    // Compression 1 and no speed along the axle: the force scale k is 0.5; surface friction 1.
    struct Row {
        SlipDependenceMode mode;
        // With k = 0.5 the force is 0.5 x slip up to a limit; x follows the forward slip and z
        // opposes the sideways slip along the axle. Dependent mode with 0.3 and 0.5 leaves 0.2 of
        // each, hence 0.1 and -0.1; independent mode gives 0.15 and -0.25.
        float f, r;
        float local_x, local_z; // expected force in the wheel's frame
        const char* why;
        float sidewaysDependence = 2;
        bool popped = false;
        float flip = 1;
    } rows[] = {
        {SlipDependenceMode::sideways, 0, 0, 0, 0, "no slip, no force"},
        {SlipDependenceMode::sideways, 0, 0.5f, 0, -0.25f, "sliding along the axle is resisted"},
        {SlipDependenceMode::sideways, -0.5f, 0, -0.25f, 0, "wheelspin pushes along the rolling direction"},
        {SlipDependenceMode::dependent, 0.3f, 0.5f, 0.1f, -0.1f, "dependent: each slip less the other"},
        {SlipDependenceMode::forward, 0.3f, 0.5f, 0.1f, -0.25f, "forward: only the forward slip is reduced"},
        {SlipDependenceMode::independent, 0.3f, 0.5f, 0.15f, -0.25f, "independent: both as they are"},
        {SlipDependenceMode::sideways, -3, 0.2f, -0.5f, -0.5f,
         "default dependence 2: heavy wheelspin keeps the sideways limit at 1"},
        {SlipDependenceMode::sideways, -3, 0.2f, -0.5f, -0.25f, "dependence 1.5: the limit drops to 0.5",
         1.5f},
        {SlipDependenceMode::sideways, -0.5f, 0.2f, -0.125f, -0.175f,
         "popped: the rim's grip of 0.5 (sideways slip 0.2 + 0.5)", 2, true},
        {SlipDependenceMode::sideways, -0.5f, 0, 0.25f, 0, "flipped side turns the forward force", 2, false,
         -1},
    };
    // One rig serves all rows because no step runs between them and each row writes every input it
    // varies, including popped and flip, which would otherwise carry over.
    OneWheel w;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        w.wh->slipDependence = row.mode;
        w.wh->sidewaysSlipDependence = row.sidewaysDependence;
        w.wh->popped = row.popped;
        w.sp->flippedSideFactor = row.flip;
        w.sp->compression = 1;
        w.wh->forwardSlip = row.f;
        w.wh->sidewaysSlip = row.r;
        w.wh->contactPoint.surfaceFriction = 1;
        w.wh->contactPoint.normal = Vec3::up();
        w.wh->localVel = {};
        // FrictionAccel returns a world direction; turned into the wheel's frame, the expected
        // values do not depend on the hub's 90 degree yaw.
        const Vec3 local = w.wh->transform().InverseTransformDirection(w.wh->FrictionAccel());
        EXPECT_NEAR(local.x, row.local_x, 1e-5f);
        EXPECT_NEAR(local.y, 0, 1e-5f);
        EXPECT_NEAR(local.z, row.local_z, 1e-5f);
    }
}

TEST(Wheel, FrictionScalesWithLoadSurfaceSteepnessAndBurnout) {
    struct Row {
        // The sideways slip is 0.5 throughout, so the force is 0.5 x k times the remaining
        // factors. k rises above 0.5 only with both load and axle speed: at 0.05 m/s it is 0.75,
        // giving 0.375. The burnout row is 0.25 x 0.5 x 0.5 = 0.0625.
        float compression, axleSpeed, surface, normalDot, burnout, accel;
        float expected_z;
        const char* why;
    } rows[] = {
        {1, 0, 1, 1, 0, 0, -0.25f, "unloaded: half the force"},
        {0, 1, 1, 1, 0, 0, -0.5f, "fully compressed and moving: full force"},
        {0, 0, 1, 1, 0, 0, -0.25f, "fully compressed at rest: still half"},
        {0, 0.05f, 1, 1, 0, 0, -0.375f, "0.05 m/s along the axle: half way"},
        {1, 0, 1.2f, 1, 0, 0, -0.3f, "surface friction multiplies"},
        {1, 0, 1, 0.5f, 0, 0, -0.125f, "a 60 degree slope through a rising normal curve"},
        {1, 0, 1, 1, 0.5f, 0.5f, -0.0625f, "burnout: (1 - 0.5) x (1 - 0.5) of the sideways grip"},
    };
    OneWheel w;
    // A straight line from (0, 0) to (1, 1) returns its input, so normalDot multiplies the force
    // as it is: 0.25 x 0.5 = 0.125.
    w.wh->normalFrictionCurve = AnimationCurve::Linear(0, 0, 1, 1);
    w.wh->targetDrive->rpm = 100;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        w.sp->compression = row.compression;
        w.wh->localVel = w.sp->forwardDir * row.axleSpeed;
        w.wh->forwardSlip = 0;
        w.wh->sidewaysSlip = 0.5f;
        w.wh->contactPoint.surfaceFriction = row.surface;
        // The x part makes the normal a unit vector: for a dot of 0.5 it is 0.866, a 60 degree
        // slope.
        w.wh->contactPoint.normal = {std::sqrt(1 - row.normalDot * row.normalDot), row.normalDot, 0};
        w.vp->burnout = row.burnout;
        w.vp->accelInput = row.accel;
        const Vec3 local = w.wh->transform().InverseTransformDirection(w.wh->FrictionAccel());
        EXPECT_NEAR(local.z, row.expected_z, 1e-5f);
    }
}

// The input counts twice, once in how far the goal moves and once in how far the wheel gets
// towards it, so the change grows with its square: half torque gives 300 + 700 x 0.25 = 475, half
// brake 300 - 300 x 0.25 = 225.
TEST(Wheel, DriveAndBrakesSetTheWheelSpeed) {
    struct Row {
        float raw, targetRpm, torque;
        float brakeForce, brakeInput, ebrakeForce, ebrakeInput;
        float expected;
        const char* why;
        bool brakeIsReverse = false;
        float accel = 0;
        float axleFriction = 0;
        bool jammed = false;
    } rows[] = {
        {300, 0, 0, 0, 0, 0, 0, 300, "no torque, no brake: rolls at the ground speed"},
        {300, 0, 0, 1, 1, 0, 0, 0, "full brake snaps it to 0"},
        {300, 0, 0, 1, 0.5f, 0, 0, 225, "half brake: 150 reached half way"},
        {300, 1000, 1, 0, 0, 0, 0, 1000, "full torque snaps it to the drive speed"},
        {300, 1000, 0.5f, 0, 0, 0, 0, 475, "half torque: 650 reached half way"},
        {300, 1000, 0.5f, 0, 0, 1, 1, 0, "the handbrake locks it against the drive"},
        {300, 0, 0, 1, 0, 0, 0, 225, "brake-as-reverse at a standstill: the throttle brakes", true, 0.5f},
        {300, 0, 0, 0, 0, 0, 0, 0, "axle friction 10 brakes a free wheel fully", false, 0, 10},
        {300, 1000, 1, 0, 0, 0, 0, 0, "a jammed wheel does not turn", false, 0, 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        OneWheel w;
        w.sp->brakeForce = row.brakeForce;
        w.vp->brakeInput = row.brakeInput;
        w.vp->ebrakeInput = row.ebrakeInput;
        w.vp->brakeIsReverse = row.brakeIsReverse;
        w.vp->accelInput = row.accel;
        // Standing still is the condition of the brake-as-reverse row, where accelInput 0.5 has
        // the effect of brakeInput 0.5 further up.
        w.vp->localVelocity = {};
        w.sp->jammed = row.jammed;
        w.wh->axleFriction = row.axleFriction;
        w.wh->targetDrive->rpm = row.targetRpm;
        w.wh->rawRPM = row.raw;
        w.wh->actualTargetRPM = row.targetRpm;
        w.wh->actualTorque = row.torque;
        w.wh->actualEbrake = row.ebrakeForce;
        w.wh->Drive();
        EXPECT_NEAR(w.wh->currentRPM, row.expected, 1e-3f);
        EXPECT_NEAR(w.wh->targetDrive->feedbackRPM, row.expected, 1e-3f) << "fed back with no bias";
    }
}

// The bias touches only what goes back to the drive: 1000 + 0.25 x (200 - 1000) = 800, while the
// wheel itself turns at 1000.
TEST(Wheel, FeedbackBiasBlendsTowardsTheGroundSpeed) {
    OneWheel w;
    w.wh->feedbackRpmBias = 0.25f;
    w.wh->rawRPM = 200;
    w.wh->actualTargetRPM = 1000;
    w.wh->actualTorque = 1;
    w.wh->Drive();
    EXPECT_NEAR(w.wh->currentRPM, 1000, 1e-3f);
    EXPECT_NEAR(w.wh->targetDrive->feedbackRPM, 800, 1e-3f);
}

TEST(Wheel, FreeRollingWheelMatchesTheGround) {
    WheelRig r;
    r.Ground();
    r.AddWheel({0.8f, -0.3f, 0}, true);
    r.AddWheel({-0.8f, -0.3f, 0}, false);
    r.rb->SetVelocity({0, 0, 10});
    r.Step(5);
    // 314.15927 is 100 x pi, so pi cancels and the value is 1000 / 0.7 = 1428.6.
    const float expected = 10 / (2 * kPi * 0.35f) * 314.15927f;
    for (Wheel* w : r.w) {
        SCOPED_TRACE(w->gameObject().transform().parent()->gameObject().name);
        EXPECT_TRUE(w->grounded);
        EXPECT_NEAR(w->rawRPM, expected, 2) << "both sides roll forwards at positive rpm";
        EXPECT_EQ(w->currentRPM, w->rawRPM);
        EXPECT_EQ(w->forwardSlip, 0);
        EXPECT_NEAR(w->sidewaysSlip, 0, 1e-4f);
    }
}

TEST(Wheel, CastThatMeetsOnlyTheVehicleIsAirborne) {
    struct Row {
        bool ownBody;
        const char* why;
    } rows[] = {
        {false, "a collider of the car's own body"},
        {true, "a part below the car with a body of its own"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        WheelRig r;
        GameObject* plate = r.e.CreateObject("Skid Plate", &r.root->transform());
        // The plate's top is at y = 0.15, 0.55 m below the hub and so within the 0.85 m of travel
        // plus tyre radius. There is no ground in this test, so a grounded wheel could only be
        // standing on the car itself.
        plate->transform().SetLocalPosition({0.8f, -0.9f, 0});
        plate->AddComponent<BoxCollider>()->size = {0.5f, 0.1f, 0.5f};
        if (row.ownBody) plate->AddComponent<RigidBody>()->useGravity = false;
        r.AddWheel({0.8f, -0.3f, 0}, true);
        r.Step(3);
        EXPECT_FALSE(r.w[0]->grounded);
        EXPECT_FALSE(r.w[0]->contactPoint.col);
        EXPECT_EQ(r.w[0]->contactPoint.surfaceFriction, 0);
    }
}

TEST(Wheel, GroundMaterialGivesTwiceItsFriction) {
    OneWheel w(0.6f);
    w.Step();
    EXPECT_TRUE(w.wh->grounded);
    EXPECT_NEAR(w.wh->contactPoint.surfaceFriction, 1.2f, 1e-6f);
    EXPECT_EQ(w.wh->contactPoint.surfaceType, 0);
    // The hub is at y = 0.7, and less the tyre radius that leaves 0.35 m; 0.35 of the 0.5 m travel
    // is a compression of 0.7.
    EXPECT_NEAR(w.wh->contactPoint.distance, 0.7f - 0.35f, 2e-3f);
    EXPECT_NEAR(w.sp->compression, 0.7f, 4e-3f);
}

TEST(Wheel, DrivenCarMovesForwardAndSteersRight) {
    WheelRig r(1.0f, true);
    r.Ground(0.6f);
    r.AddFourWheels(-0.3f, 0.5f, 20);
    for (Suspension* s : r.s) {
        s->springDampening = 0.5f;
        s->brakeForce = 1;
    }
    r.s[0]->steerRangeMin = r.s[1]->steerRangeMin = -30;
    r.s[0]->steerRangeMax = r.s[1]->steerRangeMax = 30;
    auto* steer = r.e.CreateObject("Steering", &r.root->transform())->AddComponent<SteeringControl>();
    steer->steeredWheels = {r.s[0], r.s[1]};
    r.Step(50); // settle
    for (size_t i = 2; i < 4; ++i) {
        r.SuspensionDrive(i).rpm = 3000;
        r.SuspensionDrive(i).torque = 0.5f;
    }
    r.Step(100);
    const Vec3 v = r.rb->velocity();
    EXPECT_GT(v.z, 1) << "rear-wheel drive pushes the car forwards";
    EXPECT_NEAR(v.x, 0, 0.05f);
    EXPECT_GT(r.w[2]->currentRPM, r.w[2]->rawRPM) << "the driven wheel spins a little faster than the ground";

    // DeltaAngle takes care of the wrap at 360: from a heading of 359 to 5 it gives 6, not -354.
    const float headingBefore = r.root->transform().eulerAngles().y;
    r.vp->SetSteer(1);
    r.Step(50);
    EXPECT_GT(r.rb->angularVelocity().y, 0.05f) << "steering right yaws the car right";
    EXPECT_GT(DeltaAngle(headingBefore, r.root->transform().eulerAngles().y), 2);
    EXPECT_NEAR(r.vp->upDot, 1, 0.05f) << "and it stays on its wheels";

    // Brakes bring it to a stop.
    r.vp->SetSteer(0);
    for (size_t i = 2; i < 4; ++i) r.SuspensionDrive(i).torque = 0;
    r.vp->SetBrake(1);
    r.Step(200);
    EXPECT_LT(r.rb->velocity().magnitude(), 0.2f);
    EXPECT_TRUE(r.rb->position().isFinite());
}

TEST(Wheel, PopTireGroundPuncturesATyreThatCanPop) {
    struct Row {
        bool canPop;
        const char* tag;
        bool leaks;
        const char* why;
    } rows[] = {
        {true, "Pop Tire", true, "a tyre that can pop, on a \"Pop Tire\" strip"},
        {false, "Pop Tire", false, "a tyre that cannot pop"},
        {true, "Untagged", false, "ordinary ground"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        WheelRig r;
        r.Ground(0.6f, {400, 1, 400}, row.tag);
        // Starts 150 m back on ground that reaches from z = -200 to 200. The leaking row runs 510
        // steps, 10.2 s at 10 m/s, so the wheel ends near z = -48, still on the strip.
        Wheel* w = r.AddWheel({0.8f, -0.3f, -150}, true);
        w->canPop = row.canPop;
        // No grip and no spring: the car glides along at 10 m/s.
        w->forwardFriction = w->sidewaysFriction = 0;
        w->forwardRimFriction = w->sidewaysRimFriction = 0;
        r.rb->SetVelocity({0, 0, 10});
        r.Step(2);
        EXPECT_EQ(w->airLeakTime >= 0, row.leaks);
        if (!row.leaks) continue;
        // 0.5 pressure a second: flat after 2 s.
        r.Step(50);
        // 52 steps have run, 1.04 s at 0.5 a second, which leaves 0.48. After 104 steps, 2.08 s,
        // the pressure must have stopped at exactly 0.
        EXPECT_NEAR(w->tirePressure, 1 - 0.5f * 52 * 0.02f, 1e-3f);
        EXPECT_FALSE(w->popped);
        r.Step(52);
        EXPECT_EQ(w->tirePressure, 0);
        // At about 1430 rpm a step adds 1.43 x 2 = 2.9, so 104 steps make about 300, short of
        // 1000; the 504 steps reached below go well past it.
        EXPECT_FALSE(w->popped) << "flat, but the leak time has not passed 1000 yet";
        // Each grounded step adds max(|rpm| x 0.001, |v| x 0.1) x F: about 3 at 10 m/s.
        r.Step(400);
        EXPECT_TRUE(w->popped);
        EXPECT_EQ(w->airLeakTime, -1);
        EXPECT_NEAR(w->actualRadius, 0.25f, 1e-6f) << "it runs on its rim";
        EXPECT_FALSE(w->tire->activeSelf()) << "the tyre is hidden";
        r.Step(5);
        EXPECT_EQ(w->airLeakTime, -1) << "a popped tyre does not start another leak";

        w->FixTire();
        EXPECT_FALSE(w->popped);
        EXPECT_EQ(w->tirePressure, 1);
        EXPECT_EQ(w->airLeakTime, -1);
        r.Step();
        EXPECT_TRUE(w->tire->activeSelf());
        EXPECT_GE(w->airLeakTime, 0) << "still on the strip: a new leak starts";
    }
}

TEST(Wheel, LandingSoundIsPitchedByTheTimeInTheAir) {
    WheelRig r(3.0f, true);
    r.Ground();
    r.AddFourWheels(-0.3f, 0.5f, 20);
    for (Suspension* s : r.s) s->springDampening = 0.5f;
    Wheel* w = r.w[0];
    auto* snd = r.root->AddComponent<AudioSource>();
    snd->playOnAwake = false;
    w->impactSnd = snd;
    w->tireHitClips = {Synth::Tone({}), Synth::Tone({}), Synth::Tone({})};
    float lastAir = 0;
    // lastAir is taken before each step, as the step that lands the wheel ends its time in the
    // air. The limit of 200 steps, 4 s, ends the loop if the wheel never lands, and the assertion
    // below reports it.
    for (int i = 0; i < 200 && !w->grounded; ++i) {
        lastAir = w->airTime;
        r.Step();
    }
    ASSERT_TRUE(w->grounded);
    EXPECT_GT(lastAir, 0.4f);
    // The pitch rises from 0.8 by 0.2 for each second in the air and stops at 1.0 after 1 s; 0.6 s
    // gives 0.92.
    EXPECT_NEAR(snd->pitch, Clamp(lastAir * 0.2f + 0.8f, 0.8f, 1.0f), 1e-5f);
}

TEST(Wheel, DetachAndReattach) {
    WheelRig r;
    r.Ground();
    Wheel* w = r.AddWheel({0.8f, -0.3f, 0}, true);
    // A finite force has to be set before the first step, which builds the spare wheel, inactive,
    // ready for Detach.
    w->detachForce = 5;
    r.Step();
    ASSERT_TRUE(w->detachedWheel);
    EXPECT_EQ(w->detachedWheel->name, "Car's Detached Wheel");
    EXPECT_EQ(w->detachedWheel->layer, Physics::NameToLayer("Detachable Part"));
    EXPECT_FALSE(w->detachedWheel->activeSelf());

    r.rb->SetVelocity({0, 0, 4});
    w->Detach();
    EXPECT_FALSE(w->connected);
    EXPECT_TRUE(w->detachedWheel->activeSelf());
    EXPECT_FALSE(w->rim->activeSelf());
    EXPECT_NEAR(r.rb->mass, 1000 - 0.05f, 1e-3f);
    EXPECT_NEAR(w->detachedBody->velocity().z, 4, 1e-4f);
    r.Step();
    EXPECT_FALSE(w->grounded);
    EXPECT_EQ(w->currentRPM, 0);
    EXPECT_EQ(w->targetDrive->feedbackRPM, 0);
    // Gravity is off for the car's body alone, so the torn-off wheel drops while the car stays up.
    r.Step(100);
    const float y = w->detachedWheel->transform().position().y;
    EXPECT_GT(y, 0.05f) << "the torn-off wheel has a collider of its own and lands on the ground";
    EXPECT_LT(y, 0.5f);

    w->Reattach();
    EXPECT_TRUE(w->connected);
    EXPECT_FALSE(w->detachedWheel->activeSelf());
    EXPECT_TRUE(w->rim->activeSelf());
    EXPECT_NEAR(r.rb->mass, 1000, 1e-3f);
    r.Step();
    EXPECT_TRUE(w->grounded);
}

// detachForce is left at its default here. Detach must then do nothing, which matters since no
// spare wheel was built to take the wheel's place.
TEST(Wheel, WheelWithInfiniteDetachForceStaysOn) {
    WheelRig r;
    Wheel* w = r.AddWheel({0.8f, -0.3f, 0}, true);
    r.Step();
    w->Detach();
    EXPECT_TRUE(w->connected);
    EXPECT_FALSE(w->detachedWheel);
}

TEST(Wheel, RimHangsAtTheTravelOfTheSuspension) {
    WheelRig r;
    Wheel* w = r.AddWheel({0.8f, -0.3f, 0}, true);
    r.Step(40); // in the air the travel drops out to full extension
    // travelDist is the share of the travel in use, 1 at full extension; the rim then hangs 0.5 m
    // below the hub at y = 0.7.
    EXPECT_NEAR(w->travelDist, 1, 1e-3f);
    EXPECT_NEAR(w->rim->transform().position().y, 0.7f - 0.5f, 1e-3f);
}

} // namespace

namespace {

// The same drive on the same car, twice: bit-identical poses and wheel speeds.
TEST(Wheel, SameDriveTwiceGivesTheSameRun) {
    auto run = [] {
        WheelRig r(1.0f, true);
        r.Ground(0.6f);
        r.AddFourWheels(-0.3f, 0.5f, 20);
        for (Suspension* s : r.s) {
            s->springDampening = 0.5f;
            s->steerRangeMin = -25;
            s->steerRangeMax = 25;
        }
        auto* steer = r.e.CreateObject("Steering", &r.root->transform())->AddComponent<SteeringControl>();
        steer->steeredWheels = {r.s[0], r.s[1]};
        for (int i = 0; i < 300; ++i) {
            for (size_t k = 2; k < 4; ++k) {
                r.SuspensionDrive(k).rpm = 2500;
                // Integer division makes blocks: torque is 0.6 for steps 0 to 59, 0.2 for 60 to
                // 119 and so on, while the steering below is 0.7 for steps 40 to 79, 160 to 199
                // and 280 to 299, so the two change at different times.
                r.SuspensionDrive(k).torque = (i / 60) % 2 ? 0.2f : 0.6f;
            }
            r.vp->SetSteer((i / 40) % 3 == 1 ? 0.7f : -0.2f);
            r.Step();
        }
        return std::array<float, 8>{r.rb->position().x, r.rb->position().y,  r.rb->position().z,
                                    r.rb->rotation().y, r.w[0]->currentRPM,  r.w[1]->currentRPM,
                                    r.w[2]->rawRPM,     r.w[3]->sidewaysSlip};
    };
    const auto a = run();
    const auto b = run();
    // Compared without tolerance, since a tiny difference in one step can grow over 300. A NaN
    // would fail here, but equal infinities would not, so the next line looks for them.
    EXPECT_EQ(a, b);
    for (float v : a) EXPECT_TRUE(std::isfinite(v));
}

} // namespace
