// The world's lifetime (made with the engine, made anew at a scene switch) and the step's order.
#include "platform/physics/PhysicsWorld.h"

#include <algorithm>

#include "platform/physics/BodyPairAlgorithm.h"
#include "platform/physics/CompoundMeshAlgorithm.h"
#include "platform/physics/ConvexMeshAlgorithm.h"
#include "platform/physics/DynamicsWorld.h"
#include "platform/physics/PhysicsInternal.h"
#include "platform/physics/PhysicsSettings.h"
#include "platform/physics/QuickConvexCreate.h"
#include "platform/physics/SupportHull.h"

namespace fr {

using namespace phys;

namespace phys {

namespace {

// Friction and bounciness of each contact from the two colliders' materials (the mean of each),
// and the internal-edge fix for triangle meshes (the mesh is always the second object here).
bool OnContactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                    const btCollisionObjectWrapper* w1, int partId1, int index1) {
    ColliderRec* a = RecOfWrapper(w0);
    ColliderRec* b = RecOfWrapper(w1);
    // Without a record on both sides the values Bullet combined itself stay.
    if (a && b) {
        const PhysicsMaterial& ma = a->collider->material;
        const PhysicsMaterial& mb = b->collider->material;
        // Friction 0.6 against 0.2 gives 0.4. It has no upper limit, while bounciness is held to
        // 0..1.
        cp.m_combinedFriction = std::max(0.0f, (ma.dynamicFriction + mb.dynamicFriction) * 0.5f);
        cp.m_combinedRestitution = Clamp01((ma.bounciness + mb.bounciness) * 0.5f);
    }
    // Bullet's function expects the triangle's side first, hence w1 before w0.
    if (w1->getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE)
        btAdjustInternalEdgeContacts(cp, w1, w0, partId1, index1);
    return true;
}

// Layer matrix between two colliders of compounds (the pair filter only sees whole bodies).
bool ChildPairAllowed(const btCollisionShape* s0, const btCollisionShape* s1) {
    auto* a = static_cast<const ColliderRec*>(s0->getUserPointer());
    auto* b = static_cast<const ColliderRec*>(s1->getUserPointer());
    if (!a || !b) return true;
    // One direction is enough because the settings keep the matrix symmetric. Shapes without a
    // record are let through above.
    return (PhysicsSettings::Get().CollisionMask(a->layer) >> b->layer) & 1u;
}

// These are Bullet globals shared by every world, so installing them once per process is enough.
void InstallCallbacks() {
    static bool done = false;
    if (done) return;
    done = true;
    gContactAddedCallback = &OnContactAdded;
    gCompoundChildShapePairCallback = &ChildPairAllowed;
    gCompoundCompoundChildShapePairCallback = &ChildPairAllowed;
}

} // namespace

// Tries the shape being tested first, which for a compound's child carries that child's own
// record. Can return null, so callers check.
ColliderRec* RecOfWrapper(const btCollisionObjectWrapper* w) {
    if (auto* r = static_cast<ColliderRec*>(w->getCollisionShape()->getUserPointer())) return r;
    // A triangle of a mesh: the mesh shape of the object carries the record.
    if (const btCollisionShape* s = w->getCollisionObject()->getCollisionShape())
        return static_cast<ColliderRec*>(s->getUserPointer());
    return nullptr;
}

// ---- world lifetime ----------------------------------------------------------------------------

void WorldImpl::CreateWorld() {
    InstallCallbacks();
    config = std::make_unique<btDefaultCollisionConfiguration>();
    // Several points per convex pair and step: with one, a box sliding over a large triangle loses
    // its support points faster than they build up, and sinks.
    config->setConvexConvexMultipointIterations(3, 3);
    dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
    // The dispatcher stores plain pointers to these, so they are static and outlive every world
    // that uses them.
    static CompoundMeshAlgorithm::Create<false> compoundMesh;
    static CompoundMeshAlgorithm::Create<true> meshCompound;
    // Bullet looks algorithms up by the ordered pair of types, so each combination is registered
    // both ways round.
    dispatcher->registerCollisionCreateFunc(COMPOUND_SHAPE_PROXYTYPE, TRIANGLE_MESH_SHAPE_PROXYTYPE,
                                            &compoundMesh);
    dispatcher->registerCollisionCreateFunc(TRIANGLE_MESH_SHAPE_PROXYTYPE, COMPOUND_SHAPE_PROXYTYPE,
                                            &meshCompound);
    static ConvexMeshAlgorithm::Create<false> convexMesh;
    static ConvexMeshAlgorithm::Create<true> meshConvex;
    for (int shape : {BOX_SHAPE_PROXYTYPE, CONVEX_HULL_SHAPE_PROXYTYPE, kSupportHullType,
                      SPHERE_SHAPE_PROXYTYPE, CAPSULE_SHAPE_PROXYTYPE}) {
        dispatcher->registerCollisionCreateFunc(shape, TRIANGLE_MESH_SHAPE_PROXYTYPE, &convexMesh);
        dispatcher->registerCollisionCreateFunc(TRIANGLE_MESH_SHAPE_PROXYTYPE, shape, &meshConvex);
    }
    // The shapes a chassis is made of, against a mesh's triangles and against each other, where
    // Bullet meets them with its convex-convex algorithm.
    btCollisionAlgorithmCreateFunc* convexConvex =
        config->getCollisionAlgorithmCreateFunc(CONVEX_HULL_SHAPE_PROXYTYPE, CONVEX_HULL_SHAPE_PROXYTYPE);
    // The vector owns the create functions while the dispatcher points to them. Holding them by
    // unique_ptr keeps their addresses when the second push_back makes the vector grow.
    quickConvex.push_back(std::make_unique<QuickConvexCreate>(convexConvex));
    btCollisionAlgorithmCreateFunc* quick = quickConvex.back().get();
    for (int shape : {BOX_SHAPE_PROXYTYPE, CONVEX_HULL_SHAPE_PROXYTYPE, kSupportHullType})
        dispatcher->registerCollisionCreateFunc(shape, TRIANGLE_SHAPE_PROXYTYPE, quick);
    quickConvex.push_back(std::make_unique<BodyPairAlgorithm::Create>(convexConvex));
    btCollisionAlgorithmCreateFunc* bodyPair = quickConvex.back().get();
    const int chassis[] = {BOX_SHAPE_PROXYTYPE, CONVEX_HULL_SHAPE_PROXYTYPE, kSupportHullType,
                           SPHERE_SHAPE_PROXYTYPE, CAPSULE_SHAPE_PROXYTYPE};
    // Replaces only the pairs that Bullet would give to its general convex algorithm. Pairs with a
    // special one, such as sphere against sphere, keep it.
    for (int a : chassis)
        for (int b : chassis)
            if (config->getCollisionAlgorithmCreateFunc(a, b) == convexConvex)
                dispatcher->registerCollisionCreateFunc(a, b, bodyPair);
    broadphase = std::make_unique<btDbvtBroadphase>();
    solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    world = std::make_unique<DynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(), config.get());
    world->getPairCache()->setOverlapFilterCallback(&filter);
    world->setForceUpdateAllAabbs(false); // static geometry is refreshed only when it moves
    world->getDispatchInfo().m_useContinuous = true;
    // Copies the current settings and their revision, so SyncSettings has nothing to do until the
    // next change.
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
    // Fills up to the wanted number instead of adding it, since Rebuild runs this again with lists
    // already there.
    while (spareContacts.size() < kSpareContactLists) {
        spareContacts.emplace_back();
        spareContacts.back().reserve(kContactsPerList);
    }
}

// Reverse order of creation: the world uses the solver, broadphase and dispatcher, and the
// dispatcher uses the create functions. Clearing quickConvex also keeps a rebuild from piling up
// old entries.
void WorldImpl::DestroyWorld() {
    world.reset();
    solver.reset();
    broadphase.reset();
    dispatcher.reset();
    quickConvex.clear();
    config.reset();
}

// Replaces the Bullet world but keeps the records of bodies, colliders and joints. Everything is
// taken out while the old world still exists, joints first because they refer to bodies.
void WorldImpl::Rebuild() {
    for (auto& j : joints) DropJoint(*j);
    for (auto& c : colliders) Unplace(*c);
    for (auto& b : bodies) RemoveBodyFromWorld(*b);
    // Contacts are forgotten here without going through Diff and Deliver.
    collisions.clear();
    triggers.clear();
    points.clear();
    DestroyWorld();
    CreateWorld();
    for (auto& b : bodies) b->massDirty = true;
    // The next SyncStructure then looks up every collider's body and places it again, and the
    // bodies follow with fresh mass.
    rebindAll = true;
    structureDirty = true;
    ++staticRevision;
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
    // Each loop below ends because its Remove call takes the record off the list. Joints go before
    // the colliders and bodies they depend on, and the Bullet world goes last.
    w.shuttingDown = true;
    while (!w.joints.empty()) w.RemoveJoint(w.joints.back().get());
    while (!w.colliders.empty()) w.RemoveCollider(w.colliders.back().get(), false);
    while (!w.bodies.empty()) w.RemoveBody(w.bodies.back().get(), false);
    w.DestroyWorld();
}

void PhysicsWorld::Add(RigidBody& b) {
    // The check keeps a component to one record, however often it is added.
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

// Settings come first because Place reads the collision masks. Components are not polled here, so
// a changed mass or layer field waits for the next PhysicsStep.
void PhysicsWorld::SyncStructure() {
    impl_->SyncSettings();
    impl_->SyncStructure();
}

void PhysicsWorld::PhysicsStep(float dt) {
    WorldImpl& w = *impl_;
    // Written this way round so that NaN is turned away along with zero and negative steps.
    if (!(dt > 0)) return;
    w.lastDt = dt;
    w.SyncSettings();
    // Polling only raises flags and takes things out; SyncStructure must follow to put them back
    // before the step.
    for (auto& b : w.bodies) w.PollBody(*b);
    for (auto& c : w.colliders) w.PollCollider(*c);
    w.SyncStructure();
    w.SyncPoses(dt);
    w.ApplyForces(dt);
    w.DriveJoints();
    w.NoteFastBodies(dt);
    // With zero substeps Bullet makes one step of exactly dt instead of dividing time into fixed
    // steps of its own.
    w.world->stepSimulation(dt, 0, dt);
    w.ClampFastMotion();
    // Poses are written back before the events go out, so callbacks find the transforms already
    // moved.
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
            // clear() keeps the memory, and the move hands it to the spare lists. Lists without
            // capacity have nothing worth keeping.
            e.collision.contacts.clear();
            w.spareContacts.push_back(std::move(e.collision.contacts));
        }
    events.clear();
}

// Only marks the switch; the rebuild waits for SceneLoaded. A load with no unload before it keeps
// the world made by the constructor.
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
    // Bullet can hold a manifold for a near pair without contact points, so this may exceed the
    // pairs that touch.
    s.manifolds = impl_->dispatcher ? impl_->dispatcher->getNumManifolds() : 0;
    s.touchingPairs = int(impl_->collisions.size() + impl_->triggers.size());
    return s;
}

} // namespace fr
