/*
 * Copies the touch state to the hub in each physics step and adds steering and air control from
 * device tilt. Start looks up both ends; without the touch controls nothing is read or sent.
 */
#include "vehicle/MobileInputGet.h"

#include "platform/core/Engine.h"
#include "platform/core/Reflection.h"
#include "platform/input/Input.h"
#include "vehicle/MobileInput.h"
#include "vehicle/VehicleParent.h"

namespace fr {

FR_COMPONENT(MobileInputGet, t) {
    t.Field("vp", &MobileInputGet::vp);
    t.Field("setter", &MobileInputGet::setter);
    t.Field("steerFactor", &MobileInputGet::steerFactor);
    t.Field("flipFactor", &MobileInputGet::flipFactor);
    t.Field("useAccelerometer", &MobileInputGet::useAccelerometer);
    t.Field("deltaFactor", &MobileInputGet::deltaFactor);
    t.Field("accelerationPrev", &MobileInputGet::accelerationPrev);
    t.Field("accelerationDelta", &MobileInputGet::accelerationDelta);
}

void MobileInputGet::Start() {
    vp = GetComponent<VehicleParent>();
    setter = engine().FindObjectOfType<MobileInput>();
}

void MobileInputGet::FixedUpdate() {
    MobileInput* s = setter.get();
    if (!s) return;
    const Vec3 a = Input::acceleration();
    // Updated before the hub check and in both steering modes, so the difference spans one step
    // when tilt steering is switched on.
    accelerationDelta = a - accelerationPrev;
    accelerationPrev = a;

    VehicleParent* hub = vp.get();
    if (!hub) return;
    hub->SetAccel(s->accel);
    hub->SetBrake(s->brake);
    hub->SetEbrake(s->ebrake);
    hub->SetBoost(s->boost);
    if (useAccelerometer) {
        // The change term makes quick tilts answer sooner: with steerFactor 1, deltaFactor 10,
        // tilt 0.2 and a change of 0.03, steering is 0.2 + 0.3 = 0.5.
        hub->SetSteer(steerFactor * (a.x + accelerationDelta.x * deltaFactor));
        hub->SetYaw(a.x * flipFactor);
        hub->SetPitch(-(a.z * flipFactor));
    } else {
        // Yaw and pitch are not written in this mode; they keep whatever the hub has.
        hub->SetSteer(s->steer);
    }
}

} // namespace fr
