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

// The curve copy reuses the vector's storage once it has grown, so the step path stays allocation-free.
void DriveForce::SetDrive(const DriveForce& from) {
    rpm = from.rpm;
    torque = from.torque;
    curve = from.curve;
}

void DriveForce::SetDrive(const DriveForce& from, float torqueFactor) {
    rpm = from.rpm;
    curve = from.curve;
    torque = from.torque * torqueFactor;
}

} // namespace fr
