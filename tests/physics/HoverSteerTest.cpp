/*
 * Checks how steering input, reduced as speed rises, reaches the hover units, and how the same
 * component turns a steering wheel object. The hub's speed and input are written after one Step(),
 * once everything has started, and FixedUpdate() is then called by hand. The steering wheel test
 * calls Update() as well before it reads the rotation.
 */
#include <gtest/gtest.h>

#include "physics/HoverRig.h"
#include "physics/HoverSteer.h"

using namespace fr;
using fr::test::HoverRig;

namespace {

// The default curve falls in a straight line from 1 at rest to 0.1 at 30 m/s, so 15 m/s gives 1 -
// 0.9 x 15 / 30 = 0.55. A stretch of 2 reads 30 m/s as 15 and gives the same.
TEST(HoverSteer, SteeringFallsWithForwardSpeed) {
    struct Row {
        float speed, steer, stretch, rate, amount;
        const char* why;
    } rows[] = {
        {0, 1, 1, 1, 1, "standing: full steering"},
        {30, 1, 1, 1, 0.1f, "30 m/s: the default curve gives 0.1"},
        {-30, -1, 1, 1, -0.1f, "reversing is limited by the magnitude"},
        {15, 1, 1, 1, 0.55f, "half way along the straight line"},
        {30, 1, 2, 1, 0.55f, "the stretch halves the speed first"},
        {60, 0.5f, 1, 1, 0.05f, "beyond the last key the curve holds"},
        {0, 1, 1, 3, 1, "the rate scales only what the units receive"},
        {5, 1, 0, 1, 0.1f, "a zero stretch reads the far end instead of NaN"},
    };
    for (const Row& r : rows) {
        HoverRig rig;
        HoverWheel* a = rig.Unit(0);
        HoverWheel* b = rig.Unit(0);
        HoverSteer* s = rig.root->AddComponent<HoverSteer>();
        s->steeredWheels = {a, b};
        s->steerCurveStretch = r.stretch;
        s->steerRate = r.rate;
        rig.Step(); // starts everything
        rig.vp->localVelocity = {0, 0, r.speed};
        rig.vp->steerInput = r.steer;
        s->FixedUpdate();
        EXPECT_NEAR(s->steerAmount, r.amount, 1e-5f) << r.why;
        // With a rate of 3 the units receive 3 although steerAmount stays at 1.
        EXPECT_NEAR(a->steerRate, r.amount * r.rate, 1e-5f) << r.why;
        EXPECT_NEAR(b->steerRate, r.amount * r.rate, 1e-5f) << r.why;
    }
}

TEST(HoverSteer, TurnsItsSteeringWheelAboutZ) {
    HoverRig rig;
    GameObject* wheel = rig.Child("Steering Wheel");
    wheel->transform().SetLocalEulerAngles({20, 0, 0});
    HoverSteer* s = wheel->AddComponent<HoverSteer>();
    s->rotate = true;
    s->maxDegreesRotation = 90;
    s->rotationOffset = 10;
    s->steerRate = 10; // Lerp factor 1 at time scale 1: lands on the target at once
    rig.Step();
    rig.vp->steerInput = 1;
    s->FixedUpdate();
    s->Update();
    // Full input gives 1 x 90 degrees plus the offset of 10.
    EXPECT_NEAR(s->steerRot, 100, 1e-4f);
    const Vec3 e = wheel->transform().localEulerAngles();
    EXPECT_NEAR(e.x, 20, 1e-3f) << "x and y are kept";
    EXPECT_NEAR(e.z, 100, 1e-3f);
}

} // namespace
