/*
 * Checks how the reader component turns device tilt and touch controls into a vehicle hub's
 * steering, air control and pedal inputs. Each test builds a `TiltRig`, presets the hub, the
 * controls or the reader, then calls `Step`, which sets a tilt and runs one frame, and compares
 * the hub's fields. The reader remembers the last tilt between frames, so the result of a step
 * depends on the one before it.
 */
#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "vehicle/MobileInput.h"
#include "vehicle/MobileInputGet.h"
#include "vehicle/VehicleParent.h"

using namespace fr;

namespace {

constexpr float kStep = 0.02f;

// The player's vehicle (hub switched off, so only the reader writes to it) and the scene's touch controls.
struct TiltRig {
    Engine e;
    InputSystem& input = e.GetSystem<InputSystem>();
    MobileInput* mi = nullptr;
    VehicleParent* hub = nullptr;
    MobileInputGet* reader = nullptr;

    // Passing false leaves `mi` null, so such a test must not touch it.
    explicit TiltRig(bool withTouchControls = true) {
        e.time.fixedDeltaTime = kStep;
        if (withTouchControls) mi = e.CreateObject("Canvas")->AddComponent<MobileInput>();
        GameObject* car = e.CreateObject("Player");
        hub = car->AddComponent<VehicleParent>();
        hub->SetEnabled(false);
        reader = car->AddComponent<MobileInputGet>();
    }
    void Step(Vec3 tiltG) {
        input.SetAcceleration(tiltG);
        e.Frame(kStep);
    }
};

TEST(MobileInputGet, TiltSteersWithTheOneStepChangeWeighted) {
    struct Row {
        float tiltX; // g, this step
        float steer;
        const char* why;
    } rows[] = {
        {0.1f, 1, "first reading: 0.1 + 0.1 x 10 = 1.1, clamped"},
        {0.1f, 0.1f, "held: no change, steers the tilt"},
        {0.3f, 1, "0.1 to 0.3 g in one step: 0.3 + 0.2 x 10 = 2.3, clamped"},
        {0.3f, 0.3f, "held at 0.3 g"},
        {0.5f, 1, "quick change again"},
        {0.5f, 0.5f, "a steady 0.5 g steers 0.5"},
        {0.45f, -0.05f, "easing back a little: 0.45 - 0.05 x 10 steers briefly the other way"},
    };
    // One rig serves all rows: each row's tilt change is measured from the row before, so
    // reordering them changes the expected values.
    TiltRig rig;
    for (const Row& r : rows) {
        rig.Step({r.tiltX, 0, 0});
        EXPECT_NEAR(rig.hub->steerInput, r.steer, 1e-5f) << r.why;
    }
}

TEST(MobileInputGet, TiltDrivesAirControlAndPedalsAreCopied) {
    TiltRig rig;
    rig.reader->flipFactor = 2;
    rig.mi->SetAccel();
    rig.mi->SetEbrake(0.5f);
    rig.mi->SetBoost(true);
    rig.Step({0.2f, 0, 0.3f});
    // Tilt x times `flipFactor`: 0.2 x 2 = 0.4. Pitch takes z negated: -0.3 x 2 = -0.6. Neither
    // carries the change term that steering adds.
    EXPECT_FLOAT_EQ(rig.hub->yawInput, 0.4f);
    EXPECT_FLOAT_EQ(rig.hub->pitchInput, -0.6f);
    EXPECT_EQ(rig.hub->accelInput, 1);
    EXPECT_EQ(rig.hub->brakeInput, 0);
    EXPECT_EQ(rig.hub->ebrakeInput, 0.5f);
    EXPECT_TRUE(rig.hub->boostButton);
    EXPECT_EQ(rig.reader->accelerationPrev, Vec3(0.2f, 0, 0.3f));
}

TEST(MobileInputGet, WithoutTiltSteeringTheOnScreenSteeringIsUsed) {
    TiltRig rig;
    rig.reader->useAccelerometer = false;
    // Non-zero presets, so a reader that wrote zeros would be noticed as well.
    rig.hub->SetPitch(0.25f);
    rig.hub->SetYaw(-0.25f);
    rig.mi->SetSteer(-0.7f);
    rig.Step({0.8f, 0, -0.9f});
    EXPECT_FLOAT_EQ(rig.hub->steerInput, -0.7f);
    EXPECT_FLOAT_EQ(rig.hub->pitchInput, 0.25f) << "tilt leaves pitch alone";
    EXPECT_FLOAT_EQ(rig.hub->yawInput, -0.25f) << "tilt leaves yaw alone";
}

TEST(MobileInputGet, NoTouchControlsLeaveTheHubAlone) {
    TiltRig rig(false);
    rig.hub->SetAccel(0.6f);
    rig.hub->SetSteer(0.2f);
    rig.Step({0.9f, 0, 0});
    EXPECT_FALSE(rig.reader->setter);
    EXPECT_FLOAT_EQ(rig.hub->accelInput, 0.6f);
    EXPECT_FLOAT_EQ(rig.hub->steerInput, 0.2f);
}

} // namespace
