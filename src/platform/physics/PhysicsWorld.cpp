#include "platform/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Log.h"
#include "platform/physics/CompoundMeshAlgorithm.h"
#include "platform/physics/ConvexTriangleCreate.h"
#include "platform/physics/PhysicsInternal.h"
#include "platform/physics/PhysicsSettings.h"

namespace fr {

using namespace phys;

namespace phys {

namespace {

constexpr float kSleepLinear = 0.05f;  // m/s; Bullet's default 0.8 lets slow bodies doze off
constexpr float kSleepAngular = 0.05f; // rad/s

// Friction and bounciness of each contact from the two colliders' materials (the mean of each),
// and the internal-edge fix for triangle meshes (the mesh is always the second object here).
bool OnContactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                    const btCollisionObjectWrapper* w1, int partId1, int index1) {
    ColliderRec* a = RecOfWrapper(w0);
    ColliderRec* b = RecOfWrapper(w1);
    if (a && b) {
        const PhysicsMaterial& ma = a->collider->material;
        const PhysicsMaterial& mb = b->collider->material;
        cp.m_combinedFriction = std::max(0.0f, (ma.dynamicFriction + mb.dynamicFriction) * 0.5f);
        cp.m_combinedRestitution = Clamp01((ma.bounciness + mb.bounciness) * 0.5f);
    }
    if (w1->getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE)
        btAdjustInternalEdgeContacts(cp, w1, w0, partId1, index1);
    return true;
}

// Layer matrix between two colliders of compounds (the pair filter only sees whole bodies).
bool ChildPairAllowed(const btCollisionShape* s0, const btCollisionShape* s1) {
    auto* a = static_cast<const ColliderRec*>(s0->getUserPointer());
    auto* b = static_cast<const ColliderRec*>(s1->getUserPointer());
    if (!a || !b) return true;
    return (PhysicsSettings::Get().CollisionMask(a->layer) >> b->layer) & 1u;
}

void InstallCallbacks() {
    static bool done = false;
    if (done) return;
    done = true;
    gContactAddedCallback = &OnContactAdded;
    gCompoundChildShapePairCallback = &ChildPairAllowed;
    gCompoundCompoundChildShapePairCallback = &ChildPairAllowed;
}

btTransform Pose(Vec3 p, const Quat& q) { return btTransform(ToBt(q.normalized()), ToBt(p)); }

bool SameTransform(const btTransform& a, const btTransform& b) {
    return a.getOrigin() == b.getOrigin() && a.getBasis()[0] == b.getBasis()[0] &&
           a.getBasis()[1] == b.getBasis()[1] && a.getBasis()[2] == b.getBasis()[2];
}

uint32_t Bit(int layer) { return (layer >= 0 && layer < 32) ? (1u << layer) : 0u; }

} // namespace

ColliderRec* RecOfWrapper(const btCollisionObjectWrapper* w) {
    if (auto* r = static_cast<ColliderRec*>(w->getCollisionShape()->getUserPointer())) return r;
    // A triangle of a mesh: the mesh shape of the object carries the record.
    if (const btCollisionShape* s = w->getCollisionObject()->getCollisionShape())
        return static_cast<ColliderRec*>(s->getUserPointer());
    return nullptr;
}

bool PairAllowed(const FilterInfo& a, const FilterInfo& b) {
    if (a.body && a.body == b.body) return false;
    if (a.trigger || b.trigger) {
        // Triggers only see bodies: a trigger against static geometry would pair with the whole track.
        if (!a.hasBody && !b.hasBody) return false;
    } else if (!a.dynamic && !b.dynamic) {
        return false;
    }
    return (a.layers & b.collidesWith) != 0;
}

bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
    auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
    auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
    auto* a = static_cast<const FilterInfo*>(o0->getUserPointer());
    auto* b = static_cast<const FilterInfo*>(o1->getUserPointer());
    if (!a || !b) return true; // not ours (bare Bullet objects in benchmarks)
    return PairAllowed(*a, *b);
}

// ---- world lifetime ----------------------------------------------------------------------------

void WorldImpl::CreateWorld() {
    InstallCallbacks();
    config = std::make_unique<btDefaultCollisionConfiguration>();
    // Several points per convex pair and step: with one, a box sliding over a large triangle loses
    // its support points faster than they build up, and sinks.
    config->setConvexConvexMultipointIterations(3, 3);
    dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
    static CompoundMeshAlgorithm::Create<false> compoundMesh;
    static CompoundMeshAlgorithm::Create<true> meshCompound;
    dispatcher->registerCollisionCreateFunc(COMPOUND_SHAPE_PROXYTYPE, TRIANGLE_MESH_SHAPE_PROXYTYPE,
                                            &compoundMesh);
    dispatcher->registerCollisionCreateFunc(TRIANGLE_MESH_SHAPE_PROXYTYPE, COMPOUND_SHAPE_PROXYTYPE,
                                            &meshCompound);
    // The shapes a chassis is made of, against a mesh's triangles.
    for (int shape : {BOX_SHAPE_PROXYTYPE, CONVEX_HULL_SHAPE_PROXYTYPE}) {
        quickTriangles.push_back(std::make_unique<ConvexTriangleCreate>(
            config->getCollisionAlgorithmCreateFunc(shape, TRIANGLE_SHAPE_PROXYTYPE)));
        dispatcher->registerCollisionCreateFunc(shape, TRIANGLE_SHAPE_PROXYTYPE, quickTriangles.back().get());
    }
    broadphase = std::make_unique<btDbvtBroadphase>();
    solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(),
                                                      config.get());
    world->getPairCache()->setOverlapFilterCallback(&filter);
    world->setForceUpdateAllAabbs(false); // static geometry is refreshed only when it moves
    world->getDispatchInfo().m_useContinuous = true;
    gravity = PhysicsSettings::Get().gravity;
    world->setGravity(ToBt(gravity));
    settingsRevision = PhysicsSettings::Get().revision();
    for (int i = 0; i < PhysicsSettings::kLayerCount; ++i)
        matrix[size_t(i)] = PhysicsSettings::Get().CollisionMask(i);
    // The step's lists at the size of a busy scene, so a running step does not grow them.
    points.reserve(512);
    sidedScratch.reserve(1024);
    trigScratch.reserve(128);
    nowScratch.reserve(256);
    collisions.reserve(256);
    triggers.reserve(128);
    stepEvents.reserve(512);
    deliverScratch.reserve(32);
    purgeScratch.reserve(32);
    while (spareContacts.size() < kSpareContactLists) {
        spareContacts.emplace_back();
        spareContacts.back().reserve(kContactsPerList);
    }
}

void WorldImpl::DestroyWorld() {
    world.reset();
    solver.reset();
    broadphase.reset();
    dispatcher.reset();
    quickTriangles.clear();
    config.reset();
}

void WorldImpl::Rebuild() {
    for (auto& j : joints) DropJoint(*j);
    for (auto& c : colliders) Unplace(*c);
    for (auto& b : bodies) RemoveBodyFromWorld(*b);
    collisions.clear();
    triggers.clear();
    points.clear();
    DestroyWorld();
    CreateWorld();
    for (auto& b : bodies) b->massDirty = true;
    rebindAll = true;
    structureDirty = true;
    ++staticRevision;
}

// ---- registration ------------------------------------------------------------------------------

ColliderRec* WorldImpl::AddCollider(Collider& c) {
    auto r = std::make_unique<ColliderRec>();
    r->world = this;
    r->collider = &c;
    r->handle = Handle<Collider>(&c);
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

void WorldImpl::ReturnPurgeList(std::vector<Event>& list) {
    list.clear();
    if (list.capacity() > purgeScratch.capacity()) purgeScratch.swap(list);
}

BodyRec* WorldImpl::AddBody(RigidBody& rb) {
    auto b = std::make_unique<BodyRec>();
    b->world = this;
    b->rb = &rb;
    b->handle = Handle<RigidBody>(&rb);
    b->serial = nextSerial++;
    b->compound = std::make_unique<btCompoundShape>(true, 0);
    btRigidBody::btRigidBodyConstructionInfo ci(std::max(rb.mass, 1e-7f), nullptr, b->compound.get(),
                                                btVector3(1, 1, 1));
    ci.m_linearDamping = 0;
    ci.m_angularDamping = 0;
    ci.m_linearSleepingThreshold = kSleepLinear;
    ci.m_angularSleepingThreshold = kSleepAngular;
    b->body = std::make_unique<btRigidBody>(ci);
    b->body->setFlags(BT_DISABLE_WORLD_GRAVITY); // no gyroscopic term: torques change w exactly as asked
    b->body->setCollisionFlags(b->body->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    b->body->setUserPointer(&b->filter);
    b->body->setUserIndex(kKindBody);
    b->filter.hasBody = true;
    b->filter.body = b.get();
    const Transform& t = rb.transform();
    btTransform w = ObjectWorld(t) * b->comLocal;
    b->body->setWorldTransform(w);
    b->body->setInterpolationWorldTransform(w);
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
    members.insert(members.end(), b->triggers.begin(), b->triggers.end());
    for (ColliderRec* c : members) {
        Unplace(*c);
        c->body = nullptr;
        c->bindDirty = true;
    }
    RemoveBodyFromWorld(*b);
    bodyByTransform.erase(&rb.transform());
    rb.rec_ = nullptr;
    auto it = std::find_if(bodies.begin(), bodies.end(), [b](auto& p) { return p.get() == b; });
    if (it != bodies.end()) bodies.erase(it);
    rebindAll = true;
    structureDirty = true;
    if (deliver && !shuttingDown) Deliver(events);
    ReturnPurgeList(events);
}

JointRec* WorldImpl::AddJoint(HingeJoint& h) {
    auto j = std::make_unique<JointRec>();
    j->world = this;
    j->joint = &h;
    j->handle = Handle<HingeJoint>(&h);
    j->serial = nextSerial++;
    JointRec* raw = j.get();
    joints.push_back(std::move(j));
    structureDirty = true;
    return raw;
}

void WorldImpl::RemoveJoint(JointRec* j) {
    DropJoint(*j);
    j->joint->rec_ = nullptr;
    auto it = std::find_if(joints.begin(), joints.end(), [j](auto& p) { return p.get() == j; });
    if (it != joints.end()) joints.erase(it);
}

// ---- structure ---------------------------------------------------------------------------------

void WorldImpl::SyncSettings() {
    PhysicsSettings& s = PhysicsSettings::Get();
    if (s.revision() == settingsRevision) return;
    settingsRevision = s.revision();
    if (!(s.gravity == gravity)) {
        gravity = s.gravity;
        world->setGravity(ToBt(gravity));
        for (auto& b : bodies) {
            b->body->setGravity(b->useGravity ? ToBt(gravity) : btVector3(0, 0, 0));
            if (!b->kinematic) b->body->activate(true);
        }
    }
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

BodyRec* WorldImpl::FindBody(const Transform& t) const {
    for (const Transform* x = &t; x; x = x->parent()) {
        auto it = bodyByTransform.find(x);
        if (it != bodyByTransform.end()) return it->second;
    }
    return nullptr;
}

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
        if (!b.kinematic) b.body->activate(true);
    }
}

void WorldImpl::PollCollider(ColliderRec& r) {
    Collider& c = *r.collider;
    const Transform& t = c.transform();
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
    if (!rebuild && r.placed && v != r.version) {
        if (r.object) {
            Vec3 s = t.lossyScale();
            if (!(s == r.scale)) {
                rebuild = true;
            } else {
                r.object->setWorldTransform(ColliderWorld(r));
                if (!r.body) {
                    world->updateSingleAabb(r.object.get());
                    if (!r.trigger) ++staticRevision; // a turning pickup leaves the gathered geometry alone
                }
            }
        } else if (r.body && r.child >= 0) {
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

void WorldImpl::SyncStructure() {
    if (!structureDirty) return;
    structureDirty = false;
    if (rebindAll) {
        rebindAll = false;
        for (auto& c : colliders) c->bindDirty = true;
    }
    for (auto& c : colliders) {
        if (!c->bindDirty) continue;
        c->bindDirty = false;
        BodyRec* b = FindBody(c->collider->transform());
        if (c->placed && b == c->body) continue;
        Unplace(*c);
        // A triangle mesh is a hull on a body: its shape depends on where it lives.
        if (b != c->body && c->desc.kind == ShapeDesc::Kind::TriangleMesh) c->shape.reset();
        c->body = b;
        Place(*c);
    }
    for (auto& b : bodies) {
        if (b->massDirty) RecomputeMass(*b);
        if (!b->inWorld) AddBodyToWorld(*b);
    }
    for (auto& j : joints) {
        JointRec& jr = *j;
        HingeJoint& h = *jr.joint;
        RigidBody* connected = h.connectedBody.get();
        bool stale = jr.dirty || connected != jr.connected || (jr.a && jr.a->frameVersion != jr.aFrame) ||
                     (jr.b && jr.b->frameVersion != jr.bFrame);
        if (stale && !h.broken) BuildJoint(jr);
        if (jr.c && !jr.inWorld && jr.a && jr.a->inWorld && (!jr.b || jr.b->inWorld)) {
            world->addConstraint(jr.c.get(), !h.enableCollision);
            jr.inWorld = true;
        }
    }
}

void WorldImpl::Place(ColliderRec& r) {
    if (r.placed) return;
    r.placed = true;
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
        if (!(s == r.scale)) r.shape.reset();
        r.scale = s;
    } else {
        Vec3 s = t.lossyScale();
        if (!(s == r.scale)) r.shape.reset();
        r.scale = s;
    }
    if (!r.shape && !BuildShape(r)) return; // nothing to collide with (an empty mesh)

    r.filter = FilterInfo{};
    r.filter.layers = Bit(r.layer);
    r.filter.collidesWith = PhysicsSettings::Get().CollisionMask(r.layer);
    r.filter.trigger = r.trigger;
    r.filter.collider = &r;
    if (member) {
        BodyRec& b = *r.body;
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
    int flags = btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    if (r.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    flags |= r.body ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
    o.setCollisionFlags(flags);
    o.setFriction(c.material.dynamicFriction);
    o.setRestitution(c.material.bounciness);
    o.setUserPointer(&r.filter);
    o.setUserIndex(kKindCollider);
    if (!r.body && !r.trigger) ++staticRevision;
    // Static geometry sleeps (its bounds are refreshed only when it moves); triggers on bodies move.
    o.forceActivationState(r.body ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
    world->addCollisionObject(&o);
    if (r.body) r.body->triggers.push_back(&r);
}

void WorldImpl::Unplace(ColliderRec& r) {
    if (!r.placed) return;
    r.placed = false;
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
        b.children[size_t(i)] = b.children.back();
        b.children[size_t(i)]->child = i;
        b.children.pop_back();
        b.massDirty = true;
        structureDirty = true;
    }
    r.child = -1;
}

void WorldImpl::UpdateBodyFilter(BodyRec& b) {
    FilterInfo f;
    f.hasBody = true;
    f.body = &b;
    f.dynamic = !b.kinematic;
    for (ColliderRec* c : b.children) {
        f.layers |= Bit(c->layer);
        f.collidesWith |= PhysicsSettings::Get().CollisionMask(c->layer);
    }
    bool changed = f.layers != b.filter.layers || f.collidesWith != b.filter.collidesWith ||
                   f.dynamic != b.filter.dynamic;
    b.filter = f;
    for (ColliderRec* t : b.triggers) t->filter.dynamic = f.dynamic;
    if (changed && b.inWorld) ReaddBody(b);
}

void WorldImpl::RecomputeMass(BodyRec& b) {
    b.massDirty = false;
    RigidBody& rb = *b.rb;
    b.mass = rb.mass;
    b.kinematic = rb.isKinematic;
    b.useGravity = rb.useGravity;
    float m = std::max(rb.mass, 1e-7f);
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
        tensor.diagonalize(rot, btScalar(1e-9), 32);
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

    Vec3 in = Max(rb.inertia_, Vec3(1e-7f, 1e-7f, 1e-7f));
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
        b.ccdRadius = std::max(0.01f, thinnest);
    }

    UpdateBodyFilter(b);
    if (b.inWorld) world->updateSingleAabb(b.body.get());
}

void WorldImpl::AddBodyToWorld(BodyRec& b) {
    if (b.inWorld) return;
    btRigidBody& body = *b.body;
    int flags = body.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
    if (b.kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    body.setCollisionFlags(flags);
    b.filter.dynamic = !b.kinematic;
    world->addRigidBody(&body);
    if (b.kinematic) {
        body.forceActivationState(DISABLE_DEACTIVATION);
    } else {
        body.forceActivationState(ACTIVE_TAG);
        body.activate(true);
    }
    b.inWorld = true;
}

void WorldImpl::RemoveBodyFromWorld(BodyRec& b) {
    if (!b.inWorld) return;
    for (auto& j : joints)
        if ((j->a == &b || j->b == &b) && j->inWorld) {
            world->removeConstraint(j->c.get());
            j->inWorld = false;
        }
    world->removeRigidBody(b.body.get());
    b.inWorld = false;
    structureDirty = true;
}

void WorldImpl::ReaddBody(BodyRec& b) {
    RemoveBodyFromWorld(b);
    AddBodyToWorld(b);
    for (auto& j : joints)
        if (j->c && !j->inWorld && j->a && j->a->inWorld && (!j->b || j->b->inWorld)) {
            world->addConstraint(j->c.get(), !j->joint->enableCollision);
            j->inWorld = true;
        }
}

// ---- joints ------------------------------------------------------------------------------------

void WorldImpl::DropJoint(JointRec& j) {
    if (j.c && j.inWorld) world->removeConstraint(j.c.get());
    j.c.reset();
    j.inWorld = false;
    j.a = j.b = nullptr;
    j.dirty = true;
}

void WorldImpl::BuildJoint(JointRec& j) {
    DropJoint(j);
    HingeJoint& h = *j.joint;
    RigidBody* own = h.GetComponent<RigidBody>();
    BodyRec* a = own ? own->rec_ : nullptr;
    RigidBody* other = h.connectedBody.get();
    BodyRec* b = other ? other->rec_ : nullptr;
    j.connected = other;
    if (!a || !a->inWorld || (other && (!b || !b->inWorld)) || a == b) return;

    Vec3 axis = h.axis.normalized();
    if (axis == Vec3()) axis = Vec3::right();
    btVector3 pivotA = a->comLocal.inverse() * ToBt(Scale(own->transform().lossyScale(), h.anchor));
    btVector3 axisA = a->comLocal.getBasis().transpose() * ToBt(axis);
    btVector3 a1, a2;
    btPlaneSpace1(axisA, a1, a2);
    btTransform frameA(
        btMatrix3x3(a1.x(), a2.x(), axisA.x(), a1.y(), a2.y(), axisA.y(), a1.z(), a2.z(), axisA.z()), pivotA);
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
    j.aFrame = a->frameVersion;
    j.bFrame = b ? b->frameVersion : 0;
    j.dirty = false;
    j.inWorld = false;
}

void WorldImpl::DropJointsOf(BodyRec& b) {
    for (auto& j : joints)
        if (j->a == &b || j->b == &b) DropJoint(*j);
}

// ---- poses -------------------------------------------------------------------------------------

btTransform WorldImpl::ObjectWorld(const Transform& t) const { return Pose(t.position(), t.rotation()); }

void WorldImpl::ChainToBody(const Transform& t, const BodyRec& b, Vec3 center, btTransform& pose,
                            Vec3& scale) const {
    // Composed from local values, so the same child pose gives the same bits however the body moves.
    const Transform* bodyT = &b.rb->transform();
    Vec3 p;
    Quat r;
    Vec3 s = Vec3::one();
    for (const Transform* x = &t; x && x != bodyT; x = x->parent()) {
        p = x->localPosition() + x->localRotation() * Scale(x->localScale(), p);
        r = x->localRotation() * r;
        s = Scale(x->localScale(), s);
    }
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

ColliderRec* WorldImpl::ColliderAt(const btCollisionObject* co, int index) const {
    auto* f = static_cast<const FilterInfo*>(co->getUserPointer());
    if (!f) return nullptr;
    if (f->collider) return f->collider;
    if (!f->body || f->body->children.empty()) return nullptr;
    const auto& ch = f->body->children;
    return (index >= 0 && size_t(index) < ch.size()) ? ch[size_t(index)] : ch[0];
}

// ---- the step ----------------------------------------------------------------------------------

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
            body.setInterpolationWorldTransform(w);
            body.updateInertiaTensor();
            world->updateSingleAabb(&body);
            if (!b.kinematic) body.activate(true);
            b.version = v;
        }
        b.preVel = b.kinematic ? btVector3(0, 0, 0) : body.getLinearVelocity();
        if (b.movePos || b.moveRot) {
            btTransform obj = body.getWorldTransform() * b.comLocal.inverse();
            if (b.movePos) obj.setOrigin(b.targetPos);
            if (b.moveRot) obj.setRotation(b.targetRot);
            btTransform w = obj * b.comLocal;
            if (b.kinematic) {
                // Bullet derives the kinematic velocity from the old pose to this one over the step.
                if (dt > 0) b.preVel = (w.getOrigin() - body.getWorldTransform().getOrigin()) / dt;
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
            v *= 1.0f / (1.0f + std::max(rb.drag, 0.0f) * dt);
            w *= 1.0f / (1.0f + std::max(rb.angularDrag, 0.0f) * dt);
            float maxW = std::max(rb.maxAngularVelocity, 0.0f);
            if (w.length2() > maxW * maxW) w *= maxW / w.length();
            body.setLinearVelocity(v);
            body.setAngularVelocity(w);
            b.preVel = b.hasImpact ? b.impactVel : v; // a traced hit reports the speed it came in with
        }
        b.hasImpact = false;
        b.accLin = b.accAng = b.dLin = b.dAng = btVector3(0, 0, 0);
        b.driven = false;
    }
    for (auto& jp : joints) {
        JointRec& j = *jp;
        if (!j.c || !j.inWorld) continue;
        HingeJoint& h = *j.joint;
        float lo = h.limits.min * kDeg2Rad, hi = h.limits.max * kDeg2Rad;
        if (h.useLimits != j.useLimits || (h.useLimits && (lo != j.lo || hi != j.hi))) {
            j.useLimits = h.useLimits;
            j.lo = lo;
            j.hi = hi;
            if (h.useLimits)
                j.c->setLimit(std::min(lo, hi), std::max(lo, hi), 0.9f, 0.3f,
                              1.0f - 0.5f * Clamp01(h.limits.bounciness));
            else
                j.c->setLimit(1, -1); // lower above upper: free
        }
        j.feedback = btJointFeedback();
        if (h.useSpring) {
            btRigidBody& A = *j.a->body;
            btVector3 axis = A.getWorldTransform().getBasis() * j.c->getAFrame().getBasis().getColumn(2);
            btVector3 wb = j.b ? j.b->body->getAngularVelocity() : btVector3(0, 0, 0);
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

namespace {

// Nearest surface along a fast body's path, seen as that body's pair filter sees it.
class SweepCallback : public btCollisionWorld::RayResultCallback {
  public:
    SweepCallback(const WorldImpl& w, const BodyRec& b) : world_(w), body_(b) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* co = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        auto* f = static_cast<const FilterInfo*>(co->getUserPointer());
        // Only what stands still stops a body here: another body in the way moves too, and the
        // solver shares the blow between them (a car nudging a loose bumper or the car ahead must
        // not stop dead as against a wall).
        return f && !f->trigger && co->hasContactResponse() && co->isStaticOrKinematicObject() &&
               PairAllowed(body_.filter, *f);
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        int index = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        ColliderRec* c = world_.ColliderAt(r.m_collisionObject, index);
        if (!c || !((body_.filter.collidesWith >> c->layer) & 1u)) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        normal = normalInWorldSpace
                     ? r.m_hitNormalLocal
                     : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        return r.m_hitFraction;
    }
    btVector3 normal{0, 1, 0};

  private:
    const WorldImpl& world_;
    const BodyRec& body_;
};

} // namespace

void WorldImpl::NoteFastBodies(float dt) {
    fast.clear();
    for (auto& bp : bodies) {
        BodyRec& b = *bp;
        if (!b.inWorld || b.kinematic || !(b.ccdRadius > 0) || !b.body->isActive()) continue;
        float motion = b.body->getLinearVelocity().length() * dt;
        if (motion > b.ccdRadius) fast.push_back({&b, b.body->getWorldTransform().getOrigin()});
    }
}

void WorldImpl::ClampFastMotion() {
    // Bullet's own continuous collision skips compound shapes. A body that moved more than the
    // smallest half size of its colliders is traced instead: rays from where it was, along its motion,
    // as far as its bounding box reaches. If the box would have crossed a surface hit, the body is
    // pushed back out along the surface's normal and loses the speed it had into it; the contact of
    // the next step reports the speed it hit with.
    for (const FastBody& f : fast) {
        BodyRec& b = *f.body;
        btRigidBody& body = *b.body;
        btTransform w = body.getWorldTransform();
        btVector3 motion = w.getOrigin() - f.from;
        float len = motion.length();
        if (!(len > b.ccdRadius)) continue;
        btVector3 dir = motion / len;
        const btMatrix3x3& basis = w.getBasis();
        // How far the shape reaches along u from its centre of mass: the farthest point of its convex
        // children (their margins included, as the contacts see them). The bounding box reaches
        // further than a rounded or offset shape, and a body stopped at its box never touched the
        // wall: the crash went unreported.
        auto support = [&](const btVector3& u) {
            btVector3 local = basis.transpose() * u;
            float best = -BT_LARGE_FLOAT;
            bool any = false;
            for (int k = 0; k < b.compound->getNumChildShapes(); ++k) {
                const btCollisionShape* cs = b.compound->getChildShape(k);
                if (!cs->isConvex()) continue;
                const btTransform& ct = b.compound->getChildTransform(k);
                const btVector3 d = ct.getBasis().transpose() * local;
                const btVector3 p = ct * static_cast<const btConvexShape*>(cs)->localGetSupportingVertex(
                                             d.fuzzyZero() ? btVector3(1, 0, 0) : d);
                best = std::max(best, float(p.dot(local)));
                any = true;
            }
            if (any) return best;
            return local.dot(b.boxCenter) + std::fabs(local.x()) * b.boxHalf.x() +
                   std::fabs(local.y()) * b.boxHalf.y() + std::fabs(local.z()) * b.boxHalf.z();
        };
        // Traced from the centre of mass and from each collider's centre: a vehicle's centre of mass
        // may sit below its lowest collider, and a corner can lead into a thin wall the middle misses.
        const float ahead = support(dir);
        for (int i = -1; i < b.compound->getNumChildShapes(); ++i) {
            const btVector3 origin =
                f.from + (i < 0 ? btVector3(0, 0, 0) : basis * b.compound->getChildTransform(i).getOrigin());
            float reach = len + std::max(0.0f, ahead - (origin - f.from).dot(dir));
            SweepCallback cb(*this, b);
            RayTestNearBody(b, origin, origin + dir * reach, cb);
            if (!cb.hasHit()) continue;
            btVector3 n = cb.normal.normalized();
            float dn = dir.dot(n);
            if (dn > -1e-3f) continue; // along the surface or leaving it
            btVector3 hitPoint = origin + dir * (cb.m_closestHitFraction * reach);
            // The body may go no deeper into the plane than it was when the step began (one already
            // touching it is left to the contacts, but not let through a thin wall at speed); it is
            // pushed back out along the normal only, so a body skimming the ground keeps its speed.
            const float below = support(-n);
            float startDepth = below - (f.from - hitPoint).dot(n);
            // Left 2 cm into the surface, so the next step's contact reports the hit.
            float depth = below - (w.getOrigin() - hitPoint).dot(n) - std::max(0.0f, startDepth) - 0.02f;
            if (depth <= 0) continue;
            w.setOrigin(w.getOrigin() + n * depth);
            body.setWorldTransform(w);
            body.setInterpolationWorldTransform(w);
            world->updateSingleAabb(&body);
            btVector3 v = body.getLinearVelocity();
            float vn = v.dot(n);
            if (vn < 0) {
                // The first hit of the step keeps the speed the body came in with; a later ray
                // sees only what the first one left.
                if (!b.hasImpact) b.impactVel = v;
                b.hasImpact = true;
                body.setLinearVelocity(v - n * vn);
            }
        }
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
            btVector3 w = body.getAngularVelocity();
            float maxW = std::max(b.rb->maxAngularVelocity, 0.0f);
            if (w.length2() > maxW * maxW) body.setAngularVelocity(w * (maxW / w.length()));
        }
        btTransform obj = body.getWorldTransform() * b.comLocal.inverse();
        Transform& t = b.rb->transform();
        t.SetPositionAndRotation(FromBt(obj.getOrigin()), FromBt(obj.getRotation()));
        b.version = t.version();
        for (ColliderRec* c : b.children) c->version = c->collider->transform().version();
        for (ColliderRec* c : b.triggers) {
            c->object->setWorldTransform(ColliderWorld(*c));
            c->version = c->collider->transform().version();
        }
    }
}

void WorldImpl::CheckJoints() {
    for (auto& jp : joints) {
        JointRec& j = *jp;
        if (!j.c || !j.inWorld) continue;
        HingeJoint& h = *j.joint;
        float force = j.feedback.m_appliedForceBodyA.length();
        float torque = j.feedback.m_appliedTorqueBodyA.length();
        bool byForce = force > h.breakForce;
        if (!byForce && !(torque > h.breakTorque)) continue;
        DropJoint(j);
        h.broken = true;
        Handle<HingeJoint> keep(&h);
        if (h.onBreak) h.onBreak(byForce ? force : torque);
        if (HingeJoint* still = keep.get()) engine->Destroy(still);
    }
}

} // namespace phys

// ---- PhysicsWorld --------------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld(Engine& engine) : engine_(&engine), impl_(std::make_unique<WorldImpl>()) {
    impl_->engine = &engine;
    impl_->owner = this;
    impl_->CreateWorld();
}

PhysicsWorld::~PhysicsWorld() {
    WorldImpl& w = *impl_;
    w.shuttingDown = true;
    while (!w.joints.empty()) w.RemoveJoint(w.joints.back().get());
    while (!w.colliders.empty()) w.RemoveCollider(w.colliders.back().get(), false);
    while (!w.bodies.empty()) w.RemoveBody(w.bodies.back().get(), false);
    w.DestroyWorld();
}

void PhysicsWorld::Add(RigidBody& b) {
    if (!b.rec_) b.rec_ = impl_->AddBody(b);
}
void PhysicsWorld::Remove(RigidBody& b) {
    if (b.rec_) impl_->RemoveBody(b.rec_, true);
}
void PhysicsWorld::Add(Collider& c) {
    if (!c.rec_) c.rec_ = impl_->AddCollider(c);
}
void PhysicsWorld::Remove(Collider& c) {
    if (c.rec_) impl_->RemoveCollider(c.rec_, true);
}
void PhysicsWorld::Add(HingeJoint& j) {
    if (!j.rec_) j.rec_ = impl_->AddJoint(j);
}
void PhysicsWorld::Remove(HingeJoint& j) {
    if (j.rec_) impl_->RemoveJoint(j.rec_);
}

void PhysicsWorld::SyncStructure() {
    impl_->SyncSettings();
    impl_->SyncStructure();
}

void PhysicsWorld::PhysicsStep(float dt) {
    WorldImpl& w = *impl_;
    if (!(dt > 0)) return;
    w.lastDt = dt;
    w.SyncSettings();
    for (auto& b : w.bodies) w.PollBody(*b);
    for (auto& c : w.colliders) w.PollCollider(*c);
    w.SyncStructure();
    w.SyncPoses(dt);
    w.ApplyForces(dt);
    w.NoteFastBodies(dt);
    w.world->stepSimulation(dt, 0, dt);
    w.ClampFastMotion();
    w.WriteBack();
    w.CheckJoints();
    w.GatherContacts();
    std::vector<Event>& events = w.stepEvents;
    events.clear();
    w.Diff(events);
    w.Deliver(events);
    // Keep the contact lists for the next step's events.
    for (Event& e : events)
        if (e.collision.contacts.capacity() > 0) {
            e.collision.contacts.clear();
            w.spareContacts.push_back(std::move(e.collision.contacts));
        }
    events.clear();
}

void PhysicsWorld::SceneUnloading() { impl_->unloadPending = true; }

void PhysicsWorld::SceneLoaded() {
    if (!impl_->unloadPending) return;
    impl_->unloadPending = false;
    impl_->Rebuild();
}

PhysicsWorld::Stats PhysicsWorld::stats() const {
    Stats s;
    s.bodies = int(impl_->bodies.size());
    s.colliders = int(impl_->colliders.size());
    s.joints = int(impl_->joints.size());
    s.manifolds = impl_->dispatcher ? impl_->dispatcher->getNumManifolds() : 0;
    s.touchingPairs = int(impl_->collisions.size() + impl_->triggers.size());
    return s;
}

} // namespace fr
