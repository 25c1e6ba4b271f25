/*
 * Turns the hub's steering input into a steering amount for hover units, reduced by a curve over
 * forward speed. FixedUpdate computes steerAmount and hands it to the units; Update reads the same
 * value each frame to turn the visible steering wheel, if there is one.
 */
#include "physics/HoverSteer.h"

#include <cmath>
#include <limits>

#include "physics/HoverWheel.h"
#include "platform/core/Engine.h"
#include "platform/core/Reflection.h"
#include "vehicle/VehicleParent.h"

namespace fr {

FR_COMPONENT(HoverSteer, t) {
    t.Field("tr", &HoverSteer::tr);
    t.Field("vp", &HoverSteer::vp);
    t.Field("steerRate", &HoverSteer::steerRate);
    t.Field("steerAmount", &HoverSteer::steerAmount);
    t.Field("steerCurve", &HoverSteer::steerCurve);
    t.Field("steerCurveStretch", &HoverSteer::steerCurveStretch);
    t.Field("steeredWheels", &HoverSteer::steeredWheels);
    t.Field("rotate", &HoverSteer::rotate);
    t.Field("maxDegreesRotation", &HoverSteer::maxDegreesRotation);
    t.Field("rotationOffset", &HoverSteer::rotationOffset);
    t.Field("steerRot", &HoverSteer::steerRot);
}

void HoverSteer::Start() {
    tr = &transform();
    vp = gameObject().GetTopmostComponentInParent<VehicleParent>();
}

void HoverSteer::FixedUpdate() {
    const VehicleParent* hub = vp.get();
    if (!hub) return;
    const float speed = hub->localVelocity.z;
    // A zero stretch reads the curve's far end while moving (and its start at rest) instead of NaN.
    const float at = steerCurveStretch != 0 ? std::fabs(speed / steerCurveStretch)
                                            : (speed == 0 ? 0.0f : std::numeric_limits<float>::infinity());
    // With the default curve and stretch, 15 m/s reads 0.55, so full input steers at 0.55; a
    // stretch of 2 gives that value at 30 m/s.
    steerAmount = steerCurve.Evaluate(at) * hub->steerInput;
    for (const Handle<HoverWheel>& h : steeredWheels)
        if (HoverWheel* w = h.get()) w->steerRate = steerAmount * steerRate;
}

void HoverSteer::Update() {
    if (!rotate) return;
    // Each frame closes a share of the remaining angle: a tenth at steerRate 1 and normal time
    // scale, nothing while the time scale is 0.
    steerRot = Lerp(steerRot, steerAmount * maxDegreesRotation + rotationOffset,
                    steerRate * 0.1f * engine().time.timeScale);
    // Only z is replaced, so the object keeps its mounting tilt in x and y.
    const Vec3 e = tr->localEulerAngles();
    tr->SetLocalEulerAngles({e.x, e.y, steerRot});
}

} // namespace fr
