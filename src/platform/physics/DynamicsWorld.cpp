// The constraint solve of a step, island by island, as Bullet's discrete world does it with split
// islands: the joints sorted by island, the islands' sleep states settled, the manifolds that need
// a response gathered in dispatcher order and sorted by island, then each awake island's bodies,
// manifolds and joints handed to the solver, small islands gathered into batches.
//
// Bullet sorts the manifolds with its quicksort, comparing island ids it looks up through each
// manifold's two objects on every comparison: about 15,000 instructions a race step, a third of the
// solve. Here each manifold's island is read once, and the same quicksort runs over (island, place)
// pairs with the same comparison. Its path hangs only on the outcomes of the comparisons, and those
// are the same (no island changes while it runs), so it leaves the manifolds in the same order,
// equal islands included. Its order is a function of the sequence of island ids alone, so while
// that sequence stays the same from one step to the next (cars driving, touching what they touched),
// the order found last is the order the sort would find again, and is reused.
//
// Most of those manifolds hold no point (a chassis child near a track piece it does not touch: about
// 100 of 110 a race step), and the solver's only work on one is to look up the solver bodies of its
// two objects. An island's dynamic bodies are in its group and converted before any manifold, so
// looking them up changes nothing; a static object maps to the one fixed solver body, made at the
// first look up, whose place in the solver's list no result depends on (it has no mass and no body to
// write back to). So the empty manifolds are left out of what the solver is handed, except those of a
// kinematic body (its look up makes the solver body whose velocity is written back) and a group's
// whose manifolds are all empty (handed over as they are). The groups themselves are cut as Bullet
// cuts them, counting every manifold.
#include "platform/physics/DynamicsWorld.h"

#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>

namespace fr::phys {

namespace {

// A manifold's or joint's island: its first object's, or its second's where the first is static or
// kinematic (those are in no island).
int IslandOf(const btCollisionObject& a, const btCollisionObject& b) {
    return a.getIslandTag() >= 0 ? a.getIslandTag() : b.getIslandTag();
}
int IslandOf(const btPersistentManifold& m) { return IslandOf(*m.getBody0(), *m.getBody1()); }
int IslandOf(const btTypedConstraint& c) { return IslandOf(c.getRigidBodyA(), c.getRigidBodyB()); }

} // namespace

DynamicsWorld::DynamicsWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase,
                             btConstraintSolver* solver, btCollisionConfiguration* config)
    : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, config) {
    // The lists at the size of a busy scene, so a running step does not grow them.
    constexpr int kManifolds = 512, kBodies = 64;
    manifolds_.reserve(kManifolds);
    keys_.reserve(kManifolds);
    orderKeys_.reserve(kManifolds);
    order_.reserve(kManifolds);
    sorted_.reserve(kManifolds);
    islandBodies_.reserve(kBodies);
    batchBodies_.reserve(kBodies);
    batchManifolds_.reserve(kManifolds);
    batchConstraints_.reserve(kBodies);
    responding_.reserve(kManifolds);
}

void DynamicsWorld::solveConstraints(btContactSolverInfo& info) {
    // The two other ways Bullet can go (one island for everything, or manifolds ordered by their
    // objects too) are left to it.
    if (bulletsOwn || !m_islandManager->getSplitIslands() ||
        getDispatchInfo().m_deterministicOverlappingPairs) {
        btDiscreteDynamicsWorld::solveConstraints(info);
        return;
    }
    m_sortedConstraints.resize(m_constraints.size());
    for (int i = 0; i < m_constraints.size(); ++i) m_sortedConstraints[i] = m_constraints[i];
    m_sortedConstraints.quickSort(
        [](const btTypedConstraint* a, const btTypedConstraint* b) { return IslandOf(*a) < IslandOf(*b); });
    batchBodies_.resize(0);
    batchManifolds_.resize(0);
    batchRunBegin_ = batchRunCount_ = 0;
    batchConstraints_.resize(0);
    m_constraintSolver->prepareSolve(getNumCollisionObjects(), getDispatcher()->getNumManifolds());
    BuildIslands();
    ProcessIslands(info);
    SolveBatch(info);
    m_constraintSolver->allSolved(info, getDebugDrawer());
}

void DynamicsWorld::createPredictiveContacts(btScalar dt) {
    // Bullet works out each awake body's pose at the end of the step here, and keeps it only for a
    // body whose motion threshold for continuous collision the move passes: with no threshold set,
    // only the hit fractions it resets are left.
    bool look = bulletsOwn;
    for (int i = 0; i < m_nonStaticRigidBodies.size() && !look; ++i)
        look = m_nonStaticRigidBodies[i]->getCcdSquareMotionThreshold() != 0;
    if (look) {
        btDiscreteDynamicsWorld::createPredictiveContacts(dt);
        return;
    }
    releasePredictiveContacts();
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) m_nonStaticRigidBodies[i]->setHitFraction(1);
}

void DynamicsWorld::BuildIslands() {
    btUnionFind& uf = m_islandManager->getUnionFind();
    btCollisionObjectArray& objects = getCollisionObjectArray();
    uf.sortIslands();
    const int elements = uf.getNumElements();
    // An island falls asleep whole, when none of its objects is awake; one that is awake wakes the
    // sleepers in it.
    for (int start = 0, end = 0; start < elements; start = end) {
        const int island = uf.getElement(start).m_id;
        for (end = start + 1; end < elements && uf.getElement(end).m_id == island; ++end) {
        }
        bool allSleeping = true;
        for (int k = start; k < end; ++k) {
            const btCollisionObject* o = objects[uf.getElement(k).m_sz];
            if (o->getIslandTag() == island &&
                (o->getActivationState() == ACTIVE_TAG || o->getActivationState() == DISABLE_DEACTIVATION))
                allSleeping = false;
        }
        for (int k = start; k < end; ++k) {
            btCollisionObject* o = objects[uf.getElement(k).m_sz];
            if (o->getIslandTag() != island) continue;
            if (allSleeping) {
                o->setActivationState(ISLAND_SLEEPING);
            } else if (o->getActivationState() == ISLAND_SLEEPING) {
                o->setActivationState(WANTS_DEACTIVATION);
                o->setDeactivationTime(0);
            }
        }
    }
    // The manifolds with an object awake, in dispatcher order; an awake kinematic object wakes what
    // it touches (which counts for the manifolds after it).
    manifolds_.clear();
    keys_.clear();
    btDispatcher* dispatcher = getDispatcher();
    for (int i = 0, n = dispatcher->getNumManifolds(); i < n; ++i) {
        btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        if (!((o0 && o0->getActivationState() != ISLAND_SLEEPING) ||
              (o1 && o1->getActivationState() != ISLAND_SLEEPING)))
            continue;
        if (o0->isKinematicObject() && o0->getActivationState() != ISLAND_SLEEPING &&
            o0->hasContactResponse())
            o1->activate();
        if (o1->isKinematicObject() && o1->getActivationState() != ISLAND_SLEEPING &&
            o1->hasContactResponse())
            o0->activate();
        if (dispatcher->needsResponse(o0, o1)) {
            manifolds_.push_back(m);
            keys_.push_back(IslandOf(*m));
        }
    }
}

void DynamicsWorld::ProcessIslands(const btContactSolverInfo& info) {
    const int n = int(keys_.size());
    if (keys_ != orderKeys_) {
        order_.resize(n);
        for (int i = 0; i < n; ++i) order_[i] = {keys_[size_t(i)], i};
        order_.quickSort([](const Keyed& a, const Keyed& b) { return a.island < b.island; });
        orderKeys_ = keys_;
    }
    sorted_.resize(size_t(n));
    for (int i = 0; i < n; ++i) sorted_[size_t(i)] = manifolds_[size_t(order_[i].index)];

    btUnionFind& uf = m_islandManager->getUnionFind();
    btCollisionObjectArray& objects = getCollisionObjectArray();
    const int elements = uf.getNumElements();
    int startManifold = 0, endManifold = 1;
    for (int start = 0, end = 0; start < elements; start = end) {
        const int island = uf.getElement(start).m_id;
        bool sleeping = true;
        for (end = start; end < elements && uf.getElement(end).m_id == island; ++end) {
            btCollisionObject* o = objects[uf.getElement(end).m_sz];
            islandBodies_.push_back(o);
            if (o->isActive()) sleeping = false;
        }
        int count = 0;
        if (startManifold < n && order_[startManifold].island == island) {
            for (endManifold = startManifold + 1; endManifold < n && order_[endManifold].island == island;
                 ++endManifold) {
            }
            count = endManifold - startManifold;
        }
        if (!sleeping)
            SolveIsland(&islandBodies_[0], islandBodies_.size(), startManifold, count, island, info);
        if (count) startManifold = endManifold;
        islandBodies_.resize(0);
    }
}

void DynamicsWorld::SolveIsland(btCollisionObject** bodies, int numBodies, int firstManifold,
                                int numManifolds, int island, const btContactSolverInfo& info) {
    btPersistentManifold** manifolds = numManifolds ? &sorted_[size_t(firstManifold)] : nullptr;
    // The island's joints: from the first of its island on, each of its island.
    btTypedConstraint** joints = nullptr;
    int numJoints = 0;
    const int all = m_sortedConstraints.size();
    int i = 0;
    for (; i < all; ++i)
        if (IslandOf(*m_sortedConstraints[i]) == island) {
            joints = &m_sortedConstraints[i];
            break;
        }
    for (; i < all; ++i)
        if (IslandOf(*m_sortedConstraints[i]) == island) ++numJoints;
    if (info.m_minimumSolverBatchSize <= 1) {
        Solve(bodies, numBodies, manifolds, numManifolds, joints, numJoints, info);
        return;
    }
    for (int k = 0; k < numBodies; ++k) batchBodies_.push_back(bodies[k]);
    // The islands' manifolds follow one another in the sorted list, so a batch's are most often one
    // run of it, handed over as it stands; they are copied out only where the runs do not meet.
    if (numManifolds) {
        if (batchManifolds_.size() == 0 &&
            (batchRunCount_ == 0 || batchRunBegin_ + batchRunCount_ == firstManifold)) {
            if (batchRunCount_ == 0) batchRunBegin_ = firstManifold;
            batchRunCount_ += numManifolds;
        } else {
            for (int k = 0; k < batchRunCount_; ++k)
                batchManifolds_.push_back(sorted_[size_t(batchRunBegin_ + k)]);
            batchRunCount_ = 0;
            for (int k = 0; k < numManifolds; ++k) batchManifolds_.push_back(manifolds[k]);
        }
    }
    for (int k = 0; k < numJoints; ++k) batchConstraints_.push_back(joints[k]);
    if (batchRunCount_ + batchManifolds_.size() + batchConstraints_.size() > info.m_minimumSolverBatchSize)
        SolveBatch(info);
}

void DynamicsWorld::SolveBatch(const btContactSolverInfo& info) {
    btPersistentManifold** manifolds = batchRunCount_           ? &sorted_[size_t(batchRunBegin_)]
                                       : batchManifolds_.size() ? &batchManifolds_[0]
                                                                : nullptr;
    Solve(batchBodies_.size() ? &batchBodies_[0] : nullptr, batchBodies_.size(), manifolds,
          batchRunCount_ + batchManifolds_.size(), batchConstraints_.size() ? &batchConstraints_[0] : nullptr,
          batchConstraints_.size(), info);
    batchBodies_.resize(0);
    batchManifolds_.resize(0);
    batchRunBegin_ = batchRunCount_ = 0;
    batchConstraints_.resize(0);
}

void DynamicsWorld::Solve(btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds,
                          int numManifolds, btTypedConstraint** joints, int numJoints,
                          const btContactSolverInfo& info) {
    responding_.resize(0);
    for (int i = 0; i < numManifolds; ++i) {
        btPersistentManifold* m = manifolds[i];
        if (m->getNumContacts() > 0 || m->getBody0()->isKinematicObject() ||
            m->getBody1()->isKinematicObject())
            responding_.push_back(m);
    }
    if (responding_.size() > 0 || numManifolds == 0) {
        manifolds = responding_.size() ? &responding_[0] : nullptr;
        numManifolds = responding_.size();
    }
    m_constraintSolver->solveGroup(bodies, numBodies, manifolds, numManifolds, joints, numJoints, info,
                                   getDebugDrawer(), getDispatcher());
}

} // namespace fr::phys
