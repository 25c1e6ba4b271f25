// A body's mass, centre of mass and inertia from its colliders, and its continuous-collision size.
#include <algorithm>

#include "platform/physics/PhysicsInternal.h"

namespace fr::phys {

namespace {

constexpr float kMinInertia = 1e-7f;      // kg m^2, each principal moment at the least
constexpr btScalar kAxesTolerance = 1e-9; // off-diagonal part at which the principal axes are found
constexpr int kAxesSweeps = 32;           // Jacobi sweeps at most, finding them
constexpr float kMinCcdRadius = 0.01f;    // m: a body moving farther in a step is traced, however thin

} // namespace

void WorldImpl::RecomputeMass(BodyRec& b) {
    b.massDirty = false;
    RigidBody& rb = *b.rb;
    b.mass = rb.mass;
    b.kinematic = rb.isKinematic;
    b.useGravity = rb.useGravity;
    float m = std::max(rb.mass, kMinMass);
    float totalV = 0;
    for (ColliderRec* c : b.children) totalV += c->volume;
    Vec3 autoCom;
    if (totalV > 0)
        for (ColliderRec* c : b.children) autoCom += FromBt(c->poseInBody.getOrigin()) * (c->volume / totalV);
    Vec3 com = rb.comSet_ ? rb.comLocal_ : autoCom;
    rb.comLocal_ = com;
    if (!rb.inertiaSet_) {
        btMatrix3x3 tensor(0, 0, 0, 0, 0, 0, 0, 0, 0);
        if (totalV > 0) {
            btVector3 c0 = ToBt(com);
            for (ColliderRec* c : b.children) {
                float mi = m * c->volume / totalV;
                const btMatrix3x3& R = c->poseInBody.getBasis();
                btMatrix3x3 local = btMatrix3x3::getIdentity().scaled(c->unitInertia * mi);
                btMatrix3x3 rotated = R * local * R.transpose();
                btVector3 d = c->poseInBody.getOrigin() - c0;
                btScalar dd = d.dot(d);
                btMatrix3x3 shift(dd - d.x() * d.x(), -d.x() * d.y(), -d.x() * d.z(), -d.y() * d.x(),
                                  dd - d.y() * d.y(), -d.y() * d.z(), -d.z() * d.x(), -d.z() * d.y(),
                                  dd - d.z() * d.z());
                for (int k = 0; k < 3; ++k) tensor[k] += rotated[k] + shift[k] * mi;
            }
        } else {
            tensor = btMatrix3x3::getIdentity();
        }
        btMatrix3x3 rot = btMatrix3x3::getIdentity();
        tensor.diagonalize(rot, kAxesTolerance, kAxesSweeps);
        btQuaternion q;
        rot.getRotation(q);
        rb.inertia_ = Vec3(tensor[0][0], tensor[1][1], tensor[2][2]);
        rb.inertiaRot_ = FromBt(q).normalized();
    }
    btTransform newCom(ToBt(rb.inertiaRot_), ToBt(com));
    if (!SameTransform(newCom, b.comLocal)) {
        btTransform objectWorld = b.body->getWorldTransform() * b.comLocal.inverse();
        btTransform objectInterp = b.body->getInterpolationWorldTransform() * b.comLocal.inverse();
        b.comLocal = newCom;
        b.body->setWorldTransform(objectWorld * b.comLocal);
        b.body->setInterpolationWorldTransform(objectInterp * b.comLocal);
        ++b.frameVersion;
    }
    btTransform inv = b.comLocal.inverse();
    for (ColliderRec* c : b.children) b.compound->updateChildTransform(c->child, inv * c->poseInBody, false);
    b.compound->recalculateLocalAabb();

    Vec3 in = Max(rb.inertia_, Vec3(kMinInertia, kMinInertia, kMinInertia));
    if (b.kinematic) {
        b.body->setMassProps(0, btVector3(0, 0, 0));
    } else {
        b.body->setMassProps(m, ToBt(in));
    }
    b.body->updateInertiaTensor();
    b.body->setGravity(b.useGravity ? ToBt(gravity) : btVector3(0, 0, 0));

    // Continuous collision (see ClampFastMotion): a body that moves more than its smallest half size
    // in one step is traced along its motion. Bullet's own CCD skips compound shapes.
    if (b.children.empty()) {
        b.ccdRadius = 0;
    } else {
        btVector3 lo, hi;
        b.compound->getAabb(btTransform::getIdentity(), lo, hi);
        b.boxHalf = (hi - lo) * 0.5f;
        b.boxCenter = (hi + lo) * 0.5f;
        // The thinnest part decides: a thin plate under a car crosses bare triangles at a few m/s.
        float thinnest = b.boxHalf[b.boxHalf.minAxis()];
        for (const ColliderRec* c : b.children) thinnest = std::min(thinnest, c->innerRadius);
        b.ccdRadius = std::max(kMinCcdRadius, thinnest);
    }

    UpdateBodyFilter(b);
    if (b.inWorld) world->updateSingleAabb(b.body.get());
}

} // namespace fr::phys
