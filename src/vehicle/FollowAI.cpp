/*
 * Steers a vehicle by writing throttle, brake, steering and handbrake to its hub once per physics
 * step. Drive works in a fixed order: refresh the target and the point aimed at, advance along the
 * route, measure direction and distance, update the stuck timers, then derive the four inputs from
 * those results. The timers and counters persist between steps and decide when FixedUpdate or
 * Drive starts one of the two recovery routines, which wait a step before moving the body.
 */
#include "vehicle/FollowAI.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Engine.h"
#include "platform/core/Reflection.h"
#include "platform/physics/Physics.h"
#include "vehicle/F.h"
#include "vehicle/VehicleAssist.h"
#include "vehicle/VehicleParent.h"
#include "vehicle/VehicleWaypoint.h"
#include "world/GlobalControl.h"

namespace fr {

FR_COMPONENT(FollowAI, t) {
    t.Field("tr", &FollowAI::tr);
    t.Field("rb", &FollowAI::rb);
    t.Field("vp", &FollowAI::vp);
    t.Field("va", &FollowAI::va);
    t.Field("target", &FollowAI::target);
    t.Field("targetPrev", &FollowAI::targetPrev);
    t.Field("targetBody", &FollowAI::targetBody);
    t.Field("targetPoint", &FollowAI::targetPoint);
    t.Field("targetVisible", &FollowAI::targetVisible);
    t.Field("targetIsWaypoint", &FollowAI::targetIsWaypoint);
    t.Field("targetWaypoint", &FollowAI::targetWaypoint);
    t.Field("followDistance", &FollowAI::followDistance);
    t.Field("close", &FollowAI::close);
    t.Field("speed", &FollowAI::speed);
    t.Field("initialSpeed", &FollowAI::initialSpeed);
    t.Field("prevSpeed", &FollowAI::prevSpeed);
    t.Field("brakeTime", &FollowAI::brakeTime);
    t.Field("viewBlockMask", &FollowAI::viewBlockMask);
    t.Field("dirToTarget", &FollowAI::dirToTarget);
    t.Field("lookDot", &FollowAI::lookDot);
    t.Field("steerDot", &FollowAI::steerDot);
    t.Field("stoppedTime", &FollowAI::stoppedTime);
    t.Field("reverseTime", &FollowAI::reverseTime);
    t.Field("stopTimeReverse", &FollowAI::stopTimeReverse);
    t.Field("reverseAttemptTime", &FollowAI::reverseAttemptTime);
    t.Field("resetReverseCount", &FollowAI::resetReverseCount);
    t.Field("reverseAttempts", &FollowAI::reverseAttempts);
    t.Field("rollResetTime", &FollowAI::rollResetTime);
    t.Field("rolledOverTime", &FollowAI::rolledOverTime);
}

namespace {

// Braking after a waypoint asks for a full stop (speed 0): full at once, easing off over 5 s,
// instead of the endless brake an unbounded speed ratio would give.
constexpr float kStopBrakeTime = 5;

// Falls back to the y axis while the global up direction is still zero.
Vec3 WorldUp() {
    const Vec3 up = GlobalControl::worldUpDir;
    return up.sqrMagnitude() > 0 ? up : Vec3::up();
}

} // namespace

void FollowAI::Start() {
    tr = &transform();
    rb = GetComponent<RigidBody>();
    vp = GetComponent<VehicleParent>();
    va = GetComponent<VehicleAssist>();
    initialSpeed = speed;
    InitializeTarget();
}

// The body search begins at the target's parent, so a body on the target object itself is not
// considered. With no body found, Drive aims at the target's position without any lead.
void FollowAI::InitializeTarget() {
    GameObject* t = target.get();
    if (!t) return;
    targetBody = F::GetTopmostParentComponent<RigidBody>(t->transform());
    targetWaypoint = t->GetComponent<VehicleWaypoint>();
    if (VehicleWaypoint* w = targetWaypoint.get()) prevSpeed = w->speed;
}

void FollowAI::FixedUpdate() {
    const float dt = GameTime().fixedDeltaTime;
    if (target && vp && tr) Drive(dt);

    // Without the driving assist the vehicle is never reported rolled over, so never righted.
    const VehicleAssist* a = va.get();
    const bool rolledOver = a && a->rolledOver;
    // The timer restarts from zero as soon as the assist stops reporting a rollover, so only an
    // unbroken spell counts.
    rolledOverTime = rolledOver ? rolledOverTime + dt : 0;
    if (rolledOverTime > rollResetTime && rollResetTime >= 0) StartRoutine(ResetRotation());
}

void FollowAI::Drive(float dt) {
    VehicleParent& hub = *vp.get();

    if (target != targetPrev) InitializeTarget();
    targetPrev = target;
    GameObject* t = target.get();
    VehicleWaypoint* targetWp = t->GetComponent<VehicleWaypoint>();
    targetIsWaypoint = targetWp != nullptr;

    const Vec3 pos = tr->position();
    targetVisible = !Physics::Linecast(pos, t->transform().position(), nullptr, viewBlockMask);

    if (!targetVisible && !targetIsWaypoint) {
        // targetPoint is left untouched here, which is what keeps the last seen position.
        speed = initialSpeed; // head for where the target was last seen
    } else {
        const RigidBody* body = targetBody.get();
        targetPoint = t->transform().position() + (body ? body->velocity() : Vec3{});
        if (!targetIsWaypoint) speed = initialSpeed;
        if (targetIsWaypoint &&
            (pos - t->transform().position()).sqrMagnitude() <= targetWp->radius * targetWp->radius) {
            // Reached: advance to the next point. A route's last point keeps being the target.
            if (VehicleWaypoint* next = targetWp->nextPoint.get()) {
                // targetPoint was already set from the waypoint just reached, so steering turns to
                // the new one on the next step, when the change of target also triggers
                // InitializeTarget.
                target = Handle<GameObject>(&next->gameObject());
                targetWaypoint = next;
                prevSpeed = speed;
                speed = Clamp01(next->speed * initialSpeed);
                if (speed > 0) {
                    // The ratio serves as seconds of braking: going from 1 to 0.5 gives 2 s, which
                    // the brake code below turns into a pedal of about 0.4 that fades to 0. A rise
                    // in speed gives no braking.
                    const float ratio = prevSpeed / speed;
                    brakeTime = ratio > 1 ? ratio : 0;
                } else {
                    brakeTime = prevSpeed > 0 ? kStopBrakeTime : 0;
                }
            }
        }
    }

    brakeTime = std::max(0.0f, brakeTime - dt);

    // Fetched again because the route may have advanced above; the distance must belong to the
    // current target.
    t = target.get();
    const float sqrDist = (pos - t->transform().position()).sqrMagnitude();
    close = sqrDist <= followDistance * followDistance && !targetIsWaypoint;

    dirToTarget = (targetPoint - pos).normalized();
    lookDot = Dot(hub.forwardDir, dirToTarget);
    steerDot = Dot(hub.rightDir, dirToTarget);

    // Stuck detection and backing up.
    const float fwd = hub.localVelocity.z;
    const bool grounded = hub.groundedWheels > 0;
    stoppedTime = (std::fabs(fwd) < 1 && !close && grounded) ? stoppedTime + dt : 0;
    // Three cases start a reverse: stopped for too long, almost still with the target behind, or
    // at moderate speed with the target more than about 143 degrees off the nose.
    const bool backUp = stoppedTime > stopTimeReverse || (hub.velMag < 1 && lookDot < 0) ||
                        (hub.velMag <= 20 && lookDot < -0.8f);
    // Waiting for reverseTime to reach 0 makes each attempt count once, however many steps it
    // lasts. With a resetReverseCount of 1, the second attempt triggers the reset.
    if (backUp && reverseTime == 0) {
        reverseTime = reverseAttemptTime;
        ++reverseAttempts;
    }
    if (reverseAttempts > resetReverseCount && resetReverseCount >= 0) StartRoutine(ReverseReset());
    reverseTime = std::max(0.0f, reverseTime - dt);

    // Throttle: a driver facing away stops accelerating above 5 m/s and lets braking turn it.
    const bool drive = !close && (lookDot > 0 || fwd < 5) && grounded && reverseTime == 0;
    hub.SetAccel(drive ? speed : 0);

    // The first matching case wins, so backing up overrides waypoint braking, which overrides
    // stopping behind a target and slowing for a turn.
    float brake = 0;
    if (reverseTime > 0) {
        brake = brakeTime > 0 ? brakeTime * 0.2f : 1; // full brake reverses a brake-as-reverse vehicle
    } else if (brakeTime > 0) {
        brake = brakeTime * 0.2f;
    } else if (close && fwd > 0.1f) {
        brake = 1;
    } else if (lookDot > 0 && lookDot < 0.5f && fwd > 10) {
        brake = 0.5f - lookDot; // sharp turn ahead
    }
    hub.SetBrake(brake);

    float steer;
    if (reverseTime == 0) {
        // Near the target a squared response softens small corrections.
        const float exponent = sqrDist > 20 ? 1.0f : 2.0f;
        // The exponent must stay a whole number, since pow of a negative steerDot with a
        // fractional one is NaN. A steerDot of -0.5 gives -0.5 far away and -0.25 within about 4.5
        // m, the limit of 20 being a squared distance.
        steer = std::fabs(std::pow(steerDot, exponent)) * Sign(steerDot);
    } else {
        steer = close ? 0 : -Sign(steerDot); // full lock the other way swings the nose round
    }
    hub.SetSteer(steer);

    float ebrake = 0;
    // Takes over from the foot brake at the same 0.1 threshold, so the vehicle is slowed first and
    // then held.
    if (close && fwd <= 0.1f) {
        ebrake = 1; // parked behind the followed object
    } else if (lookDot <= 0 && hub.velMag > 20) {
        ebrake = 1;
    }
    hub.SetEbrake(ebrake);
}

Routine FollowAI::ReverseReset() {
    // Cleared before the wait, so that steps passing meanwhile do not find the count still over
    // its limit.
    reverseAttempts = 0;
    reverseTime = 0;
    co_await WaitStep{};

    Vec3 look = Vec3::forward();
    if (targetIsWaypoint) {
        VehicleWaypoint* w = targetWaypoint.get();
        VehicleWaypoint* next = w ? w->nextPoint.get() : nullptr;
        if (next) {
            const Vec3 d = (next->transform().position() - targetPoint).normalized();
            if (d.sqrMagnitude() > 0) look = d;
        }
    }
    transform().SetPositionAndRotation(targetPoint, LookRotation(look, WorldUp()));
    if (RigidBody* body = rb.get()) {
        // Both velocities are zeroed because the old motion would otherwise carry on from the new
        // place.
        body->SetVelocity(Vec3{});
        body->SetAngularVelocity(Vec3{});
    }
}

Routine FollowAI::ResetRotation() {
    co_await WaitStep{};

    Transform& t = transform();
    t.SetRotation(Euler(0, t.eulerAngles().y, 0));
    t.SetPosition(t.position() + Vec3::up());
    if (RigidBody* body = rb.get()) {
        body->SetVelocity(Vec3{});
        body->SetAngularVelocity(Vec3{});
    }
}

} // namespace fr
