/*
 * Exercises the vehicle hub from its inputs to the state it derives from them. A test sets inputs
 * through the setters or fields, gives the body a velocity and marks wheels as grounded, then
 * steps the world and reads what the hub worked out: burnout, reversing, averages, centre of mass
 * or wheel turns. Unlike the other drivetrain tests, most of these leave the hub's own step
 * running; the setter tests switch it off. Several tests keep one rig over many steps because the
 * behaviour depends on earlier steps, so their order matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "physics/Suspension.h"
#include "physics/Wheel.h"
#include "platform/core/Assets.h"
#include "platform/core/TemplateData.h"
#include "platform/physics/HingeJoint.h"
#include "vehicle/Motor.h"
#include "vehicle/VehicleParentRig.h"

using namespace fr;
using fr::test::VehicleParentRig;

namespace {

// Wheels here are records the test sets by hand: their own hooks are switched off.
struct HubRig : VehicleParentRig {
    // Holds the same wheels in the same order as the hub's own list, so index i means the same
    // wheel in both.
    std::vector<Wheel*> w;

    // The base is built with its default, a live hub, so Step recomputes the motion state.
    // Velocities therefore have to be set on the body and not in the hub's fields.
    explicit HubRig(int wheels = 0) {
        for (int i = 0; i < wheels; ++i) AddWheel();
    }
    // Each wheel is a child of its own suspension object. The distance matters only to the
    // centre-of-mass test; the others leave it at 0.
    Wheel* AddWheel(float suspensionDistance = 0) {
        GameObject* susp = Child("Suspension " + std::to_string(w.size()));
        Suspension* s = susp->AddComponent<Suspension>();
        s->SetEnabled(false);
        s->suspensionDistance = suspensionDistance;
        Wheel* wheel = Child("Wheel", susp)->AddComponent<Wheel>();
        wheel->SetEnabled(false);
        vp->wheels.push_back(wheel);
        w.push_back(wheel);
        return wheel;
    }
    // The contact stays until a test changes it, because the wheel's own update is off and cannot
    // overwrite it.
    void Ground(size_t i, Vec3 normal = Vec3::up(), Vec3 groundVel = {}) {
        w[i]->grounded = true;
        w[i]->contactPoint.normal = normal;
        w[i]->contactVelocity = groundVel;
    }
};

TEST(VehicleParent, SettersClamp) {
    // Lambdas without captures convert to plain function pointers, and the member pointer names
    // the field to read, so one loop can cover every setter.
    struct Row {
        void (*set)(VehicleParent&);
        float VehicleParent::*field;
        float expected;
        const char* why;
    } rows[] = {
        {[](VehicleParent& v) { v.SetAccel(1.7f); }, &VehicleParent::accelInput, 1, "throttle to 1"},
        {[](VehicleParent& v) { v.SetSteer(-3); }, &VehicleParent::steerInput, -1, "steering to -1"},
        {[](VehicleParent& v) { v.SetEbrake(-0.5f); }, &VehicleParent::ebrakeInput, 0, "handbrake to 0"},
        {[](VehicleParent& v) { v.SetEbrake(1.5f); }, &VehicleParent::ebrakeInput, 1, "handbrake to 1"},
        {[](VehicleParent& v) { v.SetBrake(-2); }, &VehicleParent::brakeInput, -1, "brake to -1"},
        {[](VehicleParent& v) { v.SetPitch(4); }, &VehicleParent::pitchInput, 1, "pitch"},
        {[](VehicleParent& v) { v.SetYaw(-4); }, &VehicleParent::yawInput, -1, "yaw"},
        {[](VehicleParent& v) { v.SetRoll(0.25f); }, &VehicleParent::rollInput, 0.25f, "roll in range"},
        {[](VehicleParent& v) { v.SetUpshift(3); }, &VehicleParent::upshiftHold, 3, "shift holds unclamped"},
        {[](VehicleParent& v) { v.SetDownshift(-2); }, &VehicleParent::downshiftHold, -2,
         "shift holds unclamped"},
        {[](VehicleParent& v) {
             v.accelAxisIsBrake = true;
             // SetAccel has to come first: in this mode SetBrake works from the stored throttle. A
             // throttle of -0.6 gives brake 0.6, and the 0.2 passed in has no effect.
             v.SetAccel(-0.6f);
             v.SetBrake(0.2f);
         },
         &VehicleParent::brakeInput, 0.6f, "throttle axis as brake: mirrors the negative throttle"},
        {[](VehicleParent& v) {
             v.accelAxisIsBrake = true;
             // The same order with a positive throttle: the brake becomes 0 even though 0.2 is
             // asked for.
             v.SetAccel(0.4f);
             v.SetBrake(0.2f);
         },
         &VehicleParent::brakeInput, 0, "throttle axis as brake: positive throttle, no brake"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        VehicleParentRig r(false);
        row.set(*r.vp);
        EXPECT_FLOAT_EQ(r.vp->*row.field, row.expected);
    }
}

TEST(VehicleParent, ParkingHoldKeepsTheHandbrakeOn) {
    // The rows vary what the vehicle is doing when the handbrake is let go. A hold shows as 1,
    // more than the 0.4 of the first pull, so it means fully on and not the last value kept.
    struct Row {
        float velMag, accel, brake;
        bool brakeIsReverse;
        float expected;
        const char* why;
    } rows[] = {
        {0, 0, 0, false, 1, "parked: held fully on after release"},
        {0.5f, 0, 0.3f, false, 1, "brake pressed, not brake-as-reverse: still held"},
        {2, 0, 0, false, 0, "moving: the source's value"},
        {0, 0.1f, 0, false, 0, "throttle touched"},
        {0, 0, 0.3f, true, 0, "brake pressed on a brake-as-reverse vehicle"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        VehicleParentRig r(false);
        VehicleParent& v = *r.vp;
        v.holdEbrakePark = true;
        // The hold needs a pull before it: it keeps on a handbrake that was already applied. The
        // state fields are set after this call so that they affect only the release.
        v.SetEbrake(0.4f); // first pull
        v.velMag = row.velMag;
        v.accelInput = row.accel;
        v.brakeInput = row.brake;
        v.brakeIsReverse = row.brakeIsReverse;
        v.SetEbrake(0); // the source lets go
        EXPECT_FLOAT_EQ(v.ebrakeInput, row.expected);
    }
    // A second rig with holdEbrakePark left at its default, where the same pull and release must
    // end at 0.
    VehicleParentRig r(false);
    r.vp->SetEbrake(0.4f);
    r.vp->SetEbrake(0);
    EXPECT_EQ(r.vp->ebrakeInput, 0.0f) << "no hold unless asked for";
}

TEST(VehicleParent, BurnoutTarget) {
    // One step covers a tenth of the way from 0 to the target, which falls from 1 at standstill to
    // 0 at 5 m/s in either direction. At 2.5 m/s the target is 0.5, and 0.5 x 0.1 = 0.05.
    struct Row {
        float accel, brake, speed;
        bool grounded, hover, accelAxisIsBrake;
        float threshold;
        float burnout;
        const char* why;
    } rows[] = {
        {1, 1, 0, true, false, false, 0.9f, 0.1f, "standstill: towards 1 by 5 x 0.02 per step"},
        {1, 1, 2.5f, true, false, false, 0.9f, 0.05f, "half way to 5 m/s: target 0.5"},
        {1, 1, 5, true, false, false, 0.9f, 0, "5 m/s forward: target 0"},
        {1, 1, -6, true, false, false, 0.9f, 0, "6 m/s backward: target 0"},
        {0.9f, 0.9f, 0, true, false, false, 0.9f, 0, "exactly at the threshold: strictly greater needed"},
        {1, 1, 0, true, false, false, -1, 0, "negative threshold disables"},
        {1, 1, 0, false, false, false, 0.9f, 0, "in the air"},
        {1, 1, 0, true, true, false, 0.9f, 0, "hover vehicles do not burn out"},
        {1, 1, 0, true, false, true, 0.9f, 0, "throttle axis doubles as brake"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        HubRig r(1);
        if (row.grounded) r.Ground(0);
        if (row.hover) r.vp->hoverWheels.clear();
        r.vp->hover = row.hover;
        r.vp->accelAxisIsBrake = row.accelAxisIsBrake;
        r.vp->burnoutThreshold = row.threshold;
        r.vp->accelInput = row.accel;
        r.vp->brakeInput = row.brake;
        // Set on the body because the live hub derives its local velocity from it during the step;
        // a value written to the hub's field would be replaced.
        r.rb->SetVelocity({0, 0, row.speed});
        r.Step();
        EXPECT_NEAR(r.vp->burnout, row.burnout, 1e-6f);
    }
}

TEST(VehicleParent, BurnoutFadesSnapsAndFollowsEngineHealth) {
    HubRig r(1);
    r.Ground(0);
    // With no input the target is 0, so a step leaves nine tenths: 0.5 x 0.9 = 0.45.
    r.vp->burnout = 0.5f;
    r.Step();
    EXPECT_NEAR(r.vp->burnout, 0.45f, 1e-6f) << "no input: fades by the same factor";
    // The fade alone would leave 0.008 x 0.9 = 0.0072. The snap turns that into an exact 0, so the
    // burnout ends instead of shrinking without end.
    r.vp->burnout = 0.008f;
    r.Step();
    EXPECT_EQ(r.vp->burnout, 0.0f) << "0.01 or less snaps to 0";

    Motor* m = r.Child("Engine")->AddComponent<Motor>();
    // The burnout is 0 again at this point, so a healthy engine would reach 0.1 in one step, and
    // health 0.5 makes it 0.05.
    m->health = 0.5f;
    r.vp->engine = m;
    r.vp->accelInput = r.vp->brakeInput = 1;
    r.Step();
    EXPECT_NEAR(r.vp->burnout, 0.05f, 1e-6f) << "half-dead engine halves the burnout";
}

TEST(VehicleParent, ReversingLatchesWhileRollingBack) {
    // A single rig serves all the rows, and the reversing flag carries over from one to the next.
    // The first and fourth rows have identical inputs and opposite results; only the flag left by
    // the rows between them differs, so the rows cannot be reordered.
    HubRig r(1);
    r.Ground(0);
    r.vp->brakeIsReverse = true;
    struct Row {
        float brake, speed;
        bool reversing;
        const char* why;
    } rows[] = {
        {0, -2, false, "rolling back without having braked: not reversing"},
        {1, 0.5f, true, "brake below 1 m/s engages reverse"},
        {1, -2, true, "backing up on the brake"},
        {0, -2, true, "brake released, still rolling back: stays in reverse"},
        {0, 0, false, "stopped rolling back (local z >= 0): cleared"},
        {1, 3, false, "brake at 3 m/s forward is a brake"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        r.vp->brakeInput = row.brake;
        r.rb->SetVelocity({0, 0, row.speed});
        r.Step();
        EXPECT_EQ(r.vp->reversing, row.reversing);
    }
}

TEST(VehicleParent, MotionStateInTheVehicleFrame) {
    HubRig r(1);
    r.Ground(0, Vec3::up(), {0, 0, 1});               // standing on a platform moving at 1 m/s along world z
    r.root->transform().SetRotation(Euler(0, 90, 0)); // facing +x
    // Subtracting the platform's (0, 0, 1) leaves (3, 0, 0) in the world, which is straight ahead
    // for a vehicle facing +x, so local z is 3. velMag keeps the whole vector: the root of 9 + 1.
    r.rb->SetVelocity({3, 0, 1});
    r.rb->SetAngularVelocity({0, 0.5f, 0});
    r.Step();
    const VehicleParent& v = *r.vp;
    EXPECT_NEAR(v.localVelocity.z, 3, 1e-5f) << "ground-relative, own frame";
    EXPECT_NEAR(v.localVelocity.x, 0, 1e-5f);
    EXPECT_NEAR(v.velMag, std::sqrt(10.0f), 1e-5f) << "world speed, not ground-relative";
    EXPECT_NEAR(v.sqrVelMag, 10, 1e-4f);
    EXPECT_NEAR(v.localAngularVel.y, 0.5f, 1e-5f);
    EXPECT_NEAR(v.forwardDir.x, 1, 1e-5f);
    EXPECT_NEAR(v.upDot, 1, 1e-5f);
    EXPECT_NEAR(v.forwardDot, 0, 1e-5f);
    EXPECT_EQ(v.groundedWheels, 1);
}

TEST(VehicleParent, GroundedAveragesGoByArrayIndex) {
    const Vec3 tilted = Vec3(1, 1, 0).normalized();
    // The velocity is divided by the wheel's place in the list and not by the number of wheels on
    // the ground. Both down give (1 + 3) / 2 = 2; with only wheel 1 down its 3 is still halved, to
    // 1.5.
    struct Row {
        bool first, second;
        int count;
        Vec3 velocity;
        Vec3 normal;
        const char* why;
    } rows[] = {
        {true,
         true,
         2,
         {0, 0, 2},
         (Vec3::up() + tilted).normalized(),
         "both: mean velocity, blended normals"},
        {false,
         true,
         1,
         {0, 0, 1.5f},
         (Vec3::up() + tilted).normalized(),
         "wheel 0 in the air: halved against zero, blended with last step's normal"},
        {false, false, 0, {0, 0, 0}, Vec3::up(), "airborne: normal carries over"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        HubRig r(2);
        // Equal to the normal wheel 0 reports when grounded, which is why the first two rows
        // expect the same blended normal although only one of them has wheel 0 down.
        r.vp->wheelNormalAverage = Vec3::up(); // last step's average
        if (row.first) r.Ground(0, Vec3::up(), {0, 0, 1});
        if (row.second) r.Ground(1, tilted, {0, 0, 3});
        // Called directly, without a step, so that the average set above is the one it starts
        // from.
        r.vp->GetGroundedWheels();
        EXPECT_EQ(r.vp->groundedWheels, row.count);
        EXPECT_NEAR((r.vp->wheelContactsVelocity - row.velocity).magnitude(), 0, 1e-5f);
        EXPECT_NEAR((r.vp->wheelNormalAverage - row.normal).magnitude(), 0, 1e-5f);
    }
}

// The helper object points its forward axis along the ground normal, or along the vehicle's up
// direction in the air, and turns its up axis towards the vehicle's nose.
TEST(VehicleParent, NormalOrientationObjectFollowsTheGround) {
    HubRig r(1);
    r.Step();
    GameObject* n = r.vp->norm.get();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->name, "Car's Normal Orientation");
    EXPECT_NEAR((n->transform().forward() - Vec3::up()).magnitude(), 0, 1e-5f) << "airborne: along upDir";

    const Vec3 slope = Vec3(0, 1, -1).normalized();
    r.Ground(0, slope);
    r.root->transform().SetPosition({4, 1, 2});
    r.Step();
    EXPECT_NEAR((n->transform().forward() - slope).magnitude(), 0, 1e-5f);
    // The up axis must stay at right angles to the slope normal (0, 1, -1) / sqrt 2. The closest
    // it can come to the vehicle's forward is (0, 1, 1) / sqrt 2, whose z is sqrt 0.5.
    EXPECT_NEAR(Dot(n->transform().up(), Vec3::forward()), std::sqrt(0.5f), 1e-4f) << "up towards forwardDir";
    EXPECT_NEAR(Distance(n->transform().position(), r.root->transform().position()), 0, 1e-5f);

    // Taken before the destruction, because the hub that owns `norm` goes with the car and the raw
    // pointer could no longer be tested. A handle reads false once its object is gone.
    Handle<GameObject> hn(n);
    r.e.Destroy(r.root);
    r.Step();
    EXPECT_FALSE(hn) << "removed with the vehicle";
}

TEST(VehicleParent, CrashClearedOnTheGround) {
    HubRig r(1);
    r.vp->crashing = true;
    r.Step();
    EXPECT_TRUE(r.vp->crashing) << "airborne: the crash goes on";
    r.Ground(0);
    r.Step();
    EXPECT_FALSE(r.vp->crashing);
}

TEST(VehicleParent, CentreOfMassDropsByTheSuspensionTravel) {
    // The mean is folded in wheel by wheel: 0.2, then (0.2 + 0.4) / 2 = 0.3, then (0.3 + 0.6) / 2
    // = 0.45. A plain mean would give 0.4, so the test fixes this weighting and the order of the
    // wheels.
    struct Row {
        bool on;
        float drop;
        const char* why;
    } rows[] = {
        {false, 0, "off: offset only"},
        {true, 0.45f, "running pairwise mean of 0.2, 0.4, 0.6: later wheels weigh more"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        HubRig r;
        for (float d : {0.2f, 0.4f, 0.6f}) r.AddWheel(d);
        r.vp->suspensionCenterOfMass = row.on;
        r.vp->centerOfMassOffset = {0, 0.1f, 0.3f};
        // The drop is taken off the offset's height only: 0.1 - 0.45 = -0.35, while z keeps its
        // 0.3.
        r.Step();
        const Vec3 com = r.rb->centerOfMass();
        EXPECT_NEAR(com.y, 0.1f - row.drop, 1e-5f);
        EXPECT_NEAR(com.z, 0.3f, 1e-5f);
    }
}

// A press has to outlive the frame that first sees it, so that code running later can still read
// it. The stop flag marks a press as seen, and the next frame clears both.
TEST(VehicleParent, GearPressSurvivesOneFrame) {
    VehicleParentRig r;
    // Gets the start out of the way, so the steps after the press are ordinary frames.
    r.Step();
    r.vp->PressUpshift();
    r.Step();
    EXPECT_TRUE(r.vp->upshiftPressed) << "first frame arms the latch";
    EXPECT_TRUE(r.vp->stopUpshift);
    r.Step();
    EXPECT_FALSE(r.vp->upshiftPressed) << "second frame clears it";
    EXPECT_FALSE(r.vp->stopUpshift);
}

// Records, in its own physics step (after the hub's), which groups have contact detection on.
class GroupProbe : public Component {
  public:
    std::vector<Wheel*> wheels;
    std::vector<int> seen; ///< index of the single active group, -1 none, -2 several
    // The result starts at -1. The first wheel found sets its index, and a further one turns it
    // into -2, where it stays. One entry is stored per physics step.
    void FixedUpdate() override {
        int active = -1;
        for (size_t i = 0; i < wheels.size(); ++i)
            if (wheels[i]->getContact) active = active == -1 ? int(i) : -2;
        seen.push_back(active);
    }
};

TEST(VehicleParent, WheelGroupsTakeTurns) {
    HubRig r(3);
    // One group per wheel, with the group's second list empty, so a group's index equals its
    // wheel's index in the probe.
    for (Wheel* w : r.w) r.vp->wheelGroups.push_back({{w}, {}});
    // Created after the car so that its physics step runs after the hub's and sees the turn
    // already taken.
    GroupProbe* probe = r.e.CreateObject("Probe")->AddComponent<GroupProbe>();
    probe->wheels = r.w;
    r.Step(3);
    EXPECT_TRUE(r.vp->wheelLoopDone) << "pass over after three steps";
    EXPECT_TRUE(r.w[2]->getContact) << "the last group stays on over the gap";
    // Makes seven steps in all. A new pass starts on the step straight after the last group, so
    // the record goes from 2 to 0 with no idle entry between.
    r.Step(4);
    // On the very first step group 1 still has its wheels' own default (on) beside group 0.
    EXPECT_EQ(probe->seen, (std::vector<int>{-2, 1, 2, 0, 1, 2, 0}));
}

// Fixes the order inside a turn: the group is switched on first and the previous one off
// afterwards. With one group both are the same, so the wheel ends off; the opposite order would
// leave it on.
TEST(VehicleParent, SingleWheelGroupSwitchesItselfOff) {
    HubRig r(2);
    r.vp->wheelGroups.push_back({{r.w[0]}, {}});
    r.Step(4);
    EXPECT_FALSE(r.w[0]->getContact) << "activated and at once deactivated as its own previous group";
    EXPECT_TRUE(r.w[1]->getContact) << "wheels in no group keep their own default";
}

TEST(VehicleParent, TowedVehicleCopiesInputButNotBoost) {
    VehicleParentRig r;
    GameObject* trailer = r.e.CreateObject("Trailer");
    VehicleParent* towed = trailer->AddComponent<VehicleParent>();
    // The copying is driven from the towed side: it reads the hub named here, and the tower needs
    // no knowledge of the trailer.
    towed->inputInherit = r.vp;
    r.vp->SetAccel(0.7f);
    r.vp->SetBrake(0.2f);
    r.vp->SetSteer(-0.4f);
    r.vp->SetEbrake(0.3f);
    r.vp->SetPitch(0.1f);
    r.vp->SetYaw(0.2f);
    r.vp->SetRoll(0.3f);
    // Boost and the shift hold are set on the tower only to show that they do not arrive, while a
    // gear press does.
    r.vp->SetBoost(true);
    r.vp->SetUpshift(1);
    r.vp->PressUpshift();
    r.Step();
    EXPECT_FLOAT_EQ(towed->accelInput, 0.7f);
    EXPECT_FLOAT_EQ(towed->brakeInput, 0.2f);
    EXPECT_FLOAT_EQ(towed->steerInput, -0.4f);
    EXPECT_FLOAT_EQ(towed->ebrakeInput, 0.3f);
    EXPECT_FLOAT_EQ(towed->pitchInput, 0.1f);
    EXPECT_FLOAT_EQ(towed->yawInput, 0.2f);
    EXPECT_FLOAT_EQ(towed->rollInput, 0.3f);
    EXPECT_FALSE(towed->boostButton) << "boost is never copied";
    EXPECT_EQ(towed->upshiftHold, 0.0f) << "nor the shift holds";
    EXPECT_TRUE(towed->upshiftPressed) << "gear presses come every frame";

    // Destroying the tower empties the towed vehicle's handle. The further steps run its update
    // with nothing to copy from.
    r.e.Destroy(r.root);
    r.Step();
    r.Step();
    EXPECT_FALSE(towed->inputInherit) << "tower gone: nothing to copy";
}

} // namespace

namespace {

TEST(VehicleParent, SpawnsItsTrailerFromTheTemplate) {
    VehicleParentRig r;
    // The pose has to be set before the first step, because the trailer is placed relative to the
    // tower when the hub starts.
    r.root->transform().SetPositionAndRotation({10, 0, 0}, Euler(0, 90, 0));
    auto tmpl = std::make_shared<TemplateData>();
    tmpl->name = "Trailer";
    // The template is built in memory, so no asset file is needed. The automatic anchor is off to
    // keep connectedAnchor at the given (0, 0, -2), from which the spawn position is worked out.
    // No connected body is named: the hub has to fill that in.
    tmpl->doc = Json::parse(R"({"format": 1, "objects": [{"id": "t", "name": "Trailer", "components": [
        {"type": "RigidBody", "useGravity": false},
        {"type": "HingeJoint", "anchor": [0, 0, 1], "connectedAnchor": [0, 0, -2],
         "autoConfigureConnectedAnchor": false},
        {"type": "VehicleParent"}]}]})");
    r.vp->towVehicle.name = "Trailer";
    r.vp->towVehicle.data = tmpl;
    r.Step();
    GameObject* tow = r.vp->newTow.get();
    ASSERT_NE(tow, nullptr);
    EXPECT_TRUE(tow->activeSelf());
    // Tower's local point (connected anchor - anchor) = (0, 0, -3), turned to face +x: 3 m behind.
    EXPECT_NEAR(Distance(tow->transform().position(), {7, 0, 0}), 0, 0.05f) << "the joint settles a little";
    // The two links that make the new object a trailer: the joint holds it to the tower's body,
    // and inputInherit lets it copy the tower's inputs.
    EXPECT_EQ(tow->GetComponent<HingeJoint>()->connectedBody.get(), r.rb);
    EXPECT_EQ(tow->GetComponent<VehicleParent>()->inputInherit.get(), r.vp);
}

} // namespace
