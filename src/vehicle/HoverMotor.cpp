/*
 * Converts pedal input, speed and boost into targets that are written to every hover unit in each
 * physics step. The base FixedUpdate runs first because it clamps health and decides boosting, and
 * both go into the targets. Update derives the sound's target pitch from the stored actualInput
 * before the base class applies it.
 */
#include "vehicle/HoverMotor.h"

#include <algorithm>
#include <cmath>

#include "physics/HoverWheel.h"
#include "platform/core/Engine.h"
#include "platform/core/Reflection.h"
#include "vehicle/VehicleParent.h"

namespace fr {

FR_COMPONENT(HoverMotor, t) {
    MotorFields(t);
    t.Field("forceCurve", &HoverMotor::forceCurve);
    t.Field("wheels", &HoverMotor::wheels);
}

float HoverMotor::TopSpeed() const { return forceCurve.keys.empty() ? 0.0f : forceCurve.keys.back().time; }

void HoverMotor::Start() { Motor::Start(); }

void HoverMotor::FixedUpdate() {
    Motor::FixedUpdate();
    const VehicleParent* hub = vp.get();
    if (!hub) return;

    const float input = hub->accelInput - (hub->brakeIsReverse ? hub->brakeInput : 0.0f);
    // The curve shapes only the size of the input; its sign is put back afterwards, so reverse
    // uses the same response.
    actualInput = inputCurve.Evaluate(std::fabs(input)) * Sign(input);

    const float speed = std::fabs(hub->localVelocity.z);
    // Boosting raises target speed and thrust by 1 + b and reads the thrust curve b m/s slower.
    const float b = boosting ? boostPowerCurve.Evaluate(speed) : 0.0f;
    const float f = boosting ? b + 1 : 1.0f;
    const float targetSpeed = actualInput * TopSpeed() * f;
    const float targetForce = health * std::fabs(actualInput) * forceCurve.Evaluate(speed - b) * power * f;
    const bool doFloat = ignition && health > 0;
    for (const Handle<HoverWheel>& h : wheels) {
        HoverWheel* w = h.get();
        if (!w) continue;
        w->targetSpeed = ignition ? targetSpeed : 0.0f;
        w->targetForce = ignition ? targetForce : 0.0f;
        w->doFloat = doFloat;
    }
}

void HoverMotor::Update() {
    const VehicleParent* hub = vp.get();
    // Steering counts for half: accelerator 0.2 and full steering give 0.5. The second factor
    // raises the pitch as thrust fades with speed; with the default curve it is 0 at rest and 1 at
    // 50 m/s.
    if (snd && ignition && hub)
        targetPitch = std::max(std::fabs(actualInput), std::fabs(hub->steerInput) * 0.5f) *
                      (1 - forceCurve.Evaluate(std::fabs(hub->localVelocity.z)));
    Motor::Update();
}

} // namespace fr
