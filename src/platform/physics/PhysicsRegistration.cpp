// Bodies, colliders and joints coming into the world as their components enable, and leaving it.
#include <algorithm>

#include "platform/physics/PhysicsInternal.h"

namespace fr::phys {

namespace {

constexpr float kSleepLinear = 0.05f;  // m/s; Bullet's default 0.8 lets slow bodies doze off
constexpr float kSleepAngular = 0.05f; // rad/s

} // namespace

// Only records the collider; structureDirty leaves the placing for later. The list owns records
// through unique_ptr, so the returned pointer survives its growth.
ColliderRec* WorldImpl::AddCollider(Collider& c) {
    auto r = std::make_unique<ColliderRec>();
    r->world = this;
    r->collider = &c;
    r->handle = Handle<Collider>(&c);
    // Colliders, bodies and joints share this counter, so serials follow creation order across all
    // three.
    r->serial = nextSerial++;
    r->desc = c.Describe();
    r->trigger = c.isTrigger;
    r->layer = c.gameObject().layer;
    r->root = &c.transform().root();
    ColliderRec* raw = r.get();
    colliders.push_back(std::move(r));
    structureDirty = true;
    return raw;
}

// Exit events are gathered while the record still exists and delivered last, when the lists are
// consistent again, as handlers may add or remove colliders. r is gone after the erase.
void WorldImpl::RemoveCollider(ColliderRec* r, bool deliver) {
    std::vector<Event> events = BorrowPurgeList();
    PurgeCollider(*r, events);
    Unplace(*r);
    r->collider->rec_ = nullptr;
    auto it = std::find_if(colliders.begin(), colliders.end(), [r](auto& p) { return p.get() == r; });
    if (it != colliders.end()) colliders.erase(it);
    if (deliver && !shuttingDown) Deliver(events);
    ReturnPurgeList(events);
}

std::vector<Event> WorldImpl::BorrowPurgeList() {
    // Borrowed, not shared: a handler hearing the exits may remove another collider meanwhile.
    std::vector<Event> list;
    list.swap(purgeScratch);
    list.clear();
    return list;
}

// Keeps the larger buffer. If a nested removal has returned one of capacity 8 and the outer list
// holds 32, the 32 stays for next time.
void WorldImpl::ReturnPurgeList(std::vector<Event>& list) {
    list.clear();
    if (list.capacity() > purgeScratch.capacity()) purgeScratch.swap(list);
}

BodyRec* WorldImpl::AddBody(RigidBody& rb) {
    auto b = std::make_unique<BodyRec>();
    b->world = this;
    b->rb = &rb;
    b->serial = nextSerial++;
    b->compound = std::make_unique<btCompoundShape>(true, 0);
    // Unit inertia is a placeholder until RecomputeMass. The mass floor matters because Bullet
    // treats zero mass as static.
    btRigidBody::btRigidBodyConstructionInfo ci(std::max(rb.mass, kMinMass), nullptr, b->compound.get(),
                                                btVector3(1, 1, 1));
    // Drag is applied in ApplyForces, so Bullet's own damping would slow the body twice.
    ci.m_linearDamping = 0;
    ci.m_angularDamping = 0;
    ci.m_linearSleepingThreshold = kSleepLinear;
    ci.m_angularSleepingThreshold = kSleepAngular;
    b->body = std::make_unique<btRigidBody>(ci);
    b->body->setFlags(BT_DISABLE_WORLD_GRAVITY); // no gyroscopic term: torques change w exactly as asked
    b->body->setCollisionFlags(b->body->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    // Points into the heap-allocated record, so it holds while the record lives. ColliderAt reads
    // it back to get from a hit to a collider.
    b->body->setUserPointer(&b->filter);
    b->body->setUserIndex(kKindBody);
    b->filter.hasBody = true;
    b->filter.body = b.get();
    const Transform& t = rb.transform();
    btTransform w = ObjectWorld(t) * b->comLocal;
    b->body->setWorldTransform(w);
    b->body->setInterpolationWorldTransform(w);
    // RemoveBody saves these on the component, so a body that leaves and returns keeps its motion.
    b->body->setLinearVelocity(ToBt(rb.velocity_));
    b->body->setAngularVelocity(ToBt(rb.angularVelocity_));
    b->version = t.version();
    bodyByTransform[&t] = b.get();
    BodyRec* raw = b.get();
    bodies.push_back(std::move(b));
    rebindAll = true;
    structureDirty = true;
    return raw;
}

// Everything needing the Bullet body comes first: its velocities are saved and its joints dropped
// before the record is erased. Handlers run last, and b must not be used after the erase.
void WorldImpl::RemoveBody(BodyRec* b, bool deliver) {
    std::vector<Event> events = BorrowPurgeList();
    PurgeBody(*b, events);
    RigidBody& rb = *b->rb;
    rb.velocity_ = FromBt(b->body->getLinearVelocity());
    rb.angularVelocity_ = FromBt(b->body->getAngularVelocity());
    for (auto& j : joints)
        if (j->a == b || j->b == b) DropJoint(*j);
    // Its colliders become static geometry or join another body at the next sync.
    std::vector<ColliderRec*> members = b->children;
    // The loop runs over a copy, so Unplace is free to change the body's own lists.
    members.insert(members.end(), b->triggers.begin(), b->triggers.end());
    for (ColliderRec* c : members) {
        Unplace(*c);
        c->body = nullptr;
        c->bindDirty = true;
    }
    RemoveBodyFromWorld(*b);
    // Kept for reuse only while it fits the capacity already reserved, so this never allocates.
    if (b->sweep && spareSweeps.size() < spareSweeps.capacity()) spareSweeps.push_back(std::move(b->sweep));
    bodyByTransform.erase(&rb.transform());
    rb.rec_ = nullptr;
    auto it = std::find_if(bodies.begin(), bodies.end(), [b](auto& p) { return p.get() == b; });
    if (it != bodies.end()) bodies.erase(it);
    rebindAll = true;
    structureDirty = true;
    if (deliver && !shuttingDown) Deliver(events);
    ReturnPurgeList(events);
}

// Makes no constraint yet; BuildJoint does that once the bodies it needs are in the world.
JointRec* WorldImpl::AddJoint(HingeJoint& h) {
    auto j = std::make_unique<JointRec>();
    j->world = this;
    j->joint = &h;
    j->serial = nextSerial++;
    JointRec* raw = j.get();
    joints.push_back(std::move(j));
    structureDirty = true;
    return raw;
}

// The constraint must leave the Bullet world first, as erasing the record frees it.
void WorldImpl::RemoveJoint(JointRec* j) {
    DropJoint(*j);
    j->joint->rec_ = nullptr;
    auto it = std::find_if(joints.begin(), joints.end(), [j](auto& p) { return p.get() == j; });
    if (it != joints.end()) joints.erase(it);
}

} // namespace fr::phys
