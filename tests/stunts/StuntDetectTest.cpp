/*
 * Checks how a StuntDetect turns slides, jumps and flips into text, score and boost. A StuntRig
 * sets the hub's wheel count and velocities by hand and then calls the detector's FixedUpdate
 * directly, so each expected number follows from the step count, the 0.02 s step and F = 2. Drift,
 * jump and flips run on separate tallies that reach the score only when the drift ends or the
 * vehicle lands, and a crash throws the pending jump and flips away. The scoring rates live in
 * StuntManager's statics, which the rig fills through a manager and clears again when it goes.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "stunts/StuntDetect.h"
#include "stunts/StuntManager.h"
#include "vehicle/Motor.h"
#include "vehicle/VehicleParentRig.h"

using namespace fr;
using fr::test::VehicleParentRig;

namespace {

// A vehicle whose hub state is set by hand; the detector is stepped directly at 0.02 s with F = 2.
struct StuntRig : VehicleParentRig {
    StuntDetect* sd = nullptr;
    Motor* motor = nullptr;
    StuntManager* manager = nullptr;

    // The manager's fields are filled before Step(), because that is when the components start. A
    // test that wants other rates afterwards has to write StuntManager's statics, as the flip
    // tests do.
    explicit StuntRig(float driftConnectDelay = 50) : VehicleParentRig(false) {
        manager = e.CreateObject("Stunts")->AddComponent<StuntManager>();
        manager->driftScoreRate = 1;
        manager->driftConnectDelay = driftConnectDelay;
        manager->driftBoostAdd = 1;
        manager->jumpScoreRate = 2;
        manager->jumpBoostAdd = 1;
        Stunt flip;
        flip.name = "Front Flip";
        flip.rotationAxis = {1, 0, 0};
        flip.scoreRate = 0.5f;
        flip.multiplier = 2;
        flip.angleThreshold = 360;
        flip.boostAdd = 0.01f;
        Stunt spin = flip;
        spin.name = "Spin";
        spin.rotationAxis = {0, 1, 0};
        manager->stunts = {flip, spin};
        motor = Child("Engine")->AddComponent<Motor>();
        sd = root->AddComponent<StuntDetect>();
        sd->engine = motor;
        rb->maxAngularVelocity = 100; // flips of 10 degrees a step
        vp->groundedWheels = 4;
        Step(); // starts everything (the detector's own step runs once on a still, grounded vehicle)
        // Cleared after the starting step, so that the boost read by a test comes from its own
        // steps alone. The high maximum keeps the small sums in these tests well below the limit.
        motor->boost = 0;
        motor->maxBoost = 1000;
    }
    // Statics outlive the rig. Left in place, the stunts and rates of one test would still be
    // there when the next one begins.
    ~StuntRig() {
        StuntManager::stuntsStatic.clear();
        StuntManager::driftScoreRateStatic = StuntManager::driftConnectDelayStatic = 0;
        StuntManager::driftBoostAddStatic = StuntManager::jumpScoreRateStatic = 0;
        StuntManager::jumpBoostAddStatic = 0;
    }
    // Calls the detector without moving the vehicle, so drift distance has to come from speed x
    // time. The wheel count is left as the caller set it, which lets a test slide in the air too.
    void Slide(float sideSpeed, int steps = 1) {
        vp->localVelocity = {sideSpeed, 0, 0};
        vp->velMag = std::fabs(sideSpeed);
        for (int i = 0; i < steps; ++i) sd->FixedUpdate();
    }
    /// Airborne steps turning about `axis` (own frame) by `degreesPerStep`.
    void Turn(Vec3 axis, float degreesPerStep, int steps) {
        vp->groundedWheels = 0;
        // Degrees per step become radians per second: 10 degrees in 0.02 s is 10 x 0.01745 / 0.02,
        // about 8.73 rad/s, well under the limit of 100 set in the constructor.
        const float w = degreesPerStep * kDeg2Rad / 0.02f;
        vp->localAngularVel = axis * w;
        rb->SetAngularVelocity(axis * w);
        for (int i = 0; i < steps; ++i) sd->FixedUpdate();
    }
    // One grounded step is enough to end the jump and bank it together with its flips.
    void Land() {
        vp->groundedWheels = 4;
        vp->localAngularVel = Vec3::zero();
        sd->FixedUpdate();
    }
};

TEST(StuntDetect, NumbersAreGroupedAndRounded) {
    struct Row {
        float value;
        const char* text;
    } rows[] = {
        {0, "0"},           {0.12f, "0"},           {0.5f, "1"},       {999.4f, "999"}, {999.5f, "1,000"},
        {1234.4f, "1,234"}, {1234567, "1,234,567"}, {-1234, "-1,234"},
    };
    // Shared by all rows on purpose: FormatGrouped must replace the old contents, or the second
    // row would read "00". Rounding has to come before grouping, as 999.5 needs a comma only once
    // it has become 1,000.
    std::string out;
    for (const Row& r : rows) {
        StuntDetect::FormatGrouped(r.value, out);
        EXPECT_EQ(out, r.text) << r.value;
    }
}

TEST(StuntDetect, SidewaysSlideStartsADriftThatGrowsWithDistance) {
    StuntRig rig;
    rig.Slide(6);
    EXPECT_TRUE(rig.sd->drifting);
    // One step covers 6 x 0.02 = 0.12 m, which rounds to 0.
    EXPECT_EQ(rig.sd->driftString, "Drift: 0 m");
    EXPECT_EQ(rig.sd->stuntString, "Drift: 0 m");
    EXPECT_FLOAT_EQ(rig.sd->driftScore, 12) << "rate 1 x 6 m/s x F 2";
    EXPECT_NEAR(rig.motor->boost, 6 * 2 * 0.0002f, 1e-7f);
    rig.Slide(6, 49);
    EXPECT_NEAR(rig.sd->driftDist, 6, 1e-4f) << "6 m/s for 1 s";
    EXPECT_EQ(rig.sd->driftString, "Drift: 6 m");
    EXPECT_EQ(rig.sd->score, 0) << "banked only when the drift ends";
}

TEST(StuntDetect, DriftEndsAfterTheConnectDelay) {
    StuntRig rig(50);
    rig.Slide(6);
    int steps = 0;
    // The bound of 100 steps makes a drift that never ends fail the count below instead of hanging
    // the test.
    while (rig.sd->drifting && steps < 100) {
        rig.Slide(5); // not above 5 m/s: the delay runs down by F = 2 a step
        ++steps;
    }
    EXPECT_EQ(steps, 25) << "50 hundredths at 2 a step";
    // The first step gives 12 and 24 slow steps give 10 each, 252 in all. The 25th step uses up
    // the delay and ends the drift without scoring.
    EXPECT_FLOAT_EQ(rig.sd->score, 6 * 2 + 24 * 5 * 2) << "the slow tail still scores while the drift lives";
    EXPECT_EQ(rig.sd->driftString, "");
    EXPECT_EQ(rig.sd->driftDist, 0);
}

TEST(StuntDetect, DriftStartAndEndCases) {
    struct Row {
        int grounded;
        float speed, connectDelay;
        bool drifting;
        const char* why;
    } rows[] = {
        {4, 6, 50, true, "grounded and fast"},
        {4, 5, 50, false, "5 m/s is not above the threshold"},
        {4, -6, 50, true, "either side"},
        {0, 6, 50, false, "airborne: no drift at all"},
        {4, 6, 0, false, "without a stunt manager the delay is 0"},
    };
    for (const Row& r : rows) {
        StuntRig rig(r.connectDelay);
        rig.vp->groundedWheels = r.grounded;
        rig.Slide(r.speed);
        EXPECT_EQ(rig.sd->drifting, r.drifting) << r.why;
        EXPECT_EQ(rig.sd->driftString.empty(), !r.drifting) << r.why;
    }
}

TEST(StuntDetect, LeavingTheGroundEndsTheDriftAtOnce) {
    StuntRig rig;
    rig.Slide(8, 10);
    // Read before take-off, because the next step banks it: ten steps of 8 x 2 make 160. The
    // connect delay of 50 plays no part once the wheels leave the ground.
    const float banked = rig.sd->driftScore;
    rig.vp->groundedWheels = 0;
    rig.Slide(8);
    EXPECT_FALSE(rig.sd->drifting);
    EXPECT_FLOAT_EQ(rig.sd->score, banked);
}

TEST(StuntDetect, JumpScoresDistancePlusTimeOnLanding) {
    StuntRig rig;
    rig.root->transform().SetPosition({0, 0, 0});
    rig.sd->FixedUpdate(); // grounded: take-off point here
    rig.vp->groundedWheels = 0;
    for (int i = 0; i < 75; ++i) { // 1.5 s
        rig.root->transform().SetPosition({0, 3, 20.0f * float(i + 1) / 75});
        rig.sd->FixedUpdate();
    }
    EXPECT_EQ(rig.sd->jumpString, "Jump: 20 m");
    EXPECT_NEAR(rig.sd->jumpTime, 1.5f, 1e-4f);
    EXPECT_NEAR(rig.motor->boost, 75 * 1 * 2 * 0.01f, 1e-4f) << "airborne boost every step";
    // A single wheel on the ground already counts as landing.
    rig.vp->groundedWheels = 1;
    rig.sd->FixedUpdate();
    EXPECT_NEAR(rig.sd->score, (std::sqrt(9.0f + 400.0f) + 1.5f) * 2, 1e-3f) << "distance is straight-line";
    EXPECT_EQ(rig.sd->jumpString, "");
    const float after = rig.sd->score;
    rig.sd->FixedUpdate();
    EXPECT_EQ(rig.sd->score, after) << "later grounded steps add nothing";
}

TEST(StuntDetect, TwentyMetresAndOneAndAHalfSecondsScoreTheirSum) {
    StuntRig rig;
    rig.sd->FixedUpdate();
    rig.vp->groundedWheels = 0;
    // All 74 steps pass at the take-off point, so the distance must come from where the vehicle
    // is, not from a path added up. The result is (20 + 1.5) x 2 = 43.
    for (int i = 0; i < 74; ++i) rig.sd->FixedUpdate();
    rig.root->transform().SetPosition({20, 0, 0});
    rig.sd->FixedUpdate(); // the 75th airborne step sees the landing spot
    rig.vp->groundedWheels = 4;
    rig.sd->FixedUpdate();
    EXPECT_NEAR(rig.sd->score, (20 + 1.5f) * 2, 1e-3f) << "(distance + time) x jumpScoreRate";
}

TEST(StuntDetect, FlipsScoreOnlyCompletedTurns) {
    struct Row {
        Vec3 axis;
        int tenDegreeSteps;
        const char* flipString;
        float score;
        const char* why;
    } rows[] = {
        {{1, 0, 0}, 35, "", 0, "350 degrees: no completed turn, nothing shown"},
        {{1, 0, 0}, 40, "Front Flip", 400 * 0.5f * 1 * 2, "one turn: the name alone"},
        {{1, 0, 0}, 73, "Front Flip x2", 730 * 0.5f * 2 * 2, "730 degrees: x2 and twice the score"},
        {{0, 0, 1}, 73, "", 0, "an axis no stunt uses"},
        {{0, 1, 0}, 40, "Spin", 400 * 0.5f * 1 * 2, "the second stunt of the list"},
    };
    for (const Row& r : rows) {
        StuntRig rig;
        // With the jump rates at 0, the time spent in the air cannot blur the flip figures. This
        // must follow the rig's constructor, whose starting step sets the statics.
        StuntManager::jumpBoostAddStatic = 0; // only the flips' boost and score
        StuntManager::jumpScoreRateStatic = 0;
        rig.Turn(r.axis, 10, r.tenDegreeSteps);
        EXPECT_EQ(rig.sd->flipString, r.flipString) << r.why;
        // Flip boost is paid on landing, so the difference from this value isolates it: 730
        // degrees give 2 x 0.01 x 730 x 0.01 = 0.146.
        const float boostInAir = rig.motor->boost;
        rig.Land();
        EXPECT_NEAR(rig.sd->score, r.score, 0.05f) << r.why;
        EXPECT_EQ(rig.sd->flipString, "") << r.why;
        EXPECT_TRUE(rig.sd->stunts.empty()) << r.why;
        const float degrees = r.axis == Vec3(0, 0, 1) ? 0 : r.tenDegreeSteps * 10.0f;
        EXPECT_NEAR(rig.motor->boost - boostInAir, 2 * 0.01f * degrees * 0.01f, 1e-4f)
            << "multiplier x boostAdd x degrees x 0.01, even for incomplete turns";
    }
}

TEST(StuntDetect, TextsCombineJumpAndFlips) {
    StuntRig rig;
    rig.sd->FixedUpdate();
    // Of the 400 degrees turned, the share along the spin axis is only about 346, short of the 360
    // needed, yet the spin counts as complete. The flip axis at 0.5 is too far off to be entered
    // at all.
    rig.Turn({0.5f, 0.866f, 0}, 10, 40); // 0.866 along the spin axis, 0.5 along the flip axis
    EXPECT_EQ(rig.sd->stuntString, "Jump: 0 m + Spin");
    EXPECT_EQ(rig.sd->stunts.size(), 1u);
}

TEST(StuntDetect, CrashShowsCrashedAndDropsEverythingUnbanked) {
    StuntRig rig;
    rig.Slide(8, 5);
    rig.Turn({1, 0, 0}, 10, 40);
    rig.vp->crashing = true;
    rig.sd->FixedUpdate();
    EXPECT_EQ(rig.sd->stuntString, "Crashed");
    EXPECT_EQ(rig.sd->flipString, "");
    EXPECT_TRUE(rig.sd->stunts.empty());
    EXPECT_TRUE(rig.sd->doneStunts.empty()) << "no stale entries survive into the next jump";
    EXPECT_EQ(rig.sd->jumpDist, 0);
    rig.vp->crashing = false;
    // Taken after the crash and not expected to be 0, since the slide's drift was banked on the
    // first airborne step. Only what the crashed jump would add has to stay out.
    const float score = rig.sd->score;
    rig.Land();
    EXPECT_EQ(rig.sd->score, score) << "the crashed jump's flips are never banked";
}

TEST(StuntDetect, ZeroThresholdNeverCompletes) {
    StuntRig rig;
    // Entry 0 is the front flip. Dividing the angle by this threshold would give an infinite
    // number of turns, hence the check below that the score is finite.
    StuntManager::stuntsStatic[0].angleThreshold = 0;
    StuntManager::jumpScoreRateStatic = 0;
    rig.Turn({1, 0, 0}, 10, 10);
    EXPECT_EQ(rig.sd->flipString, "");
    rig.Land();
    EXPECT_TRUE(std::isfinite(rig.sd->score));
    EXPECT_EQ(rig.sd->score, 0);
}

} // namespace
