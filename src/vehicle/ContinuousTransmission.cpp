/*
 * Passes the incoming drive on through one sliding ratio. Each physics step FixedUpdate moves
 * targetRatio, decides on reverse, derives the signed currentRatio from both and fills newDrive
 * before calling SetOutputDrives. Automatic mode divides by the currentRatio left by the previous
 * step, so the ratio settles over several steps. At zero health targetRatio stays where it was.
 */
#include "vehicle/ContinuousTransmission.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Engine.h"
#include "platform/core/Reflection.h"
#include "vehicle/DriveForce.h"
#include "vehicle/VehicleParent.h"

namespace fr {

FR_COMPONENT(ContinuousTransmission, t) {
    TransmissionFields(t);
    t.Field("targetRatio", &ContinuousTransmission::targetRatio);
    t.Field("minRatio", &ContinuousTransmission::minRatio);
    t.Field("maxRatio", &ContinuousTransmission::maxRatio);
    t.Field("currentRatio", &ContinuousTransmission::currentRatio);
    t.Field("canReverse", &ContinuousTransmission::canReverse);
    t.Field("reversing", &ContinuousTransmission::reversing);
    t.Field("manualShiftRate", &ContinuousTransmission::manualShiftRate);
}

void ContinuousTransmission::FixedUpdate() {
    DriveForce* td = targetDrive.get();
    DriveForce* nd = newDrive.get();
    const VehicleParent* h = vp.get();
    if (!td || !nd || !h) return;

    health = Clamp01(health);
    // A limit of -1 means it must be read again from the curve: a last key at 8 gives 8000.
    if (maxRPM == -1 && !td->curve.keys.empty()) maxRPM = td->curve.keys.back().time * 1000; // rpm here

    if (health > 0) {
        if (automatic) {
            // The faster the input turns against the rev limit at this ratio, the further towards maxRatio.
            if (h->groundedWheels > 0)
                targetRatio = (1 - h->burnout) * Clamp01(std::fabs(td->feedbackRPM) /
                                                         std::max(0.01f, maxRPM * std::fabs(currentRatio)));
        } else {
            targetRatio = Clamp01(targetRatio + (h->upshiftHold - h->downshiftHold) * manualShiftRate *
                                                    engine().time.fixedDeltaTime);
        }
    }

    reversing = canReverse && h->burnout == 0 && h->localVelocity.z < 1 &&
                (h->accelInput < 0 || (h->brakeIsReverse && h->brakeInput > 0));
    currentRatio = Lerp(minRatio, maxRatio, targetRatio);
    if (reversing) currentRatio = -currentRatio;

    nd->curve = td->curve;
    if (currentRatio != 0) {
        // Only rpm carries the reverse sign: at ratio -0.5, 3000 rpm and torque 2 leave as -6000
        // rpm and torque 1.
        nd->rpm = td->rpm / currentRatio;
        nd->torque = std::fabs(currentRatio) * td->torque;
    } else {
        nd->rpm = 0; // a zero ratio passes nothing (rpm / 0 would be infinite)
        nd->torque = 0;
    }
    SetOutputDrives(currentRatio);
}

} // namespace fr
