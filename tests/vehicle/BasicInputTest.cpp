/*
 * Checks how BasicInput copies named axes and buttons from the input system onto the VehicleParent
 * beside it on the same object. Each test builds an AxisRig, sets overrides on the input system,
 * runs one or more frames and reads the hub's public fields. The hub is disabled, so a value found
 * there was written by BasicInput or by the test itself.
 */
#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "vehicle/BasicInput.h"
#include "vehicle/VehicleParent.h"

using namespace fr;

namespace {

constexpr float kStep = 0.02f;

struct AxisRig {
    Engine e;
    InputSystem& input = e.GetSystem<InputSystem>();
    VehicleParent* hub = nullptr;
    BasicInput* in = nullptr;

    AxisRig() {
        e.time.fixedDeltaTime = kStep;
        GameObject* car = e.CreateObject("Player");
        hub = car->AddComponent<VehicleParent>();
        hub->SetEnabled(false); // only the axis input writes to it
        in = car->AddComponent<BasicInput>();
    }
    void Frame() { e.Frame(kStep); }
};

TEST(BasicInput, NamedAxesFeedTheHubEveryStep) {
    AxisRig rig;
    struct Row {
        const char* axis;
        float value;
        // A pointer to member lets one loop compare each axis with its own hub field.
        float VehicleParent::*field;
    } rows[] = {
        {"Accelerate", 0.7f, &VehicleParent::accelInput},
        {"Brake", 0.4f, &VehicleParent::brakeInput},
        {"Horizontal", -0.6f, &VehicleParent::steerInput},
        {"Handbrake", 1, &VehicleParent::ebrakeInput},
        {"Pitch", 0.3f, &VehicleParent::pitchInput},
        {"Yaw", -0.2f, &VehicleParent::yawInput},
        {"Roll", 0.9f, &VehicleParent::rollInput},
        {"Shift Up", 0.5f, &VehicleParent::upshiftHold},
        {"Shift Down", 0.25f, &VehicleParent::downshiftHold},
    };
    for (const Row& r : rows) rig.input.SetAxisOverride(r.axis, r.value);
    rig.input.SetButtonOverride("Boost", true);
    rig.Frame();
    for (const Row& r : rows) EXPECT_FLOAT_EQ(rig.hub->*r.field, r.value) << r.axis;
    EXPECT_TRUE(rig.hub->boostButton);
}

// The cleared axes are overridden to 1 while the hub holds 0.3 and -0.5, so a write through an
// empty name would show as a changed value.
TEST(BasicInput, EmptyNamesLeaveTheHubInputsUntouched) {
    AxisRig rig;
    rig.in->accelAxis.clear();
    rig.in->steerAxis.clear();
    rig.in->boostButton.clear();
    rig.hub->SetAccel(0.3f);
    rig.hub->SetSteer(-0.5f);
    rig.hub->SetBoost(true);
    rig.input.SetAxisOverride("Accelerate", 1);
    rig.input.SetAxisOverride("Horizontal", 1);
    rig.input.SetAxisOverride("Brake", 0.2f);
    rig.Frame();
    EXPECT_FLOAT_EQ(rig.hub->accelInput, 0.3f);
    EXPECT_FLOAT_EQ(rig.hub->steerInput, -0.5f);
    EXPECT_TRUE(rig.hub->boostButton);
    EXPECT_FLOAT_EQ(rig.hub->brakeInput, 0.2f) << "named inputs still feed";
}

TEST(BasicInput, ShiftButtonsPressOncePerPress) {
    AxisRig rig;
    // One frame with the button up comes first, so the next frame sees it go from up to down.
    rig.Frame();
    rig.input.SetButtonOverride("Shift Up", true);
    rig.Frame();
    EXPECT_TRUE(rig.hub->upshiftPressed);
    EXPECT_FALSE(rig.hub->downshiftPressed);
    rig.hub->upshiftPressed = false; // the hub's latch would clear it
    rig.Frame();
    EXPECT_FALSE(rig.hub->upshiftPressed) << "held, not pressed again";
    // Shift Up is released in the same frame as Shift Down goes down; only the new press matters
    // here.
    rig.input.SetButtonOverride("Shift Up", false);
    rig.input.SetButtonOverride("Shift Down", true);
    rig.Frame();
    EXPECT_TRUE(rig.hub->downshiftPressed);
}

} // namespace
