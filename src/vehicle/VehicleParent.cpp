/*
 * Keeps the shared state of one vehicle: the controls it is given and the motion, contacts and
 * driving flags derived from them. Setters store the controls, and FixedUpdate turns these, the
 * wheels' contacts and the body's velocities into the values that components such as the assists
 * read. Its order matters: contacts feed the local velocity, that feeds the burnout, and the
 * burnout decides whether reverse may engage. Update handles the frame-based life of shift
 * presses, while a routine started in Start moves activation through the wheel groups between
 * physics steps. Start also creates or detaches scene objects that OnDestroy must remove.
 */
#include "vehicle/VehicleParent.h"

#include <cmath>

#include "physics/HoverWheel.h"
#include "physics/Suspension.h"
#include "physics/Wheel.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Reflection.h"
#include "platform/physics/HingeJoint.h"
#include "vehicle/Motor.h"
#include "vehicle/RaceLink.h"
#include "world/GlobalControl.h"

namespace fr {

// The working members sparksObj_, wheelRoutine_ and wheelPassIndex_ are not registered here.
FR_COMPONENT(VehicleParent, t) {
    t.Field("rb", &VehicleParent::rb);
    t.Field("tr", &VehicleParent::tr);
    t.Field("norm", &VehicleParent::norm);
    t.Field("accelInput", &VehicleParent::accelInput);
    t.Field("brakeInput", &VehicleParent::brakeInput);
    t.Field("steerInput", &VehicleParent::steerInput);
    t.Field("ebrakeInput", &VehicleParent::ebrakeInput);
    t.Field("boostButton", &VehicleParent::boostButton);
    t.Field("upshiftPressed", &VehicleParent::upshiftPressed);
    t.Field("downshiftPressed", &VehicleParent::downshiftPressed);
    t.Field("upshiftHold", &VehicleParent::upshiftHold);
    t.Field("downshiftHold", &VehicleParent::downshiftHold);
    t.Field("pitchInput", &VehicleParent::pitchInput);
    t.Field("yawInput", &VehicleParent::yawInput);
    t.Field("rollInput", &VehicleParent::rollInput);
    t.Field("accelAxisIsBrake", &VehicleParent::accelAxisIsBrake);
    t.Field("brakeIsReverse", &VehicleParent::brakeIsReverse);
    t.Field("holdEbrakePark", &VehicleParent::holdEbrakePark);
    t.Field("burnoutThreshold", &VehicleParent::burnoutThreshold);
    t.Field("burnout", &VehicleParent::burnout);
    t.Field("burnoutSpin", &VehicleParent::burnoutSpin);
    t.Field("burnoutSmoothness", &VehicleParent::burnoutSmoothness);
    t.Field("engine", &VehicleParent::engine);
    t.Field("stopUpshift", &VehicleParent::stopUpshift);
    t.Field("stopDownShift", &VehicleParent::stopDownShift);
    t.Field("localVelocity", &VehicleParent::localVelocity);
    t.Field("localAngularVel", &VehicleParent::localAngularVel);
    t.Field("forwardDir", &VehicleParent::forwardDir);
    t.Field("rightDir", &VehicleParent::rightDir);
    t.Field("upDir", &VehicleParent::upDir);
    t.Field("forwardDot", &VehicleParent::forwardDot);
    t.Field("rightDot", &VehicleParent::rightDot);
    t.Field("upDot", &VehicleParent::upDot);
    t.Field("velMag", &VehicleParent::velMag);
    t.Field("sqrVelMag", &VehicleParent::sqrVelMag);
    t.Field("reversing", &VehicleParent::reversing);
    t.Field("wheels", &VehicleParent::wheels);
    t.Field("hoverWheels", &VehicleParent::hoverWheels);
    t.Field("wheelGroups", &VehicleParent::wheelGroups);
    t.Field("wheelLoopDone", &VehicleParent::wheelLoopDone);
    t.Field("hover", &VehicleParent::hover);
    t.Field("groundedWheels", &VehicleParent::groundedWheels);
    t.Field("wheelNormalAverage", &VehicleParent::wheelNormalAverage);
    t.Field("wheelContactsVelocity", &VehicleParent::wheelContactsVelocity);
    t.Field("suspensionCenterOfMass", &VehicleParent::suspensionCenterOfMass);
    t.Field("centerOfMassOffset", &VehicleParent::centerOfMassOffset);
    t.Field("towVehicle", &VehicleParent::towVehicle);
    t.Field("newTow", &VehicleParent::newTow);
    t.Field("inputInherit", &VehicleParent::inputInherit);
    t.Field("crashing", &VehicleParent::crashing);
    t.Field("canCrash", &VehicleParent::canCrash);
    t.Field("crashSnd", &VehicleParent::crashSnd);
    t.Field("crashClips", &VehicleParent::crashClips);
    t.Field("playCrashSounds", &VehicleParent::playCrashSounds);
    t.Field("sparks", &VehicleParent::sparks);
    t.Field("playCrashSparks", &VehicleParent::playCrashSparks);
    t.Field("cameraDistanceChange", &VehicleParent::cameraDistanceChange);
    t.Field("cameraHeightChange", &VehicleParent::cameraHeightChange);
    t.Field("finishCounter", &VehicleParent::finishCounter);
    t.Field("vehicleMenu", &VehicleParent::vehicleMenu);
    t.Field("r", &VehicleParent::r);
    t.Field("g", &VehicleParent::g);
    t.Field("b", &VehicleParent::b);
}

// ---- input setters ------------------------------------------------------------------------------

void VehicleParent::SetAccel(float f) { accelInput = Clamp(f, -1.0f, 1.0f); }

// In the shared-axis mode f is ignored and accelInput is read, so SetAccel has to come first: a
// throttle of -0.6 gives brake 0.6, and a positive throttle gives 0.
void VehicleParent::SetBrake(float f) {
    // With the throttle axis doubling as the brake, the brake mirrors the negative throttle.
    brakeInput = accelAxisIsBrake ? -Clamp(accelInput, -1.0f, 0.0f) : Clamp(f, -1.0f, 1.0f);
}

void VehicleParent::SetSteer(float f) { steerInput = Clamp(f, -1.0f, 1.0f); }

// Judges the hold by the stored throttle, brake and speed, so those should be current when it is
// called. Once held, f = 0 keeps the value at 1 until the vehicle reaches 1 m/s, gets throttle or,
// with brakeIsReverse, gets brake input; then f counts again.
void VehicleParent::SetEbrake(float f) {
    // Parking hold: once on at a standstill with no throttle it stays fully on.
    if ((f > 0 || ebrakeInput > 0) && holdEbrakePark && velMag < 1 && accelInput == 0 &&
        (brakeInput == 0 || !brakeIsReverse)) {
        ebrakeInput = 1;
    } else {
        ebrakeInput = Clamp01(f);
    }
}

void VehicleParent::SetBoost(bool on) { boostButton = on; }
void VehicleParent::SetPitch(float f) { pitchInput = Clamp(f, -1.0f, 1.0f); }
void VehicleParent::SetYaw(float f) { yawInput = Clamp(f, -1.0f, 1.0f); }
void VehicleParent::SetRoll(float f) { rollInput = Clamp(f, -1.0f, 1.0f); }
// Only sets the latch; Update clears it, so callers need not release the press.
void VehicleParent::PressUpshift() { upshiftPressed = true; }
void VehicleParent::PressDownshift() { downshiftPressed = true; }
// The hold values are stored as given, without the clamping the axes get.
void VehicleParent::SetUpshift(float f) { upshiftHold = f; }
void VehicleParent::SetDownshift(float f) { downshiftHold = f; }

// Overwrites whatever this hub's own setters stored, on every physics step. The boost button and
// the shift hold values are not passed on.
void VehicleParent::InheritInput() {
    const VehicleParent* src = inputInherit.get();
    if (!src) return;
    accelInput = src->accelInput;
    brakeInput = src->brakeInput;
    steerInput = src->steerInput;
    ebrakeInput = src->ebrakeInput;
    pitchInput = src->pitchInput;
    yawInput = src->yawInput;
    rollInput = src->rollInput;
}

// Kept apart from InheritInput because shift presses live by frames and are copied from Update.
void VehicleParent::InheritInputOneShot() {
    const VehicleParent* src = inputInherit.get();
    if (!src) return;
    upshiftPressed = src->upshiftPressed;
    downshiftPressed = src->downshiftPressed;
}

// ---- start-up -----------------------------------------------------------------------------------

void VehicleParent::Start() {
    finishCounter = 0;
    tr = &transform();
    rb = GetComponent<RigidBody>();
    r = 0;

    // The call is qualified because this class has a member named engine, the motor handle, which
    // hides the inherited function.
    Engine& e = Component::engine();
    GameObject* n = e.CreateObject(gameObject().name + "'s Normal Orientation");
    norm = n;

    // Needs rb, and SpawnTow below needs both tr and rb, so these calls follow the lookups above.
    SetCenterOfMass();
    if (towVehicle) SpawnTow();

    // Detached, the sparks no longer move or vanish with the vehicle. The object is remembered so
    // that OnDestroy can remove it.
    if (ParticleSystem* s = sparks.get()) {
        sparksObj_ = &s->gameObject();
        s->transform().SetParent(nullptr);
    }

    if (!wheelGroups.empty()) {
        BeginWheelPass();
        // The loop never ends, so the flag prevents a second one from advancing the same index.
        if (!wheelRoutine_) {
            wheelRoutine_ = true;
            StartRoutine(WheelCheckLoop());
        }
    }

    if (GameObject* canvas = e.FindWithTag("Canvas")) vehicleMenu = canvas->GetComponent<RaceLink>();
}

void VehicleParent::SetCenterOfMass() {
    RigidBody* body = rb.get();
    if (!body) return;
    float drop = 0;
    if (suspensionCenterOfMass) {
        // Running pairwise mean in array order: later wheels weigh more.
        bool first = true;
        // Distances 0.2, 0.4 and 0.4 run 0.2, 0.3, 0.35, where a plain mean would give 0.33. The
        // first value is taken whole so that the initial 0 does not dilute it.
        auto add = [&](float v) {
            drop = first ? v : (drop + v) * 0.5f;
            first = false;
        };
        if (hover) {
            for (auto& h : hoverWheels)
                if (HoverWheel* w = h.get()) add(w->hoverDistance);
        } else {
            // The distance comes from a Suspension on the wheel's parent. Wheels without one are
            // skipped, and if none has one the drop stays 0.
            for (auto& h : wheels) {
                Wheel* w = h.get();
                Transform* parent = w ? w->transform().parent() : nullptr;
                if (Suspension* s = parent ? parent->gameObject().GetComponent<Suspension>() : nullptr)
                    add(s->suspensionDistance);
            }
        }
    }
    body->SetCenterOfMass(centerOfMassOffset + Vec3(0, -drop, 0));
    body->SetInertiaTensor(body->inertiaTensor()); // keep the inertia computed before the centre moved
}

void VehicleParent::SpawnTow() {
    Engine& e = Component::engine();
    GameObject* copy = e.Instantiate(*towVehicle.data, Vec3::zero(), tr->rotation());
    if (!copy) return;
    // Inactive while it is moved and connected, so the joint becomes active with its anchors
    // already in place.
    copy->SetActive(false);
    newTow = copy;
    if (HingeJoint* joint = copy->GetComponent<HingeJoint>()) {
        // Puts the copy where its own anchor meets the connected anchor, given equal rotation and
        // unit scale. With connectedAnchor z -2 and anchor z 1 the copy sits at z -3, and its
        // anchor lands on -2.
        copy->transform().SetPosition(tr->TransformPoint(joint->connectedAnchor - joint->anchor));
        joint->connectedBody = rb;
    }
    copy->SetActive(true);
    // From now on the towed hub takes its controls from this one.
    if (VehicleParent* towed = copy->GetComponent<VehicleParent>()) towed->inputInherit = this;
}

// ---- every frame --------------------------------------------------------------------------------

void VehicleParent::Update() {
    // Shift latch: a press lives until this has met it twice, so every physics step in between sees it.
    if (stopUpshift) {
        upshiftPressed = false;
        stopUpshift = false;
    }
    if (stopDownShift) {
        downshiftPressed = false;
        stopDownShift = false;
    }
    // Arming comes after the clearing above; the other way round, a press would be wiped in the
    // very frame that first saw it.
    if (upshiftPressed) stopUpshift = true;
    if (downshiftPressed) stopDownShift = true;

    // Runs after this hub's own latch, so the source's state has the last word.
    if (inputInherit) InheritInputOneShot();

    if (log::Verbose()) Log("fin:", finishCounter); // text is built only when someone reads the log
}

// ---- every physics step -------------------------------------------------------------------------

void VehicleParent::FixedUpdate() {
    // Comes first so that the burnout and reverse decisions below use the source's pedals.
    if (inputInherit) InheritInput();

    // WheelCheckLoop raises the flag when a pass has run out. Lowering it here starts exactly one
    // new pass.
    if (wheelLoopDone && !wheelGroups.empty()) {
        wheelLoopDone = false;
        BeginWheelPass();
    }

    // Must precede the local velocity and the norm rotation, which use the contact velocity and
    // the normal found here.
    GetGroundedWheels();
    if (groundedWheels > 0) crashing = false;

    RigidBody* body = rb.get();
    Vec3 vel = body ? body->velocity() : Vec3{};
    Vec3 angVel = body ? body->angularVelocity() : Vec3{};
    Quat inv = tr->rotation().inverse();
    // Measured against the ground under the wheels, while velMag stays in world terms: riding at
    // rest on a surface moving at 3 m/s gives a local velocity of 0 and a velMag of 3.
    localVelocity = inv * (vel - wheelContactsVelocity);
    localAngularVel = inv * angVel;
    sqrVelMag = vel.sqrMagnitude();
    velMag = std::sqrt(sqrVelMag);

    forwardDir = tr->forward();
    rightDir = tr->right();
    upDir = tr->up();
    const Vec3 worldUp = GlobalControl::worldUpDir;
    forwardDot = Dot(forwardDir, worldUp);
    rightDot = Dot(rightDir, worldUp);
    upDot = Dot(upDir, worldUp);

    // The normal is passed as the forward direction and the vehicle's nose as up, so this object's
    // axes are side, travel and ground normal. VehicleAssist builds its drift push in that frame.
    if (GameObject* n = norm.get())
        n->transform().SetPositionAndRotation(
            tr->position(), LookRotation(groundedWheels > 0 ? wheelNormalAverage : upDir, forwardDir));

    UpdateBurnout(Component::engine().time.fixedDeltaTime);
    // Applied before UpdateReversing, so a dead engine brings the burnout to 0 and cannot block
    // reverse through it.
    if (const Motor* m = engine.get()) burnout *= m->health;
    UpdateReversing();

    if (log::Verbose()) Log("grounded Wheels", groundedWheels);
}

// Rebuilds the count and contact velocity from zero each step by running pairwise averages in
// array order. With wheel 0 on ground moving at 2 m/s and wheels 1 and 2 on ground moving at 4,
// the result goes 2, 3, 3.5. Missing and airborne wheels are skipped.
void VehicleParent::GetGroundedWheels() {
    groundedWheels = 0;
    wheelContactsVelocity = Vec3::zero();
    // wheelNormalAverage carries over from the last step. The first-wheel case goes by array index 0,
    // not by the first grounded wheel.
    if (!hover) {
        for (size_t i = 0; i < wheels.size(); ++i) {
            const Wheel* w = wheels[i].get();
            if (!w || !w->grounded) continue;
            if (i == 0) {
                wheelContactsVelocity = w->contactVelocity;
                wheelNormalAverage = w->contactPoint.normal;
            } else {
                wheelContactsVelocity = (wheelContactsVelocity + w->contactVelocity) * 0.5f;
                wheelNormalAverage = (wheelNormalAverage + w->contactPoint.normal).normalized();
            }
            ++groundedWheels;
        }
    } else {
        // Hover wheels supply no contact velocity, so a hovering vehicle's local velocity is its
        // body velocity turned into its own frame.
        for (size_t i = 0; i < hoverWheels.size(); ++i) {
            const HoverWheel* w = hoverWheels[i].get();
            if (!w || !w->grounded) continue;
            if (i == 0)
                wheelNormalAverage = w->contactPoint.normal;
            else
                wheelNormalAverage = (wheelNormalAverage + w->contactPoint.normal).normalized();
            ++groundedWheels;
        }
    }
}

void VehicleParent::UpdateBurnout(float dt) {
    // Share of the gap closed per step: 0.02 s at smoothness 0.5 gives 0.1, and smoothness 1
    // freezes the value.
    const float factor = dt * (1 - burnoutSmoothness) * 10;
    // Needs both pedals pressed beyond the threshold; a negative threshold switches burnouts off.
    // On a shared axis the brake mirrors negative throttle, so both could not be positive.
    if (groundedWheels > 0 && !hover && !accelAxisIsBrake && burnoutThreshold >= 0 &&
        accelInput > burnoutThreshold && brakeInput > burnoutThreshold) {
        // Full throttle value at standstill, falling to 0 at 5 m/s either way.
        float target = ((5 - std::min(5.0f, std::fabs(localVelocity.z))) / 5) * std::fabs(accelInput);
        // At 2 m/s and full throttle the target is 0.6, so with a factor of 0.1 a burnout starting
        // from 0 reaches 0.06 after one step.
        burnout = Lerp(burnout, target, factor);
    } else if (burnout > 0.01f) {
        burnout = Lerp(burnout, 0, factor);
    } else {
        // Fading by a share approaches 0 without landing on it, and UpdateReversing tests for
        // exactly 0, so the small rest is cut off.
        burnout = 0;
    }
}

void VehicleParent::UpdateReversing() {
    // Reverse engages already below 1 m/s forward, so holding the brake carries the vehicle
    // through standstill. At 0.5 m/s, releasing the brake leaves reverse again; at -3 m/s it does
    // not until the vehicle stops rolling back. A burnout keeps reverse out.
    if (brakeIsReverse && brakeInput > 0 && localVelocity.z < 1 && burnout == 0)
        reversing = true;
    else if (localVelocity.z >= 0 || burnout > 0)
        reversing = false;
    // else: still rolling backwards with the brake released, stay in reverse
}

// ---- wheel groups -------------------------------------------------------------------------------

// A pass switches group 0 on at once, then one further group after each physics step. The routine
// runs for the life of the hub and passes are begun from here and from FixedUpdate, so a new pass
// costs no new routine (no allocation on the step path).
void VehicleParent::BeginWheelPass() {
    // Requires at least one group, which both callers check.
    const int n = int(wheelGroups.size());
    wheelPassIndex_ = 0;
    wheelGroups[0].Activate();
    // The previous pass ended with its last group still on, so it is switched off here as the
    // first group takes over.
    wheelGroups[size_t(n - 1)].Deactivate();
}

// Three groups run like this: the pass begins with group 0 on; the next steps switch to group 1,
// then to group 2; the step after that sets the index to -1 and raises wheelLoopDone. Each group
// is activated before its predecessor is switched off, so the handover leaves no gap.
Routine VehicleParent::WheelCheckLoop() {
    for (;;) {
        co_await WaitStep{};
        // An index of -1 means no pass is running, and the loop idles until BeginWheelPass sets it
        // to 0.
        if (wheelPassIndex_ < 0) continue;
        const int n = int(wheelGroups.size());
        const int i = wheelPassIndex_ + 1;
        if (i < n) {
            wheelPassIndex_ = i;
            wheelGroups[size_t(i)].Activate();
            wheelGroups[size_t(i - 1)].Deactivate();
        } else {
            wheelPassIndex_ = -1;
            wheelLoopDone = true;
        }
    }
}

// ---- destroy ------------------------------------------------------------------------------------

void VehicleParent::OnDestroy() {
    // Both objects stand outside the vehicle's hierarchy, so destroying the vehicle would leave
    // them in the scene. Either handle may be empty, hence the tests.
    Engine& e = Component::engine();
    if (GameObject* n = norm.get()) e.Destroy(n);
    if (GameObject* s = sparksObj_.get()) e.Destroy(s);
}

} // namespace fr
