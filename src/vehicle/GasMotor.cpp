/*
 * Computes the engine's rpm and torque each physics step and its sound pitch each frame.
 * FixedUpdate picks the throttle source, eases its own drive record towards the wanted values,
 * hands that record to the outputs and then averages their feedbackRPM into it. That average is
 * what the next step compares with the wanted rpm, closing the loop. Update only reads these
 * results, so the pitch follows the speed actually reached.
 */
#include "vehicle/GasMotor.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Engine.h"
#include "platform/core/Reflection.h"
#include "vehicle/DriveForce.h"
#include "vehicle/GearboxTransmission.h"
#include "vehicle/Transmission.h"
#include "vehicle/VehicleParent.h"

namespace fr {

FR_COMPONENT(GasMotor, t) {
    MotorFields(t);
    t.Field("torqueCurve", &GasMotor::torqueCurve);
    t.Field("inertia", &GasMotor::inertia);
    t.Field("canReverse", &GasMotor::canReverse);
    t.Field("targetDrive", &GasMotor::targetDrive);
    t.Field("maxRPM", &GasMotor::maxRPM);
    t.Field("outputDrives", &GasMotor::outputDrives);
    t.Field("driveDividePower", &GasMotor::driveDividePower);
    t.Field("actualAccel", &GasMotor::actualAccel);
    t.Field("transmission", &GasMotor::transmission);
    t.Field("shifting", &GasMotor::shifting);
    t.Field("pitchIncreaseBetweenShift", &GasMotor::pitchIncreaseBetweenShift);
}

namespace {
float LastKeyTime(const AnimationCurve& c) { return c.keys.empty() ? 0.0f : c.keys.back().time; }
} // namespace

void GasMotor::Start() {
    canReverse = true;
    Motor::Start();
    targetDrive = GetComponent<DriveForce>();
    GetMaxRPM();
}

void GasMotor::GetMaxRPM() {
    maxRPM = LastKeyTime(torqueCurve);
    const DriveForce* td = targetDrive.get();
    for (auto& h : outputDrives) {
        DriveForce* out = h.get();
        if (!out) continue;
        if (td) out->curve = td->curve;
        // A new rev limit: the transmission rereads it and recomputes its gear ranges.
        if (Transmission* t = out->GetComponent<Transmission>()) t->ResetMaxRPM();
    }
}

void GasMotor::FixedUpdate() {
    Motor::FixedUpdate();
    VehicleParent* h = vp.get();
    DriveForce* td = targetDrive.get();
    if (!h || !td) return;
    const Time& time = engine().time;

    // While reversing with the brake, the brake pedal is the throttle; the transmission gives direction.
    const float source =
        (h->brakeIsReverse && h->reversing && h->accelInput <= 0) ? h->brakeInput : h->accelInput;
    // Burnout blends from the chosen pedal towards the larger of throttle and burnout: throttle
    // 0.2 with burnout 0.5 gives halfway between 0.2 and 0.5, or 0.35.
    actualAccel = Lerp(source, std::max(h->accelInput, h->burnout), h->burnout);
    const float a = canReverse ? actualAccel : Clamp01(actualAccel);
    // The curve sees only the magnitude and the sign is put back afterwards, so it needs no
    // negative keys.
    actualInput = inputCurve.Evaluate(std::fabs(a)) * Sign(a);

    td->curve = torqueCurve;

    if (ignition) {
        const float b = boostPowerCurve.Evaluate(std::fabs(h->localVelocity.z));
        const float f = boosting ? b + 1 : 1;
        // The share of the remaining gap closed per step: inertia 0.9 at normal time scale closes
        // a tenth, and a time scale of 0 freezes rpm.
        const float follow = (1 - inertia) * time.timeScale;
        td->rpm = Lerp(td->rpm, actualInput * maxRPM * 1000 * f, follow);
        if (td->feedbackRPM > td->rpm) {
            td->torque = 0; // the driven side already turns faster than wanted
        } else {
            const float s = actualInput != 0 ? 1.0f : 0.0f;
            // The curve is read in thousands of rpm, so 4000 looks up 4. Boost shifts the lookup
            // down by b, which moves the falloff to a higher speed.
            td->torque = torqueCurve.Evaluate(td->feedbackRPM * 0.001f - (boosting ? b : 0)) *
                         Lerp(td->torque, power * s, follow) * f * health;
        }

        int n = 0;
        for (auto& o : outputDrives)
            if (o) ++n;
        if (n > 0) {
            // With two outputs, a power of 3 gives each (1/2)^3 = 0.125 of the torque, 1 splits it
            // evenly and 0 gives each the full amount.
            const float share = std::pow(
                1.0f / float(n), std::max(0.0f, driveDividePower)); // below 0 more outputs would multiply it
            float sum = 0;
            for (auto& o : outputDrives)
                if (DriveForce* out = o.get()) {
                    out->SetDrive(*td, share);
                    sum += out->feedbackRPM;
                }
            td->feedbackRPM = sum / float(n);
        }

        const GearboxTransmission* gb = transmission.get();
        shifting = gb && gb->shiftTime > 0;
    } else {
        // The zeros are passed on below as well, otherwise the outputs would keep their last drive
        // after the ignition goes off.
        td->rpm = 0;
        td->torque = 0;
        td->feedbackRPM = 0;
        shifting = false;
        for (auto& o : outputDrives)
            if (DriveForce* out = o.get()) out->SetDrive(*td);
    }
}

void GasMotor::Update() {
    VehicleParent* h = vp.get();
    const DriveForce* td = targetDrive.get();
    if (snd && ignition && h && td) {
        const float dt = engine().time.deltaTime;
        const bool grounded = h->groundedWheels > 0;
        // A coasting engine in the air slowly falls silent.
        airPitch = (grounded || actualAccel != 0) ? 1.0f : Lerp(airPitch, 0, dt * 0.5f);
        // An idling engine on the ground sounds at half pitch.
        const float base = actualAccel != 0 ? 1.0f : (grounded ? 0.5f : 1.0f);
        // With shiftDelay 0.4 and shiftTime 0.2, the swell gives sin(pi/2) = 1 and the dip gives
        // 0.04 / 0.4 = 0.1.
        float shift = 1;
        if (shifting && transmission && transmission->shiftDelay > 0) {
            const float shiftTime = transmission->shiftTime;
            const float shiftDelay = transmission->shiftDelay;
            shift = pitchIncreaseBetweenShift ? std::sin(kPi * shiftTime / shiftDelay)
                                              : std::min(shiftDelay, shiftTime * shiftTime) / shiftDelay;
        }
        pitchFactor = base * shift * airPitch;
        targetPitch = maxRPM > 0 ? std::fabs(td->feedbackRPM * 0.001f / maxRPM) * pitchFactor : 0;
    }
    Motor::Update();
}

} // namespace fr
