/*
 * Keeps a body's motion and mass state and carries out the calls that push, turn, move or rest it.
 * While rec_ is null, the object's own fields and transform answer; once OnEnable has put it in a
 * world, its motion is read from Bullet's body. Force calls add to sums in the record and set
 * driven, and moves leave a target there for the step. Writes to the centre of mass or inertia
 * mark the record and world dirty, and SyncStructure settles that before mass properties are read.
 * Non-finite vectors are dropped at the entry.
 */
#include "platform/physics/RigidBody.h"

#include "platform/core/Reflection.h"
#include "platform/physics/PhysicsInternal.h"

namespace fr {

using phys::FromBt;
using phys::ToBt;

FR_COMPONENT(RigidBody, t) {
    t.Field("mass", &RigidBody::mass);
    t.Field("drag", &RigidBody::drag);
    t.Field("angularDrag", &RigidBody::angularDrag);
    t.Field("useGravity", &RigidBody::useGravity);
    t.Field("isKinematic", &RigidBody::isKinematic);
    t.Field("maxAngularVelocity", &RigidBody::maxAngularVelocity);
    t.Field("quickContacts", &RigidBody::quickContacts);
    t.Field("presetInertia", &RigidBody::presetInertia);
    t.Field("presetInertiaRotation", &RigidBody::presetInertiaRotation);
    // Written as mass > 0 so that NaN fails too. A kinematic body may have any mass, since
    // AddForce returns before dividing by it.
    t.Rule("mass", [](const RigidBody& b) {
        return b.isKinematic || b.mass > 0
                   ? std::string()
                   : "a body moved by forces needs a mass above 0 (got " + FormatNumber(b.mass) + ")";
    });
}

RigidBody::~RigidBody() {
    if (rec_) rec_->world->RemoveBody(rec_, false);
}

void RigidBody::OnEnable() {
    // Done before Add, so the preset is in place when the body joins the world. It replaces an
    // earlier SetInertiaTensor at each enable; a zero preset leaves that alone.
    if (presetInertia != Vec3{} && presetInertia.isFinite()) {
        inertia_ = presetInertia;
        // A zero quaternion has no direction to normalise, so it gives the default rotation.
        inertiaRot_ = presetInertiaRotation.isZero() ? Quat{} : presetInertiaRotation.normalized();
        inertiaSet_ = true;
    }
    engine().GetSystem<PhysicsWorld>().Add(*this);
}

void RigidBody::OnDisable() {
    if (rec_) rec_->world->owner->Remove(*this);
}

Vec3 RigidBody::velocity() const { return rec_ ? FromBt(rec_->body->getLinearVelocity()) : velocity_; }

void RigidBody::SetVelocity(Vec3 v) {
    if (!v.isFinite()) return;
    velocity_ = v;
    if (!rec_ || isKinematic) return;
    rec_->body->setLinearVelocity(ToBt(v));
    // Bullet does not integrate a sleeping body, so the new velocity would do nothing without
    // this.
    rec_->body->activate(true);
}

Vec3 RigidBody::angularVelocity() const {
    return rec_ ? FromBt(rec_->body->getAngularVelocity()) : angularVelocity_;
}

void RigidBody::SetAngularVelocity(Vec3 w) {
    if (!w.isFinite()) return;
    angularVelocity_ = w;
    if (!rec_ || isKinematic) return;
    rec_->body->setAngularVelocity(ToBt(w));
    rec_->body->activate(true);
}

Vec3 RigidBody::centerOfMass() const {
    if (rec_) rec_->world->SyncStructure();
    return comLocal_;
}

void RigidBody::SetCenterOfMass(Vec3 local) {
    if (!local.isFinite()) return;
    comLocal_ = local;
    comSet_ = true;
    // Applied at once, while ResetCenterOfMass leaves the work to the next sync.
    if (rec_) {
        rec_->massDirty = true;
        rec_->world->structureDirty = true;
        rec_->world->SyncStructure();
    }
}

void RigidBody::ResetCenterOfMass() {
    comSet_ = false;
    if (rec_) {
        rec_->massDirty = true;
        rec_->world->structureDirty = true;
    }
}

Vec3 RigidBody::worldCenterOfMass() const {
    if (rec_) {
        rec_->world->SyncStructure();
        return FromBt(rec_->body->getCenterOfMassPosition());
    }
    return transform().TransformPoint(comLocal_);
}

Vec3 RigidBody::inertiaTensor() const {
    if (rec_) rec_->world->SyncStructure();
    return inertia_;
}

void RigidBody::SetInertiaTensor(Vec3 principal) {
    if (!principal.isFinite()) return;
    inertia_ = principal;
    inertiaSet_ = true;
    if (rec_) {
        rec_->massDirty = true;
        rec_->world->structureDirty = true;
    }
}

Quat RigidBody::inertiaTensorRotation() const {
    if (rec_) rec_->world->SyncStructure();
    return inertiaRot_;
}

void RigidBody::ResetInertiaTensor() {
    // inertia_ itself is not touched here. A preset also stays off until OnEnable runs again.
    inertiaSet_ = false;
    if (rec_) {
        rec_->massDirty = true;
        rec_->world->structureDirty = true;
    }
}

Vec3 RigidBody::position() const {
    if (!rec_) return transform().position();
    // Bullet's transform sits at the centre of mass, so the offset is undone to get the object's
    // pose. Unrotated, with the centre at local (0, 1, 0) and Bullet's body at (0, 3, 0), the
    // object is at (0, 2, 0).
    btTransform obj = rec_->body->getWorldTransform() * rec_->comLocal.inverse();
    return FromBt(obj.getOrigin());
}

Quat RigidBody::rotation() const {
    if (!rec_) return transform().rotation();
    btTransform obj = rec_->body->getWorldTransform() * rec_->comLocal.inverse();
    return FromBt(obj.getRotation());
}

Vec3 RigidBody::GetPointVelocity(Vec3 p) const {
    // At rest but turning at (0, 0, 2), a point 1 m along x from the centre moves at (0, 2, 0).
    return velocity() + Cross(angularVelocity(), p - worldCenterOfMass());
}

Vec3 RigidBody::GetRelativePointVelocity(Vec3 localPoint) const {
    return GetPointVelocity(transform().TransformPoint(localPoint));
}

// ---- forces ----------------------------------------------------------------------------------

namespace {
// World inverse inertia applied to a vector (zero for a kinematic or absent body).
btVector3 InvInertia(const btRigidBody& b, const btVector3& v) { return b.getInvInertiaTensorWorld() * v; }
} // namespace

void RigidBody::AddForce(Vec3 f, ForceMode mode) {
    if (!rec_ || isKinematic || !f.isFinite()) return;
    rec_->world->SyncStructure();
    phys::BodyRec& b = *rec_;
    btVector3 v = ToBt(f);
    // The floor avoids dividing by a zero mass. With mass 2, a Force of 10 adds 5 to accLin, and
    // an Impulse of 10 adds 5 to dLin.
    float invMass = 1.0f / std::max(mass, 1e-7f);
    switch (mode) {
    case ForceMode::Force:
        b.accLin += v * invMass;
        break;
    case ForceMode::Acceleration:
        b.accLin += v;
        break;
    case ForceMode::Impulse:
        b.dLin += v * invMass;
        break;
    case ForceMode::VelocityChange:
        b.dLin += v;
        break;
    }
    b.driven = true;
}

void RigidBody::AddRelativeForce(Vec3 f, ForceMode mode) { AddForce(rotation() * f, mode); }

void RigidBody::AddTorque(Vec3 t, ForceMode mode) {
    if (!rec_ || isKinematic || !t.isFinite()) return;
    // Comes before InvInertia, which would otherwise use the inertia from before a pending change.
    rec_->world->SyncStructure();
    phys::BodyRec& b = *rec_;
    btVector3 v = ToBt(t);
    switch (mode) {
    case ForceMode::Force:
        b.accAng += InvInertia(*b.body, v);
        break;
    case ForceMode::Acceleration:
        b.accAng += v;
        break;
    case ForceMode::Impulse:
        b.dAng += InvInertia(*b.body, v);
        break;
    case ForceMode::VelocityChange:
        b.dAng += v;
        break;
    }
    b.driven = true;
}

void RigidBody::AddRelativeTorque(Vec3 t, ForceMode mode) { AddTorque(rotation() * t, mode); }

void RigidBody::AddForceAtPosition(Vec3 f, Vec3 p, ForceMode mode) {
    if (!rec_ || isKinematic || !f.isFinite() || !p.isFinite()) return;
    // Goes first because it syncs the structure: the centre of mass read next must be the current
    // one.
    AddForce(f, mode);
    // The turning part: (p - centre of mass) x f, as a torque of the same mode.
    Vec3 r = p - FromBt(rec_->body->getCenterOfMassPosition());
    AddTorque(Cross(r, f), mode);
}

void RigidBody::MovePosition(Vec3 p) {
    if (!rec_ || !p.isFinite()) return;
    // Only a target is stored, so a later call before the step replaces it.
    rec_->movePos = true;
    rec_->targetPos = ToBt(p);
}

void RigidBody::MoveRotation(const Quat& q) {
    if (!rec_ || !q.isFinite()) return;
    rec_->moveRot = true;
    rec_->targetRot = ToBt(q.normalized());
}

void RigidBody::Sleep() {
    if (!rec_ || isKinematic) return;
    // Cleared so that a later wake starts from rest.
    rec_->body->setLinearVelocity(btVector3(0, 0, 0));
    rec_->body->setAngularVelocity(btVector3(0, 0, 0));
    rec_->body->setActivationState(ISLAND_SLEEPING);
}

void RigidBody::WakeUp() {
    if (rec_ && !isKinematic) rec_->body->activate(true);
}

bool RigidBody::IsSleeping() const { return rec_ && !isKinematic && !rec_->body->isActive(); }

} // namespace fr
