// What game code changed since the last step, brought into the Bullet world: settings, component
// fields, colliders joining or leaving bodies, bodies entering and leaving the world.
#include <algorithm>

#include "platform/physics/PhysicsInternal.h"
#include "platform/physics/PhysicsSettings.h"
#include "platform/physics/SupportHull.h"

namespace fr::phys {

// Costs one comparison while the revision is unchanged, so steps and casts can both call it.
void WorldImpl::SyncSettings() {
    PhysicsSettings& s = PhysicsSettings::Get();
    if (s.revision() == settingsRevision) return;
    settingsRevision = s.revision();
    // The revision also moves for layer changes; comparing the values keeps those from waking
    // every body.
    if (!(s.gravity == gravity)) {
        gravity = s.gravity;
        world->setGravity(ToBt(gravity));
        for (auto& b : bodies) {
            // A body with useGravity off must keep zero gravity of its own whatever the world's
            // value is.
            b->body->setGravity(b->useGravity ? ToBt(gravity) : btVector3(0, 0, 0));
            if (!b->kinematic) b->body->activate(true);
        }
    }
    // Row by row comparison with the world's copy. On a difference the recorded layers become -1,
    // which no longer matches the game object's layer, so PollCollider takes each placed collider
    // out and has it placed again with a new mask.
    bool matrixChanged = false;
    for (int i = 0; i < PhysicsSettings::kLayerCount; ++i) {
        uint32_t m = s.CollisionMask(i);
        if (m != matrix[size_t(i)]) matrixChanged = true;
        matrix[size_t(i)] = m;
    }
    // Every filter is refreshed and every pair found again at the next step.
    if (matrixChanged)
        for (auto& c : colliders) c->layer = -1;
}

// Starts at the transform itself and climbs, so the nearest body above a collider owns it. Null
// means the collider is static.
BodyRec* WorldImpl::FindBody(const Transform& t) const {
    for (const Transform* x = &t; x; x = x->parent()) {
        auto it = bodyByTransform.find(x);
        if (it != bodyByTransform.end()) return it->second;
    }
    return nullptr;
}

// Compares the component's public fields with the copies in the record, since game code writes the
// fields directly. Mass and kinematic changes are only flagged here; SyncStructure finishes them.
void WorldImpl::PollBody(BodyRec& b) {
    RigidBody& rb = *b.rb;
    if (rb.mass != b.mass) {
        b.mass = rb.mass;
        b.massDirty = true;
        structureDirty = true;
    }
    if (rb.isKinematic != b.kinematic) {
        b.kinematic = rb.isKinematic;
        if (b.kinematic) {
            b.body->setLinearVelocity(btVector3(0, 0, 0));
            b.body->setAngularVelocity(btVector3(0, 0, 0));
        }
        // Cleared on a switch in either direction, so nothing gathered in one mode acts in the
        // other.
        b.accLin = b.accAng = b.dLin = b.dAng = btVector3(0, 0, 0);
        b.massDirty = true;
        structureDirty = true;
        if (b.inWorld) {
            RemoveBodyFromWorld(b); // back in with its new flags at the structure sync
        }
    }
    if (rb.useGravity != b.useGravity) {
        b.useGravity = rb.useGravity;
        b.body->setGravity(b.useGravity ? ToBt(gravity) : btVector3(0, 0, 0));
        // A sleeping body would otherwise hang where it is after gravity is turned on.
        if (!b.kinematic) b.body->activate(true);
    }
}

// Sorts a collider's changes by cost: a moved one gets a new pose, a new layer takes it out and
// back in with the same shape, and a new description, trigger flag or scale also drops the shape.
// Placing it again is left to SyncStructure.
void WorldImpl::PollCollider(ColliderRec& r) {
    Collider& c = *r.collider;
    const Transform& t = c.transform();
    // The cast is only to call root(); the result is kept for its address. A different root means
    // the collider may now belong to another body.
    const Transform* root = &const_cast<Transform&>(t).root();
    if (root != r.root) {
        r.root = root;
        r.bindDirty = true;
        structureDirty = true;
    }
    ShapeDesc d = c.Describe();
    bool rebuild = !d.SameShape(r.desc) || c.isTrigger != r.trigger;
    if (rebuild) {
        r.desc = d;
        r.trigger = c.isTrigger;
    }
    bool refilter = false;
    int layer = c.gameObject().layer;
    if (layer != r.layer) {
        r.layer = layer;
        refilter = true; // out of the world and back in, so every pair is found again
    }
    uint64_t v = t.version();
    // The transform's version spares unmoved colliders the pose and scale work below. A pending
    // rebuild skips it too, since Place reads everything afresh.
    if (!rebuild && r.placed && v != r.version) {
        if (r.object) {
            Vec3 s = t.lossyScale();
            // Scale is built into the shape, so only a pure move can be handled by setting the
            // transform.
            if (!(s == r.scale)) {
                rebuild = true;
            } else {
                r.object->setWorldTransform(ColliderWorld(r));
                if (!r.body) {
                    // CreateWorld turns off the refresh of all bounds at each step, so a moved
                    // static collider would still be found at its old place without this call.
                    world->updateSingleAabb(r.object.get());
                    if (!r.trigger) ++staticRevision; // a turning pickup leaves the gathered geometry alone
                }
            }
        } else if (r.body && r.child >= 0) {
            // A part of a compound is compared by its pose within the body. If that pose is the
            // same although the version moved, nothing needs doing; if it differs, the body's mass
            // data must be worked out again.
            btTransform pose;
            Vec3 s;
            ChainToBody(t, *r.body, c.center, pose, s);
            if (!(s == r.scale)) {
                rebuild = true;
            } else if (!SameTransform(pose, r.poseInBody)) {
                r.poseInBody = pose;
                r.body->massDirty = true;
                structureDirty = true;
            }
        }
    }
    r.version = v;
    if ((rebuild || refilter) && r.placed) {
        // Must come before the shape is dropped: the Bullet object or the compound holds a plain
        // pointer to it. After a layer change alone the shape is kept and used again.
        Unplace(r);
        if (rebuild) r.shape.reset();
        r.bindDirty = true;
        structureDirty = true;
    } else if (rebuild) {
        r.shape.reset();
        r.bindDirty = true;
        structureDirty = true;
    }
}

// Works in order of dependence: colliders into bodies, then mass and bodies into the world, then
// the joints between them.
void WorldImpl::SyncStructure() {
    if (!structureDirty) return;
    // Cleared before the work, so that a flag raised during it (Unplace raises it when it takes
    // out a compound's child) lasts until the next call.
    structureDirty = false;
    if (rebindAll) {
        rebindAll = false;
        for (auto& c : colliders) c->bindDirty = true;
    }
    for (auto& c : colliders) {
        if (!c->bindDirty) continue;
        c->bindDirty = false;
        BodyRec* b = FindBody(c->collider->transform());
        // Still placed under the same body, so nothing to do. A collider that PollCollider took
        // out has placed false and goes on to Place.
        if (c->placed && b == c->body) continue;
        // Unplace cleans up through c->body, so it has to run while that is still the old body.
        Unplace(*c);
        // A triangle mesh is a hull on a body: its shape depends on where it lives.
        if (b != c->body && c->desc.kind == ShapeDesc::Kind::TriangleMesh) c->shape.reset();
        c->body = b;
        Place(*c);
    }
    for (auto& b : bodies) {
        // Only after all colliders are placed, because placing or removing a child marks its
        // body's mass dirty.
        if (b->massDirty) RecomputeMass(*b);
        if (!b->inWorld) AddBodyToWorld(*b);
    }
    for (auto& j : joints) {
        JointRec& jr = *j;
        HingeJoint& h = *jr.joint;
        RigidBody* connected = h.connectedBody.get();
        // A joint is built again when it was marked, when its connected body changed, or when
        // either body's frameVersion differs from the one recorded for the joint.
        bool stale = jr.dirty || connected != jr.connected || (jr.a && jr.a->frameVersion != jr.aFrame) ||
                     (jr.b && jr.b->frameVersion != jr.bFrame);
        if (stale && !h.broken) BuildJoint(jr);
        // The constraint waits until its bodies are in the world; without a second body only the
        // first counts. Bullet's flag means "disable collisions", hence the negation.
        if (jr.c && !jr.inWorld && jr.a && jr.a->inWorld && (!jr.b || jr.b->inWorld)) {
            world->addConstraint(jr.c.get(), !h.enableCollision);
            jr.inWorld = true;
        }
    }
}

// A solid collider on a body becomes a child of that body's compound. Triggers and static
// colliders get a collision object of their own. The fields are read again here, so the next
// PollCollider compares with what was really placed.
void WorldImpl::Place(ColliderRec& r) {
    if (r.placed) return;
    r.placed = true;
    castLayersKnown = false;
    Collider& c = *r.collider;
    const Transform& t = c.transform();
    r.desc = c.Describe();
    r.trigger = c.isTrigger;
    r.layer = c.gameObject().layer;
    r.version = t.version();
    bool member = r.body && !r.trigger;
    if (member) {
        Vec3 s;
        ChainToBody(t, *r.body, c.center, r.poseInBody, s);
        // A shape left from an earlier placing is reused only if its scale still fits. Children
        // use the scale found along the chain to the body, the others the world scale.
        if (!(s == r.scale)) r.shape.reset();
        r.scale = s;
    } else {
        Vec3 s = t.lossyScale();
        if (!(s == r.scale)) r.shape.reset();
        r.scale = s;
    }
    // The collider stays marked as placed, so it is not tried again until a change takes it out.
    if (!r.shape && !BuildShape(r)) return; // nothing to collide with (an empty mesh)

    r.filter = FilterInfo{};
    r.filter.layers = Bit(r.layer);
    r.filter.collidesWith = PhysicsSettings::Get().CollisionMask(r.layer);
    r.filter.trigger = r.trigger;
    r.filter.collider = &r;
    if (member) {
        BodyRec& b = *r.body;
        // -1 stands for "no bounding sphere kept"; only hull types get one.
        r.hullRadius = -1;
        if (IsHullType(r.shape->getShapeType())) {
            btScalar radius;
            r.shape->getBoundingSphere(r.hullCenter, radius);
            r.hullRadius = radius;
        }
        // The count before adding is the new child's index. Child poses are relative to the centre
        // of mass: without rotation, a centre at height 1 and a collider at height 3 give a child
        // at height 2.
        r.child = b.compound->getNumChildShapes();
        b.compound->addChildShape(b.comLocal.inverse() * r.poseInBody, r.shape.get());
        b.children.push_back(&r);
        b.massDirty = true;
        return;
    }
    r.filter.hasBody = r.body != nullptr;
    r.filter.body = r.body;
    r.object = std::make_unique<btCollisionObject>();
    btCollisionObject& o = *r.object;
    o.setCollisionShape(r.shape.get());
    o.setWorldTransform(ColliderWorld(r));
    o.setInterpolationWorldTransform(o.getWorldTransform());
    // This flag makes Bullet call the contact-added callback, where the materials are combined.
    int flags = btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    if (r.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    flags |= r.body ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
    o.setCollisionFlags(flags);
    o.setFriction(c.material.dynamicFriction);
    o.setRestitution(c.material.bounciness);
    // Bullet keeps this address, so the record must not move while the object exists.
    o.setUserPointer(&r.filter);
    o.setUserIndex(kKindCollider);
    if (!r.body && !r.trigger) ++staticRevision;
    // Static geometry sleeps (its bounds are refreshed only when it moves); triggers on bodies move.
    o.forceActivationState(r.body ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
    world->addCollisionObject(&o);
    if (r.body) r.body->triggers.push_back(&r);
}

// Undoes Place and does nothing if called again. r.body is left set for the caller to replace.
void WorldImpl::Unplace(ColliderRec& r) {
    if (!r.placed) return;
    r.placed = false;
    castLayersKnown = false;
    if (r.object) {
        // As it was placed: its trigger flag may have changed since.
        if (!r.body && !(r.object->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE))
            ++staticRevision;
        world->removeCollisionObject(r.object.get());
        r.object.reset();
        if (r.body) {
            auto& v = r.body->triggers;
            v.erase(std::remove(v.begin(), v.end(), &r), v.end());
        }
    } else if (r.body && r.child >= 0) {
        BodyRec& b = *r.body;
        int i = r.child;
        // Bullet moves the last child into the freed slot; the list follows it.
        b.compound->removeChildShapeByIndex(i);
        // With four children and i = 1, child 3 moves to slot 1, its record learns the new index
        // and the list shrinks to three.
        b.children[size_t(i)] = b.children.back();
        b.children[size_t(i)]->child = i;
        b.children.pop_back();
        b.massDirty = true;
        structureDirty = true;
    }
    // Has to come last: if r was itself the last child, the swap above has just written i back
    // into it.
    r.child = -1;
}

void WorldImpl::AddBodyToWorld(BodyRec& b) {
    if (b.inWorld) return;
    btRigidBody& body = *b.body;
    int flags = body.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
    if (b.kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    // Set before the body is added, because Bullet sorts static, kinematic and dynamic bodies by
    // these flags on adding.
    body.setCollisionFlags(flags);
    b.filter.dynamic = !b.kinematic;
    castLayersKnown = false;
    world->addRigidBody(&body);
    if (b.kinematic) {
        body.forceActivationState(DISABLE_DEACTIVATION);
    } else {
        body.forceActivationState(ACTIVE_TAG);
        body.activate(true);
    }
    b.inWorld = true;
}

// Takes the body's constraints out first, so the world never solves a joint to a body it no longer
// has. The constraints themselves are kept, and SyncStructure can add them again.
void WorldImpl::RemoveBodyFromWorld(BodyRec& b) {
    if (!b.inWorld) return;
    for (auto& j : joints)
        if ((j->a == &b || j->b == &b) && j->inWorld) {
            world->removeConstraint(j->c.get());
            j->inWorld = false;
        }
    world->removeRigidBody(b.body.get());
    b.inWorld = false;
    castLayersKnown = false;
    structureDirty = true;
}

// Takes the body out and in at once and puts its joints back without waiting for SyncStructure,
// under the same condition as there.
void WorldImpl::ReaddBody(BodyRec& b) {
    RemoveBodyFromWorld(b);
    AddBodyToWorld(b);
    for (auto& j : joints)
        if (j->c && !j->inWorld && j->a && j->a->inWorld && (!j->b || j->b->inWorld)) {
            world->addConstraint(j->c.get(), !j->joint->enableCollision);
            j->inWorld = true;
        }
}

} // namespace fr::phys
