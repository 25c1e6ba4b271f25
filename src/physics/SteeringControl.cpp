/*
 * Carries the driver's steering from the hub to the wheels. In each physics step the hub's input
 * is scaled down by forward speed into steerAmount, and the steerAngle of every listed suspension
 * is eased towards its share of it; the suspension itself turns that into degrees. Update reads
 * the same steerAmount to turn this object.
 */
#include "physics/SteeringControl.h"

#include <cmath>
#include <limits>

#include "physics/Suspension.h"
#include "platform/core/Engine.h"
#include "platform/core/Reflection.h"
#include "vehicle/VehicleParent.h"
#include "world/TimeMaster.h"

namespace fr {

FR_COMPONENT(SteeringControl, t) {
    t.Field("vp", &SteeringControl::vp);
    t.Field("steerRate", &SteeringControl::steerRate);
    t.Field("steerAmount", &SteeringControl::steerAmount);
    t.Field("steerCurve", &SteeringControl::steerCurve);
    t.Field("limitSteer", &SteeringControl::limitSteer);
    t.Field("steerCurveStretch", &SteeringControl::steerCurveStretch);
    t.Field("applyInReverse", &SteeringControl::applyInReverse);
    t.Field("steeredWheels", &SteeringControl::steeredWheels);
    t.Field("rotate", &SteeringControl::rotate);
    t.Field("maxDegreesRotation", &SteeringControl::maxDegreesRotation);
    t.Field("rotationOffset", &SteeringControl::rotationOffset);
    t.Field("steerRot", &SteeringControl::steerRot);
}

void SteeringControl::Start() {
    tr = &transform();
    vp = gameObject().GetTopmostComponentInParent<VehicleParent>();
    steerRot = rotationOffset;
}

float SteeringControl::SpeedFactor(float forwardSpeed) const {
    if (!limitSteer) return 1;
    // A zero stretch reads the curve's far end while moving (and its start at rest) instead of NaN.
    const float x =
        steerCurveStretch != 0
            ? forwardSpeed / steerCurveStretch
            : (forwardSpeed == 0 ? 0.0f
                                 : std::copysign(std::numeric_limits<float>::infinity(), forwardSpeed));
    // With the default curve and a stretch of 1, 15 m/s reads 0.55; reversing at -15 m/s reads the
    // same while applyInReverse is on.
    return steerCurve.Evaluate(applyInReverse ? std::fabs(x) : x);
}

void SteeringControl::FixedUpdate() {
    const VehicleParent* h = vp.get();
    if (!h) return;
    steerAmount = SpeedFactor(h->localVelocity.z) * h->steerInput;
    // The rate is the share of the remaining gap closed per step: at 0.1, an angle of 0 aimed at 1
    // goes to 0.1, then 0.19.
    const float rate = steerRate * TimeMaster::inverseFixedTimeFactor * engine().time.timeScale;
    for (const Handle<Suspension>& hs : steeredWheels) {
        Suspension* s = hs.get();
        if (!s) continue;
        // A wheel with steering switched off gets target 0, so it eases back to centre instead of
        // freezing where it was.
        const float target = s->steerFactor * steerAmount * (s->steerEnabled ? 1.0f : 0.0f) *
                             (s->steerInverted ? -1.0f : 1.0f);
        s->steerAngle = Lerp(s->steerAngle, target, rate);
    }
}

void SteeringControl::Update() {
    if (!rotate || !tr) return;
    steerRot = Lerp(steerRot, steerAmount * maxDegreesRotation + rotationOffset,
                    steerRate * engine().time.timeScale);
    // Only the z angle is replaced; x and y keep the object's mounting pose.
    const Vec3 e = tr->localEulerAngles();
    tr->SetLocalEulerAngles({e.x, e.y, steerRot});
}

} // namespace fr
