#include "vehicle/DriveForce.h"

#include "platform/core/Reflection.h"

namespace fr {

FR_COMPONENT(DriveForce, t) {
    t.Field("rpm", &DriveForce::rpm);
    t.Field("torque", &DriveForce::torque);
    t.Field("curve", &DriveForce::curve);
    t.Field("feedbackRPM", &DriveForce::feedbackRPM);
    t.Field("active", &DriveForce::active);
}

namespace {
// A torque curve passed down every step is nearly always as long as the one it replaces: its keys
// are copied over in place (a few of them), without the vector's general assignment.
void CopyCurve(AnimationCurve& to, const AnimationCurve& from) {
    if (to.keys.size() != from.keys.size()) {
        to = from; // reuses the storage once it has grown, so the step path stays allocation-free
        return;
    }
    for (size_t i = 0; i < from.keys.size(); ++i) to.keys[i] = from.keys[i];
}
} // namespace

void DriveForce::SetDrive(const DriveForce& from) {
    rpm = from.rpm;
    torque = from.torque;
    CopyCurve(curve, from.curve);
}

void DriveForce::SetDrive(const DriveForce& from, float torqueFactor) {
    rpm = from.rpm;
    CopyCurve(curve, from.curve);
    torque = from.torque * torqueFactor;
}

} // namespace fr
