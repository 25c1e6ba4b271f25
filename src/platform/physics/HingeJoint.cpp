/*
 * Ties the hinge component to the physics world through `rec_`. Enabling hands the joint to the
 * engine's world, disabling or destroying it takes the record back out, and angle and rate are
 * read from the live Bullet constraint, so both are 0 while there is none. The field tables expose
 * the settings by name but not `broken` or `onBreak`.
 */
#include "platform/physics/HingeJoint.h"

#include "platform/core/Reflection.h"
#include "platform/physics/PhysicsInternal.h"

namespace fr {

void JointLimits::Fields(StructFields<JointLimits>& f) {
    f.Field("min", &JointLimits::min);
    f.Field("max", &JointLimits::max);
    f.Field("bounciness", &JointLimits::bounciness);
}

void JointSpring::Fields(StructFields<JointSpring>& f) {
    f.Field("spring", &JointSpring::spring);
    f.Field("damper", &JointSpring::damper);
    f.Field("targetPosition", &JointSpring::targetPosition);
}

FR_COMPONENT(HingeJoint, t) {
    t.Field("anchor", &HingeJoint::anchor);
    t.Field("axis", &HingeJoint::axis);
    t.Field("connectedBody", &HingeJoint::connectedBody);
    t.Field("connectedAnchor", &HingeJoint::connectedAnchor);
    t.Field("autoConfigureConnectedAnchor", &HingeJoint::autoConfigureConnectedAnchor);
    t.Field("useLimits", &HingeJoint::useLimits);
    t.Field("limits", &HingeJoint::limits);
    t.Field("useSpring", &HingeJoint::useSpring);
    t.Field("spring", &HingeJoint::spring);
    t.Field("breakForce", &HingeJoint::breakForce);
    t.Field("breakTorque", &HingeJoint::breakTorque);
    t.Field("enableCollision", &HingeJoint::enableCollision);
}

HingeJoint::~HingeJoint() {
    if (rec_) rec_->world->RemoveJoint(rec_);
}

// A joint that has broken stays out of the world when enabled again, since nothing here clears
// `broken`.
void HingeJoint::OnEnable() {
    if (!broken) engine().GetSystem<PhysicsWorld>().Add(*this);
}

void HingeJoint::OnDisable() {
    if (rec_) rec_->world->owner->Remove(*this);
}

float HingeJoint::angle() const {
    if (!rec_ || !rec_->c) return 0;
    return rec_->c->getHingeAngle() * kRad2Deg;
}

// Projects the spin of body a relative to b onto the hinge axis. Bullet hinges turn about the z
// axis of their frame, hence column 2, carried to world space by a's rotation. Without b the other
// side counts as still: 3 rad/s against 1 rad/s about the axis gives 2, about 114.6 degrees per
// second.
float HingeJoint::velocity() const {
    if (!rec_ || !rec_->c || !rec_->a) return 0;
    btVector3 axisW =
        rec_->a->body->getWorldTransform().getBasis() * rec_->c->getAFrame().getBasis().getColumn(2);
    btVector3 wb = rec_->b ? rec_->b->body->getAngularVelocity() : btVector3(0, 0, 0);
    return (rec_->a->body->getAngularVelocity() - wb).dot(axisW) * kRad2Deg;
}

} // namespace fr
