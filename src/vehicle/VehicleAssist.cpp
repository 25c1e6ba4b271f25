/*
 * Adds steering, drift, downforce, roll-over and fall-speed help to the vehicle's body as
 * accelerations, once per physics step. FixedUpdate reads the motion and wheel contacts the hub
 * has worked out, refreshes groundedFactor and the angular drag, then asks the helper methods for
 * torques and pushes and applies them. The helpers use the hub and body without a null test and
 * rely on the one at the top of FixedUpdate. YawAssistTorque and DriftPushLocal also multiply by
 * groundedFactor, so it has to be set before they run.
 */
#include "vehicle/VehicleAssist.h"

#include <cmath>

#include "platform/core/Engine.h"
#include "platform/core/Reflection.h"
#include "platform/physics/PhysicsWorld.h"
#include "vehicle/F.h"
#include "vehicle/VehicleParent.h"
#include "world/GlobalControl.h"
#include "world/TimeMaster.h"

namespace fr {

FR_COMPONENT(VehicleAssist, t) {
    t.Field("tr", &VehicleAssist::tr);
    t.Field("rb", &VehicleAssist::rb);
    t.Field("vp", &VehicleAssist::vp);
    t.Field("basedOnWheelsGrounded", &VehicleAssist::basedOnWheelsGrounded);
    t.Field("groundedFactor", &VehicleAssist::groundedFactor);
    t.Field("driftSpinAssist", &VehicleAssist::driftSpinAssist);
    t.Field("driftSpinSpeed", &VehicleAssist::driftSpinSpeed);
    t.Field("driftSpinExponent", &VehicleAssist::driftSpinExponent);
    t.Field("autoSteerDrift", &VehicleAssist::autoSteerDrift);
    t.Field("maxDriftAngle", &VehicleAssist::maxDriftAngle);
    t.Field("targetDriftAngle", &VehicleAssist::targetDriftAngle);
    t.Field("driftSpinCurve", &VehicleAssist::driftSpinCurve);
    t.Field("driftPush", &VehicleAssist::driftPush);
    t.Field("straightenAssist", &VehicleAssist::straightenAssist);
    t.Field("downforce", &VehicleAssist::downforce);
    t.Field("invertDownforceInReverse", &VehicleAssist::invertDownforceInReverse);
    t.Field("applyDownforceInAir", &VehicleAssist::applyDownforceInAir);
    t.Field("downforceCurve", &VehicleAssist::downforceCurve);
    t.Field("autoRollOver", &VehicleAssist::autoRollOver);
    t.Field("steerRollOver", &VehicleAssist::steerRollOver);
    t.Field("rolledOver", &VehicleAssist::rolledOver);
    t.Field("rollCheckDistance", &VehicleAssist::rollCheckDistance);
    t.Field("rollOverForce", &VehicleAssist::rollOverForce);
    t.Field("rollSpeedThreshold", &VehicleAssist::rollSpeedThreshold);
    t.Field("angularDragOnJump", &VehicleAssist::angularDragOnJump);
    t.Field("initialAngularDrag", &VehicleAssist::initialAngularDrag);
    t.Field("angDragTime", &VehicleAssist::angDragTime);
    t.Field("fallSpeedLimit", &VehicleAssist::fallSpeedLimit);
    t.Field("applyFallLimitUpwards", &VehicleAssist::applyFallLimitUpwards);
}

void VehicleAssist::Start() {
    tr = &transform();
    rb = GetComponent<RigidBody>();
    vp = GetComponent<VehicleParent>();
    // Captured before FixedUpdate first writes the drag, because this is the value it restores on
    // the ground and when the jump timer runs out.
    if (const RigidBody* body = rb.get()) initialAngularDrag = body->angularDrag;
}

void VehicleAssist::FixedUpdate() {
    RigidBody* body = rb.get();
    const VehicleParent* hub = vp.get();
    if (!body || !hub) return;
    const int g = hub->groundedWheels;
    const Vec3 lv = hub->localVelocity;

    if (g < 1) {
        if (angularDragOnJump) {
            // Every grounded step sets the timer back to 20. If a step takes off 1, the raised
            // drag lasts 19 airborne steps, and only while upDot is above 0.5, a tilt under 60
            // degrees.
            angDragTime =
                std::max(0.0f, angDragTime - engine().time.timeScale * TimeMaster::inverseFixedTimeFactor);
            body->angularDrag = angDragTime > 0 && hub->upDot > 0.5f ? 10.0f : initialAngularDrag;
        }
    } else {
        // A null entry counts in n but is never counted as grounded, so with basedOnWheelsGrounded
        // it holds the factor at 0.
        const size_t n = hub->hover ? hub->hoverWheels.size() : hub->wheels.size();
        // Whole-number share: 1 with every wheel down, 0 otherwise.
        groundedFactor = basedOnWheelsGrounded ? (n > 0 ? float(size_t(g) / n) : 0.0f) : 1.0f;
        angDragTime = 20;
        body->angularDrag = initialAngularDrag;
        if (driftSpinAssist > 0) {
            body->AddRelativeTorque({0, YawAssistTorque(), 0}, ForceMode::Acceleration);
            if (const float st = StraightenTorque(); st != 0)
                body->AddRelativeTorque({0, st, 0}, ForceMode::Acceleration);
        }
        // The hub's norm object has the ground normal as its forward axis, so a push with a zero
        // third component stays in the ground plane.
        if (driftPush > 0)
            if (const GameObject* norm = hub->norm.get())
                body->AddForce(norm->transform().TransformDirection(DriftPushLocal()),
                               ForceMode::Acceleration);
    }

    if (downforce > 0 && (g > 0 || applyDownforceInAir)) {
        // groundedFactor goes stale in the air, but it is read here only with applyDownforceInAir
        // off, when the test above demands a grounded wheel.
        const float c = downforceCurve.Evaluate(std::fabs(lv.z)) * downforce *
                        (applyDownforceInAir ? 1.0f : groundedFactor);
        const float m = invertDownforceInReverse ? Sign(lv.z) : 1.0f;
        body->AddRelativeForce({0, -c * m, 0}, ForceMode::Acceleration);
        if (invertDownforceInReverse && lv.z < 0) body->AddRelativeTorque({c, 0, 0}, ForceMode::Acceleration);
    }

    if (autoRollOver || steerRollOver) RollOver();

    // A soft limit: the speed is braked, not clamped. At 20 m/s over the limit's threshold check
    // the counter-acceleration is 20 m/s^2, which takes off 0.4 m/s in a 0.02 s step. The default
    // infinite limit never triggers.
    if (std::fabs(lv.y) > fallSpeedLimit && (lv.y < 0 || applyFallLimitUpwards))
        body->AddRelativeForce({0, -lv.y, 0}, ForceMode::Acceleration);
}

float VehicleAssist::YawAssistTorque() {
    const VehicleParent& hub = *vp;
    const Vec3 lv = hub.localVelocity;
    const float s = hub.steerInput;
    float yaw = 0;
    if (!autoSteerDrift) {
        float d = 1;
        // Rolling backwards, the turning direction follows the pedals instead of the travel.
        if (lv.z < 0)
            d = hub.accelAxisIsBrake ? Sign(hub.accelInput)
                                     : Sign(F::MaxAbs({hub.accelInput, -hub.brakeInput}));
        yaw = s * driftSpinSpeed * d;
    } else {
        const float k = s == 0 ? 0.0f : (s > 0 ? 1.0f : -1.0f);
        // Sliding towards the steered side asks for the full angle, otherwise for a proportional
        // one: with steering 0.3 and a maximum of 70 the target is -70 or -21 degrees.
        const float steer = k == Sign(lv.x) ? k : s;
        targetDriftAngle = -(steer * maxDriftAngle);
        const Vec3 a = Flat(lv).normalized();
        const float theta = targetDriftAngle * kDeg2Rad;
        const Vec3 b(std::sin(theta), 0, std::cos(theta));
        const Vec3 e = a - b;
        // Sign(e.z) is positive while the slide is shallower than the target and flips beyond it.
        // On target e is 0 and the dot product 1, which leaves pure damping: -2 times the yaw rate
        // here, -3 times after the subtraction below.
        yaw = driftSpinSpeed * k * e.magnitude() * Sign(e.z) - 2 * hub.localAngularVel.y * Clamp01(Dot(a, b));
    }
    // For fractional exponents the magnitude is raised, so both slide directions read the same.
    const float slide = std::pow(std::fabs(lv.x), driftSpinExponent);
    // Drives the yaw rate towards the target: target 1, rate 0.4, assist 1, curve 0.5 and factor 1
    // give 0.3 rad/s^2.
    return (yaw - hub.localAngularVel.y) * driftSpinAssist * driftSpinCurve.Evaluate(slide) * groundedFactor;
}

float VehicleAssist::StraightenTorque() const {
    const VehicleParent& hub = *vp;
    // The squared speed must exceed 5, about 2.2 m/s, since the travel direction means little near
    // standstill.
    if (!straightenAssist || hub.steerInput != 0 || !(hub.sqrVelMag > 5)) return 0;
    const float r = Dot(hub.rightDir, rb->velocity().normalized());
    if (!(std::fabs(r) < 0.1f)) return 0;
    // Only slips under about 6 degrees get here. A value of 0.05 gives 5 rad/s^2 at assist 1, and
    // the sign flips in reverse so that the tail lines up instead.
    return r * 100 * Sign(hub.localVelocity.z) * driftSpinAssist;
}

Vec3 VehicleAssist::DriftPushLocal() const {
    const VehicleParent& hub = *vp;
    const Vec3 lv = hub.localVelocity;
    const float p = hub.accelAxisIsBrake ? hub.accelInput : hub.accelInput - hub.brakeInput;
    const float along = std::fabs(Dot(hub.forwardDir, rb->velocity().normalized()));
    // Grows as the travel turns away from the nose: pedal 1, side speed 6, driftPush 0.5, factor 1
    // and along 0.8 give 0.6.
    const float a = std::fabs(p * std::fabs(lv.x) * driftPush * groundedFactor * (1 - along));
    // Sideways on the first axis, along the travel on the second (the object's up is the vehicle's forward).
    return {a * Sign(lv.x), a * Sign(lv.z), 0};
}

void VehicleAssist::RollOver() {
    const VehicleParent& hub = *vp;
    // The default rollSpeedThreshold of 0 rejects every speed, so roll-over help needs a positive
    // setting. An upDot of 0.8 is a tilt of about 37 degrees.
    if (hub.groundedWheels != 0 || hub.velMag >= rollSpeedThreshold || hub.upDot >= 0.8f ||
        rollCheckDistance <= 0) {
        rolledOver = false;
        return;
    }
    PhysicsWorld* world = engine().FindSystem<PhysicsWorld>();
    RigidBody* body = rb.get();
    const Vec3 pos = tr->position();
    const LayerMask mask = GlobalControl::groundMaskStatic;
    // The casts look for ground, never for the vehicle's own colliders.
    auto cast = [&](Vec3 dir) {
        return world && world->Raycast(pos, dir, rollCheckDistance, nullptr, mask, body);
    };
    // Ground near the roof or either side counts as stranded; without a physics world the casts
    // all fail.
    if (!cast(hub.upDir) && !cast(hub.rightDir) && !cast(-hub.rightDir)) {
        rolledOver = false;
        return;
    }
    rolledOver = true;
    // Steering takes precedence over the automatic torque, which lowers whichever side is higher.
    if (steerRollOver && hub.steerInput != 0)
        body->AddRelativeTorque({0, 0, -hub.steerInput * rollOverForce}, ForceMode::Acceleration);
    else if (autoRollOver)
        body->AddRelativeTorque({0, 0, -Sign(hub.rightDot) * rollOverForce}, ForceMode::Acceleration);
}

} // namespace fr
