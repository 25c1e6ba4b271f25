/*
 * Copies named inputs into the VehicleParent found in Start. Update handles gear presses and
 * FixedUpdate the continuous values, so the hub gets those at the physics rate. Both do nothing
 * while no hub is found.
 */
#include "vehicle/BasicInput.h"

#include "platform/core/Reflection.h"
#include "platform/input/Input.h"
#include "vehicle/VehicleParent.h"

namespace fr {

FR_COMPONENT(BasicInput, t) {
    t.Field("vp", &BasicInput::vp);
    t.Field("accelAxis", &BasicInput::accelAxis);
    t.Field("brakeAxis", &BasicInput::brakeAxis);
    t.Field("steerAxis", &BasicInput::steerAxis);
    t.Field("ebrakeAxis", &BasicInput::ebrakeAxis);
    t.Field("boostButton", &BasicInput::boostButton);
    t.Field("upshiftButton", &BasicInput::upshiftButton);
    t.Field("downshiftButton", &BasicInput::downshiftButton);
    t.Field("pitchAxis", &BasicInput::pitchAxis);
    t.Field("yawAxis", &BasicInput::yawAxis);
    t.Field("rollAxis", &BasicInput::rollAxis);
}

void BasicInput::Start() { vp = GetComponent<VehicleParent>(); }

void BasicInput::Update() {
    VehicleParent* hub = vp.get();
    if (!hub) return;
    // Button-down edges last for one rendered frame; read in FixedUpdate, which may run several
    // times or not at all in a frame, a press could be repeated or lost.
    if (!upshiftButton.empty() && Input::GetButtonDown(upshiftButton)) hub->PressUpshift();
    if (!downshiftButton.empty() && Input::GetButtonDown(downshiftButton)) hub->PressDownshift();
}

void BasicInput::FixedUpdate() {
    VehicleParent* hub = vp.get();
    if (!hub) return;
    if (!accelAxis.empty()) hub->SetAccel(Input::GetAxis(accelAxis));
    if (!brakeAxis.empty()) hub->SetBrake(Input::GetAxis(brakeAxis));
    if (!steerAxis.empty()) hub->SetSteer(Input::GetAxis(steerAxis));
    if (!ebrakeAxis.empty()) hub->SetEbrake(Input::GetAxis(ebrakeAxis));
    if (!boostButton.empty()) hub->SetBoost(Input::GetButton(boostButton));
    if (!pitchAxis.empty()) hub->SetPitch(Input::GetAxis(pitchAxis));
    if (!yawAxis.empty()) hub->SetYaw(Input::GetAxis(yawAxis));
    if (!rollAxis.empty()) hub->SetRoll(Input::GetAxis(rollAxis));
    // The same names are read here as axes, giving the hub the held state beside the single
    // presses from Update; clearing a name switches off both.
    if (!upshiftButton.empty()) hub->SetUpshift(Input::GetAxis(upshiftButton));
    if (!downshiftButton.empty()) hub->SetDownshift(Input::GetAxis(downshiftButton));
}

} // namespace fr
