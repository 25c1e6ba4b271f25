/*
 * In a physics step with no wheel grounded, adds up to four angular accelerations to the body:
 * input spin, damping, levelling and dive. FixedUpdate checks the handles and gathers the results
 * of the const torque methods, which only read the hub and body. Each torque has its own setting,
 * so several can act on one axis.
 */
#include "stunts/FlipControl.h"

#include <cmath>

#include "platform/core/Engine.h"
#include "platform/core/Reflection.h"
#include "platform/physics/PhysicsWorld.h"
#include "vehicle/VehicleParent.h"
#include "world/GlobalControl.h"

namespace fr {

FR_COMPONENT(FlipControl, t) {
    t.Field("tr", &FlipControl::tr);
    t.Field("rb", &FlipControl::rb);
    t.Field("vp", &FlipControl::vp);
    t.Field("disableDuringCrash", &FlipControl::disableDuringCrash);
    t.Field("flipPower", &FlipControl::flipPower);
    t.Field("freeSpinFlip", &FlipControl::freeSpinFlip);
    t.Field("stopFlip", &FlipControl::stopFlip);
    t.Field("rotationCorrection", &FlipControl::rotationCorrection);
    t.Field("velDir", &FlipControl::velDir);
    t.Field("groundCheckDistance", &FlipControl::groundCheckDistance);
    t.Field("groundSteepnessLimit", &FlipControl::groundSteepnessLimit);
    t.Field("diveFactor", &FlipControl::diveFactor);
}

namespace {
/// Sign with 0 for 0.
float Sign3(float v) { return v > 0 ? 1.0f : (v < 0 ? -1.0f : 0.0f); }

Vec3 Inputs(const VehicleParent& hub) { return {hub.pitchInput, hub.yawInput, hub.rollInput}; }
} // namespace

void FlipControl::Start() {
    tr = &transform();
    rb = GetComponent<RigidBody>();
    vp = GetComponent<VehicleParent>();
}

void FlipControl::FixedUpdate() {
    RigidBody* body = rb.get();
    const VehicleParent* hub = vp.get();
    // The torque methods dereference these handles unchecked, so they rely on this test.
    if (!body || !hub) return;
    if (hub->groundedWheels != 0 || (hub->crashing && disableDuringCrash)) return;

    // Set before the torques, since damping, levelling and the dive read it in this same step.
    velDir = LookRotation(body->velocity(), GlobalControl::worldUpDir);
    if (flipPower != Vec3::zero()) body->AddRelativeTorque(FlipTorque(), ForceMode::Acceleration);
    if (stopFlip) body->AddRelativeTorque(StopTorque(), ForceMode::Acceleration);
    if (rotationCorrection != Vec3::zero()) body->AddRelativeTorque(LevelTorque(), ForceMode::Acceleration);
    if (diveFactor > 0) body->AddTorque(DiveTorque(), ForceMode::Acceleration);
}

Vec3 FlipControl::FlipTorque() const {
    const VehicleParent& hub = *vp;
    const Vec3 in = Inputs(hub);
    Vec3 out;
    for (int j = 0; j < 3; ++j) {
        const float i = in[j], p = flipPower[j], w = hub.localAngularVel[j];
        // With power 10, input 0.5 and spin 2 the last case gives 5 - 10 = -5; at full input its
        // damping is gone. Input 1 against spin -3 takes the middle case: 30.
        if (freeSpinFlip)
            out[j] = i * p;
        else if (i != 0 && std::fabs(w) > 1 && Sign3(i * Sign3(p)) != Sign3(w))
            out[j] = -w * std::fabs(p); // first stop the opposite spin
        else
            out[j] = i * p - w * (1 - std::fabs(i)) * std::fabs(p);
    }
    return out;
}

Vec3 FlipControl::StopTorque() const {
    const VehicleParent& hub = *vp;
    const Vec3 in = Inputs(hub);
    const Vec3 w = hub.localAngularVel;
    Vec3 out;
    for (int j = 0; j < 3; ++j) {
        if (in[j] * flipPower[j] != 0) continue;
        // Spin near 0 gets exponent 10, spin of 8 or more gets 2: at upDot 0.9 the pitch and roll
        // factor is about 3.5 or 8.1.
        const float exponent = Clamp(10 - std::fabs(w[j]), 2.0f, 10.0f);
        float factor = 0;
        if (j != 1)
            factor = 10 * std::pow(Clamp01(hub.upDot), exponent);
        else if (hub.sqrVelMag > 5)
            factor = 10 * std::pow(Clamp01(Dot(hub.forwardDir, velDir * Vec3::up())), exponent);
        out[j] = -w[j] * factor;
    }
    return out;
}

Vec3 FlipControl::LevelTorque() const {
    const VehicleParent& hub = *vp;
    float f = hub.forwardDot, r = hub.rightDot, u = hub.upDot;
    if (groundCheckDistance > 0) {
        const Vec3 worldUp = GlobalControl::worldUpDir;
        // At rest this points straight down; with speed it swings towards the flight path.
        const Vec3 dir = (-worldUp + rb->velocity()).normalized();
        RaycastHit hit;
        PhysicsWorld* world = engine().FindSystem<PhysicsWorld>();
        // Ground only: the cast skips the vehicle's own colliders.
        if (world &&
            world->Raycast(tr->position(), dir, groundCheckDistance, &hit, GlobalControl::groundMaskStatic,
                           rb.get()) &&
            Dot(hit.normal, worldUp) >= groundSteepnessLimit) {
            // Levels to the slope; on a miss or too steep ground the hub's own dots stay in use.
            f = Dot(hub.forwardDir, hit.normal);
            r = Dot(hub.rightDir, hit.normal);
            u = Dot(hub.upDir, hit.normal);
        }
    }
    const Vec3 in = Inputs(hub);
    const Vec3 w = hub.localAngularVel;
    const Vec3 c = rotationCorrection;
    Vec3 out;
    // Levelling fades as the vehicle tips onto its side, and damping follows u squared: 10 times
    // the spin at u = 1, 2.5 times at 0.5.
    if (in.x * flipPower.x == 0) out.x = c.x * f * (1 - std::fabs(r)) - 10 * u * u * w.x;
    if (in.y * flipPower.y == 0 && hub.sqrVelMag > 10)
        out.y = Dot(hub.forwardDir, velDir * Vec3::right()) * std::fabs(u) * c.y - 10 * u * u * w.y;
    if (in.z * flipPower.z == 0) out.z = -10 * u * u * w.z - c.z * r * (1 - std::fabs(f));
    return out;
}

// Speed counts up to 100: at 50, with upDot 0.8 and diveFactor 2, the strength is 0.5 * 0.8 * 2 =
// 0.8. The axis is in world space, hence AddTorque in FixedUpdate.
Vec3 FlipControl::DiveTorque() const {
    const VehicleParent& hub = *vp;
    return (velDir * Vec3::left()) * Clamp01(hub.velMag * 0.01f) * Clamp01(hub.upDot) * diveFactor;
}

} // namespace fr
