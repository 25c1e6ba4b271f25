#include "vehicle/Transmission.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Reflection.h"
#include "vehicle/DriveForce.h"
#include "vehicle/F.h"
#include "vehicle/VehicleParent.h"

namespace fr {

FR_COMPONENT(Transmission, t) { TransmissionFields(t); }

void Transmission::Start() {
    vp = F::GetTopmostParentComponent<VehicleParent>(transform());
    targetDrive = GetComponent<DriveForce>(); // before newDrive exists, so this is the input record
    newDrive = gameObject().AddComponent<DriveForce>();
}

void Transmission::SetOutputDrives(float ratio) {
    if (outputDrives.empty()) return;
    const DriveForce* nd = newDrive.get();
    DriveForce* td = targetDrive.get();
    if (!nd || !td) return;

    int n = 0;
    for (auto& o : outputDrives)
        if (const DriveForce* out = o.get(); out && out->active) ++n;
    if (n == 0) {
        // Nothing is driven: no feedback to pass up (the mean of no outputs would be 0 / 0).
        td->feedbackRPM = 0;
        return;
    }
    const float share =
        std::pow(1.0f / float(n), std::max(0.0f, driveDividePower)); // below 0 more outputs would multiply it
    float sum = 0;
    for (auto& o : outputDrives) {
        DriveForce* out = o.get();
        if (!out || !out->active) continue;
        sum += skidSteerDrive ? std::fabs(out->feedbackRPM) : out->feedbackRPM;
        out->SetDrive(*nd, share);
    }
    td->feedbackRPM = (sum / float(n)) * ratio;
}

} // namespace fr
