// Poses between transforms and Bullet objects, and the body half of a step: game moves and forces
// in, poses back out.
#include <algorithm>

#include "platform/physics/PhysicsInternal.h"

namespace fr::phys {

// Leaves scale out, since a Bullet transform has none. Multiply by comLocal to get the pose of the
// Bullet body.
btTransform WorldImpl::ObjectWorld(const Transform& t) const { return Pose(t.position(), t.rotation()); }

// Gives a collider's pose relative to its body's object origin, not its centre of mass, with the
// body's scale already in it. For the body's own transform the loop does nothing and only the
// scaled center remains.
void WorldImpl::ChainToBody(const Transform& t, const BodyRec& b, Vec3 center, btTransform& pose,
                            Vec3& scale) const {
    // Composed from local values, so the same child pose gives the same bits however the body moves.
    const Transform* bodyT = &b.rb->transform();
    Vec3 p;
    Quat r;
    Vec3 s = Vec3::one();
    for (const Transform* x = &t; x && x != bodyT; x = x->parent()) {
        // Each turn carries p from x's space into its parent's. Unrotated, a child at (1,0,0)
        // under a node at (0,2,0) with scale 3 gives (1,0,0), then (3,2,0).
        p = x->localPosition() + x->localRotation() * Scale(x->localScale(), p);
        r = x->localRotation() * r;
        s = Scale(x->localScale(), s);
    }
    // Only the body's scale is added, as its position and rotation are in the Bullet transform. A
    // body scale of 2 turns (3,2,0) into (6,4,0).
    Vec3 bs = bodyT->lossyScale();
    p = Scale(bs, p);
    s = Scale(bs, s);
    pose = Pose(p + r * Scale(s, center), r);
    scale = s;
}

btTransform WorldImpl::ColliderWorld(const ColliderRec& r) const {
    const Transform& t = r.collider->transform();
    Quat q = t.rotation();
    return Pose(t.position() + q * Scale(t.lossyScale(), r.collider->center), q);
}

// A lone collider is named by its filter; a body needs the child index, so children must keep the
// order of the compound's shapes. An index out of range, such as -1, gives the first child.
ColliderRec* WorldImpl::ColliderAt(const btCollisionObject* co, int index) const {
    auto* f = static_cast<const FilterInfo*>(co->getUserPointer());
    if (!f) return nullptr;
    if (f->collider) return f->collider;
    if (!f->body || f->body->children.empty()) return nullptr;
    const auto& ch = f->body->children;
    return (index >= 0 && size_t(index) < ch.size()) ? ch[size_t(index)] : ch[0];
}

// Teleports go before move targets, so a body given both in one step starts its move from the
// teleported pose.
void WorldImpl::SyncPoses(float dt) {
    for (auto& bp : bodies) {
        BodyRec& b = *bp;
        if (!b.inWorld) continue;
        btRigidBody& body = *b.body;
        const Transform& t = b.rb->transform();
        uint64_t v = t.version();
        if (v != b.version) {
            // Moved by game code: a teleport, velocities kept.
            btTransform w = ObjectWorld(t) * b.comLocal;
            body.setWorldTransform(w);
            // Bullet takes kinematic velocity from the gap between these two poses, so setting
            // both makes a teleport carry none.
            body.setInterpolationWorldTransform(w);
            body.updateInertiaTensor();
            world->updateSingleAabb(&body);
            if (!b.kinematic) body.activate(true);
            b.version = v;
        }
        b.preVel = b.kinematic ? btVector3(0, 0, 0) : body.getLinearVelocity();
        if (b.movePos || b.moveRot) {
            // Targets are for the object's origin, so comLocal comes off and goes back on. With
            // the centre of mass 0.5 along x and no rotation, target (10,0,0) puts the body at
            // (10.5,0,0).
            btTransform obj = body.getWorldTransform() * b.comLocal.inverse();
            if (b.movePos) obj.setOrigin(b.targetPos);
            if (b.moveRot) obj.setRotation(b.targetRot);
            btTransform w = obj * b.comLocal;
            if (b.kinematic) {
                // Bullet derives the kinematic velocity from the old pose to this one over the step.
                if (dt > 0) b.preVel = (w.getOrigin() - body.getWorldTransform().getOrigin()) / dt;
                // The interpolation pose stays behind on purpose: it is the old pose the velocity
                // is measured from.
                body.setWorldTransform(w);
            } else {
                body.setWorldTransform(w);
                body.setInterpolationWorldTransform(w);
                body.activate(true);
            }
            body.updateInertiaTensor();
            b.moved = true;
            b.movePos = b.moveRot = false;
        }
    }
}

// Turns what the game asked for since the last step into velocity: accelerations scale with dt,
// direct changes go in whole.
void WorldImpl::ApplyForces(float dt) {
    for (auto& bp : bodies) {
        BodyRec& b = *bp;
        if (!b.inWorld || b.kinematic) continue;
        btRigidBody& body = *b.body;
        RigidBody& rb = *b.rb;
        if (b.driven) body.activate(true); // a body the game pushes never falls asleep
        if (body.isActive()) {
            btVector3 v = body.getLinearVelocity() + b.accLin * dt + b.dLin;
            btVector3 w = body.getAngularVelocity() + b.accAng * dt + b.dAng;
            // Dividing keeps the factor above zero however strong the drag. Drag 100 at dt 0.02
            // leaves a third of the speed, where 1 - drag * dt would reverse it.
            v *= 1.0f / (1.0f + std::max(rb.drag, 0.0f) * dt);
            w *= 1.0f / (1.0f + std::max(rb.angularDrag, 0.0f) * dt);
            float maxW = std::max(rb.maxAngularVelocity, 0.0f);
            // Passing this test means w is not zero, so the division holds even when maxW is 0.
            if (w.length2() > maxW * maxW) w *= maxW / w.length();
            body.setLinearVelocity(v);
            body.setAngularVelocity(w);
            b.preVel = b.hasImpact ? b.impactVel : v; // a traced hit reports the speed it came in with
        }
        // Cleared for sleeping bodies too, so nothing saved up acts when they wake.
        b.hasImpact = false;
        b.accLin = b.accAng = b.dLin = b.dAng = btVector3(0, 0, 0);
        b.driven = false;
    }
}

void WorldImpl::WriteBack() {
    for (auto& bp : bodies) {
        BodyRec& b = *bp;
        if (!b.inWorld) continue;
        btRigidBody& body = *b.body;
        bool write = b.kinematic ? b.moved : body.isActive() || b.moved;
        b.moved = false;
        if (!write) continue;
        if (!b.kinematic) {
            // Contacts and joints can spin the body up during the step, past the cap set in
            // ApplyForces.
            btVector3 w = body.getAngularVelocity();
            float maxW = std::max(b.rb->maxAngularVelocity, 0.0f);
            if (w.length2() > maxW * maxW) body.setAngularVelocity(w * (maxW / w.length()));
        }
        btTransform obj = body.getWorldTransform() * b.comLocal.inverse();
        Transform& t = b.rb->transform();
        t.SetPositionAndRotation(FromBt(obj.getOrigin()), FromBt(obj.getRotation()));
        // Read after the write, or SyncPoses would take the solver's own result for a teleport.
        b.version = t.version();
        for (ColliderRec* c : b.children) c->version = c->collider->transform().version();
        // Triggers are separate Bullet objects and don't follow the compound, so each is placed by
        // hand.
        for (ColliderRec* c : b.triggers) {
            c->object->setWorldTransform(ColliderWorld(*c));
            c->version = c->collider->transform().version();
        }
    }
}

} // namespace fr::phys
