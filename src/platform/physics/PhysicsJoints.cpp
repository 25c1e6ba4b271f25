// Hinge joints: built between their bodies' frames, limits and springs applied each step, and
// broken past their force or torque.
#include <algorithm>

#include "platform/core/Engine.h"
#include "platform/physics/PhysicsInternal.h"

namespace fr::phys {

namespace {

// A hinge's limits as Bullet takes them: how soft they are, and how fast a crossing is undone.
constexpr float kLimitSoftness = 0.9f;
constexpr float kLimitBias = 0.3f;

} // namespace

// Puts the record back to unbuilt, whether or not it ever had a constraint. The Bullet world holds
// only a raw pointer, so the constraint must leave it before reset() frees it. Clearing a and b
// stops later searches by body from matching this joint.
void WorldImpl::DropJoint(JointRec& j) {
    if (j.c && j.inWorld) world->removeConstraint(j.c.get());
    j.c.reset();
    j.inWorld = false;
    j.a = j.b = nullptr;
    j.dirty = true;
}

// Starts from a dropped joint, so each early return leaves no constraint and dirty still set. On
// success the constraint exists but inWorld stays false, and DriveJoints and CheckJoints skip it
// until it has been added to the world.
void WorldImpl::BuildJoint(JointRec& j) {
    DropJoint(j);
    HingeJoint& h = *j.joint;
    RigidBody* own = h.GetComponent<RigidBody>();
    BodyRec* a = own ? own->rec_ : nullptr;
    RigidBody* other = h.connectedBody.get();
    BodyRec* b = other ? other->rec_ : nullptr;
    j.connected = other;
    // No connected body is fine and means a hinge to the world. One that is named must itself be
    // in the world and differ from this body.
    if (!a || !a->inWorld || (other && (!b || !b->inWorld)) || a == b) return;

    Vec3 axis = h.axis.normalized();
    if (axis == Vec3()) axis = Vec3::right();
    // Bullet measures from the centre of mass, so the scaled anchor is taken out of object space.
    // With anchor (1,0,0), scale 2 and an unrotated centre of mass at (0.5,0,0), the pivot is
    // (1.5,0,0).
    btVector3 pivotA = a->comLocal.inverse() * ToBt(Scale(own->transform().lossyScale(), h.anchor));
    btVector3 axisA = a->comLocal.getBasis().transpose() * ToBt(axis);
    btVector3 a1, a2;
    btPlaneSpace1(axisA, a1, a2);
    // Bullet hinges turn about the frame's z column, so the axis goes third.
    btTransform frameA(
        btMatrix3x3(a1.x(), a2.x(), axisA.x(), a1.y(), a2.y(), axisA.y(), a1.z(), a2.z(), axisA.z()), pivotA);
    // Both frames take their orientation from this one pose, so the hinge angle is zero as built,
    // and limits and spring target count from there.
    btTransform anchorWorld = a->body->getWorldTransform() * frameA;
    if (b) {
        const Transform& bt = other->transform();
        if (h.autoConfigureConnectedAnchor)
            h.connectedAnchor = bt.InverseTransformPoint(FromBt(anchorWorld.getOrigin()));
        btTransform frameB = b->body->getWorldTransform().inverse() * anchorWorld;
        frameB.setOrigin(b->comLocal.inverse() * ToBt(Scale(bt.lossyScale(), h.connectedAnchor)));
        j.c = std::make_unique<btHingeConstraint>(*a->body, *b->body, frameA, frameB);
    } else {
        if (h.autoConfigureConnectedAnchor) h.connectedAnchor = FromBt(anchorWorld.getOrigin());
        btTransform frameB = anchorWorld;
        frameB.setOrigin(ToBt(h.connectedAnchor));
        j.c = std::make_unique<btHingeConstraint>(*a->body, frameA);
        j.c->setFrames(frameA, frameB);
    }
    j.feedback = btJointFeedback();
    j.c->setJointFeedback(&j.feedback);
    j.c->enableFeedback(true);
    j.useLimits = !h.useLimits; // forces the limits to be applied below
    j.a = a;
    j.b = b;
    // RecomputeMass raises frameVersion when it moves comLocal, which leaves frames built on the
    // old one stale.
    j.aFrame = a->frameVersion;
    j.bFrame = b ? b->frameVersion : 0;
    j.dirty = false;
    j.inWorld = false;
}

// Bullet's constraint refers to both bodies, so a joint is matched from either end.
void WorldImpl::DropJointsOf(BodyRec& b) {
    for (auto& j : joints)
        if (j->a == &b || j->b == &b) DropJoint(*j);
}

void WorldImpl::DriveJoints() {
    for (auto& jp : joints) {
        JointRec& j = *jp;
        if (!j.c || !j.inWorld) continue;
        HingeJoint& h = *j.joint;
        float lo = h.limits.min * kDeg2Rad, hi = h.limits.max * kDeg2Rad;
        if (h.useLimits != j.useLimits || (h.useLimits && (lo != j.lo || hi != j.hi))) {
            j.useLimits = h.useLimits;
            j.lo = lo;
            j.hi = hi;
            // Ordered with min and max because Bullet reads a lower limit above the upper as no
            // limit: 30 and -10 become -10 to 30 degrees.
            if (h.useLimits)
                j.c->setLimit(std::min(lo, hi), std::max(lo, hi), kLimitSoftness, kLimitBias,
                              1.0f - 0.5f * Clamp01(h.limits.bounciness));
            else
                j.c->setLimit(1, -1); // lower above upper: free
        }
        // Cleared each step, so a joint the solver skips while its bodies sleep doesn't show
        // CheckJoints an old load.
        j.feedback = btJointFeedback();
        if (h.useSpring) {
            btRigidBody& A = *j.a->body;
            btVector3 axis = A.getWorldTransform().getBasis() * j.c->getAFrame().getBasis().getColumn(2);
            btVector3 wb = j.b ? j.b->body->getAngularVelocity() : btVector3(0, 0, 0);
            // A's spin relative to B, positive when the angle grows. With spring 10, target 90
            // degrees, angle 0, damper 2 and rate 3, the torque is 15.7 - 6 = 9.7 on A and -9.7 on
            // B.
            float rate = (A.getAngularVelocity() - wb).dot(axis);
            float angle = j.c->getHingeAngle();
            float torque =
                h.spring.spring * (h.spring.targetPosition * kDeg2Rad - angle) - h.spring.damper * rate;
            A.applyTorque(axis * torque);
            A.activate(true);
            if (j.b) {
                j.b->body->applyTorque(-axis * torque);
                j.b->body->activate(true);
            }
        }
    }
}

// Reads what the solver wrote after DriveJoints cleared the feedback, so it belongs after the
// step.
void WorldImpl::CheckJoints() {
    for (auto& jp : joints) {
        JointRec& j = *jp;
        if (!j.c || !j.inWorld) continue;
        HingeJoint& h = *j.joint;
        float force = j.feedback.m_appliedForceBodyA.length();
        float torque = j.feedback.m_appliedTorqueBodyA.length();
        // Force wins when both limits are passed, and decides which value onBreak gets. A load
        // equal to its limit holds.
        bool byForce = force > h.breakForce;
        if (!byForce && !(torque > h.breakTorque)) continue;
        DropJoint(j);
        h.broken = true;
        // The handler may destroy the joint itself, so the component is looked up again through
        // the handle before Destroy.
        Handle<HingeJoint> keep(&h);
        if (h.onBreak) h.onBreak(byForce ? force : torque);
        if (HingeJoint* still = keep.get()) engine->Destroy(still);
    }
}

} // namespace fr::phys
