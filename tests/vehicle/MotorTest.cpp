/*
 * Checks the motor's boost, damage smoke and engine sound on a small vehicle, and the `F::MaxAbs`
 * helper. The boost tests share `BoostRig`: `Press` leaves the button down after one released
 * step, and the next `Step` starts the boost, so the order of these calls decides what is
 * measured. The smoke and sound tests use the bare parent rig, set health or ignition on the motor
 * and read the particle or audio component it controls.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/render/ParticleSystem.h"
#include "progress/PrefKeys.h"
#include "vehicle/F.h"
#include "vehicle/Motor.h"
#include "vehicle/VehicleParentRig.h"

using namespace fr;
using fr::test::VehicleParentRig;

namespace {

// A plain engine with boost sounds, driving forward on throttle.
struct BoostRig : VehicleParentRig {
    Motor* m = nullptr;
    AudioSource* loop = nullptr;
    // Two separate clip objects, although they sound the same: the tests compare pointers to tell
    // which of them was played.
    std::shared_ptr<AudioClip> startClip = Synth::Tone({.seconds = 1});
    std::shared_ptr<AudioClip> endClip = Synth::Tone({.seconds = 1});

    BoostRig() {
        m = Child("Engine")->AddComponent<Motor>();
        m->ignition = true;
        GameObject* loopObj = Child("Boost Loop", &m->gameObject());
        loop = loopObj->AddComponent<AudioSource>();
        // Kept from starting by itself, so a playing loop can only be the motor's doing.
        loop->playOnAwake = false;
        loop->loop = true;
        loop->clip = Synth::Tone({.seconds = 1});
        m->boostLoopSnd = loop;
        m->boostStart = startClip;
        m->boostEnd = endClip;
        // At a standstill the boost needs throttle, so without this the rig would never boost.
        vp->SetAccel(1);
    }
    /// Button up for a step (arms the boost), then held.
    void Press() {
        // A boost starts only after a step has seen the button up. The button is down on return,
        // but no step has seen that yet; the caller's next `Step` does.
        vp->SetBoost(false);
        Step();
        vp->SetBoost(true);
    }
};

TEST(Motor, FullReserveBurnsOneHundredthPerStepUntilEmpty) {
    BoostRig r;
    r.Press();
    r.Step();
    ASSERT_TRUE(r.m->boosting);
    EXPECT_FLOAT_EQ(r.m->boost, 1.0f) << "the first boosting step burns nothing yet";
    // Fifty burns of 0.01 take the reserve from 1 to 0.5; the step before them was free.
    r.Step(50);
    EXPECT_NEAR(r.m->boost, 0.5f, 1e-5f) << "0.01 per step at F = 2";
    int more = 0;
    // The cap of 200 ends the loop even if the reserve never runs out; the range check below then
    // fails instead of the test hanging.
    while (r.m->boosting && more < 200) {
        r.Step();
        ++more;
    }
    // 100 burns of 0.01 empty the reserve; float rounding of 0.01 leaves 7e-7 after exactly 100, which
    // buys one further step.
    EXPECT_GE(50 + more, 100);
    EXPECT_LE(50 + more, 101);
    // Exactly 0, not a small negative rest: the last burn is cut off at empty.
    EXPECT_EQ(r.m->boost, 0.0f);
    EXPECT_FALSE(r.m->boosting);
    EXPECT_TRUE(r.m->boostPrev) << "the step boosting fell";
    ASSERT_TRUE(r.m->boostSnd);
    EXPECT_EQ(r.m->boostSnd->clip, r.endClip) << "end sound on the falling step";
    EXPECT_TRUE(r.m->boostSnd->isPlaying());
    EXPECT_FALSE(r.loop->isPlaying());
}

TEST(Motor, StartSoundAndLoopOnTheRisingStep) {
    BoostRig r;
    r.Press();
    r.Step();
    ASSERT_TRUE(r.m->boostSnd);
    EXPECT_EQ(r.m->boostSnd->clip, r.startClip);
    EXPECT_TRUE(r.loop->isPlaying());
    EXPECT_FALSE(r.m->boostSnd->loop) << "the one-shot copy does not loop";
    // The one-shot source is a copy placed under the loop's own object, so it moves with it.
    EXPECT_EQ(&r.m->boostSnd->transform().parent()->gameObject(), &r.loop->gameObject());
}

TEST(Motor, RefilledReserveWaitsForANewPress) {
    BoostRig r;
    // Enough for very few steps: the first burns nothing, the second leaves 0.005 and the third
    // empties it, so four steps are sure to end the boost.
    r.m->boost = 0.015f;
    r.Press();
    r.Step(4);
    ASSERT_FALSE(r.m->boosting) << "reserve ran out";
    r.m->boost = 1; // refilled while the button stays held
    r.Step(3);
    EXPECT_FALSE(r.m->boosting);
    r.Press();
    r.Step();
    EXPECT_TRUE(r.m->boosting);
}

// The button alone neither starts a boost nor uses up the reserve.
TEST(Motor, NoBoostStandingStillWithoutThrottle) {
    BoostRig r;
    r.vp->SetAccel(0);
    r.Press();
    r.Step(3);
    EXPECT_FALSE(r.m->boosting);
    EXPECT_FLOAT_EQ(r.m->boost, 1.0f);
}

TEST(Motor, BoostPushAlongWorldZByVehicleIndex) {
    struct Row {
        int index;
        float push;
        const char* why;
    } rows[] = {
        {0, 0.1f, "the hatchback"},
        {1, 0.1f, "the coupe"},
        {2, 0.35f, "index 2 and above push harder"},
        {3, 0.35f, "the off-roader"},
        {4, 0.35f, "the hover car"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        BoostRig r;
        // The push is chosen by the stored vehicle index, not by anything on the rig, so it must
        // be set before the first boosting step.
        Prefs().SetInt(kVehicleIndex, row.index);
        r.root->transform().SetRotation(Euler(0, 90, 0)); // facing +x: the push still goes along world z
        r.Press();
        r.Step();
        ASSERT_TRUE(r.m->boosting);
        EXPECT_NEAR(r.rb->velocity().z, row.push, 1e-6f);
        EXPECT_NEAR(r.rb->velocity().x, 0.0f, 1e-6f);
        r.Step();
        // The push is added to the velocity on each step: for index 2, 0.35 after one step and 0.7
        // after two.
        EXPECT_NEAR(r.rb->velocity().z, 2 * row.push, 1e-5f) << "again every boosting step";
    }
}

// Below the threshold the rate is the authored 20 times the lost health: 20 x 0.5 = 10 at half
// health, 20 x 1 = 20 at none. It does not fade in from zero, as just under 0.7 that already gives
// about 6.
TEST(Motor, SmokeGrowsBelowSeventyPercentHealth) {
    struct Row {
        float health;
        float rate;
        const char* why;
    } rows[] = {
        {1.0f, 0, "healthy"},
        {0.8f, 0, "above 0.7: no smoke"},
        {0.7f, 0, "0.7 itself: no smoke"},
        {0.5f, 10, "half the authored rate"},
        {0.0f, 20, "dead engine: the full authored rate"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        VehicleParentRig r;
        Motor* m = r.Child("Engine")->AddComponent<Motor>();
        ParticleSystem* smoke = r.Child("Smoke", &m->gameObject())->AddComponent<ParticleSystem>();
        // Set before the first step, because the motor takes its authored rate from here into
        // `initialSmokeEmission` and scales from that.
        smoke->emissionRate = 20;
        m->smoke = smoke;
        m->health = row.health;
        r.Step();
        EXPECT_FLOAT_EQ(m->initialSmokeEmission, 20);
        EXPECT_NEAR(smoke->emissionRate, row.rate, 1e-5f);
    }
}

TEST(Motor, DamagedEngineWigglesThePitch) {
    struct Row {
        float health;
        float wiggle;
        float depth;
        const char* why;
    } rows[] = {
        {1.0f, 1, 0, "healthy: no wiggle"},
        {0.5f, 1, 0.05f, "half health: up to +-0.05 at sin(100 t)"},
        {0.5f, 0, 0, "no wiggle set"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        VehicleParentRig r;
        Motor* m = r.Child("Engine")->AddComponent<Motor>();
        AudioSource* snd = m->gameObject().AddComponent<AudioSource>();
        m->ignition = true;
        // Equal limits pin the base pitch at 1, so any difference left over is the wiggle.
        m->minPitch = m->maxPitch = 1;
        m->damagePitchWiggle = row.wiggle;
        m->health = row.health;
        float biggest = 0;
        for (int i = 0; i < 40; ++i) {
            r.e.Frame(0.05); // frame time x 20 = 1: the pitch reaches its target every frame
            // Read after the frame, so it is the same time the motor used in that frame.
            const float t = float(r.e.time.time);
            const float expected =
                1 + row.wiggle * std::sin(t * 200 * (1 - row.health)) * (1 - row.health) * 0.1f;
            ASSERT_NEAR(snd->pitch, expected, 1e-5f);
            biggest = std::max(biggest, std::fabs(snd->pitch - 1));
        }
        EXPECT_LE(biggest, row.depth + 1e-6f);
        // At half health the sine moves on 100 x 0.05 = 5 radians per frame, so the samples need
        // not hit its peak. Over 40 frames 80% of the depth is a fair demand, and it rules out a
        // pitch that never moves.
        if (row.depth > 0) {
            EXPECT_GT(biggest, row.depth * 0.8f);
        }
    }
}

// Health and ignition are taken away one at a time, so each must silence the engine by itself, and
// the sound must come back in between.
TEST(Motor, EngineSoundOffWithoutIgnitionOrHealth) {
    VehicleParentRig r;
    Motor* m = r.Child("Engine")->AddComponent<Motor>();
    AudioSource* snd = m->gameObject().AddComponent<AudioSource>();
    m->ignition = true;
    m->health = 0;
    r.Step();
    EXPECT_FALSE(snd->enabled()) << "dead engine is silent";
    m->health = 1;
    r.Step();
    EXPECT_TRUE(snd->enabled());
    m->ignition = false;
    // Set to a non-zero value first, to show that switching off resets the target as well.
    m->targetPitch = 0.7f;
    r.Step();
    EXPECT_FALSE(snd->enabled());
    EXPECT_EQ(m->targetPitch, 0.0f);
}

// The sign survives: -4 beats 1 and is returned as -4. A later element replaces the result only if
// its magnitude is strictly greater, which is why -3 wins over the 3 after it. In the all-zero row
// 0 and -0 compare equal, so the sign of zero is not tested.
TEST(MaxAbs, GreatestMagnitudeWithItsSign) {
    struct Row {
        std::vector<float> nums;
        float expected;
        const char* why;
    } rows[] = {
        {{-3, 2, 3}, -3, "tie: the earlier element wins"},
        {{1, -4}, -4, "negative with the greater magnitude"},
        {{}, 0, "empty gives 0"},
        {{0.5f}, 0.5f, "single element"},
        {{0, -0.0f, 0}, 0, "all zero"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(F::MaxAbs(row.nums), row.expected);
    }
    EXPECT_EQ(F::MaxAbs({0.2f, -0.7f, 0.3f}), -0.7f);
}

} // namespace
