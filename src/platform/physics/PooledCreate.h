#pragma once
// Inside the physics service only: how Bullet makes one of our collision algorithms for a pair.
#include <btBulletDynamicsCommon.h>

#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>

namespace fr::phys {

/// Makes an `Algorithm` in the dispatcher's own pool, as Bullet makes its own algorithms;
/// `kSwapped` when the mesh is the pair's first object.
template <class Algorithm, bool kSwapped>
struct PooledCreate : btCollisionAlgorithmCreateFunc {
    // The pool's elements are as large as Bullet's largest algorithm, and it hands one out whatever
    // size is asked for.
    static_assert(sizeof(Algorithm) <= sizeof(btCompoundCompoundCollisionAlgorithm),
                  "too large for the dispatcher's pool");
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                   const btCollisionObjectWrapper* body0,
                                                   const btCollisionObjectWrapper* body1) override {
        void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(Algorithm));
        return new (mem) Algorithm(ci, body0, body1, kSwapped);
    }
};

} // namespace fr::phys
