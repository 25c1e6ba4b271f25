#pragma once
// Inside the physics service only: a body's compound against a static triangle mesh.
#include <btBulletDynamicsCommon.h>

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>

#include "platform/physics/PooledCreate.h"

namespace fr::phys {

/// Bullet's own compound algorithm, except that a step in which no triangle of the mesh comes within
/// reach of any of the body's colliders (see ConvexReach), none of them touches the mesh and none starts or
/// stops overlapping its bounds is skipped whole: Bullet would find nothing and change nothing then. A
/// vehicle's body rides on its wheel casts, clear of the road, in almost every step, and would otherwise
/// query the mesh once for each of its colliders.
class CompoundMeshAlgorithm : public btCompoundCollisionAlgorithm {
  public:
    using btCompoundCollisionAlgorithm::btCompoundCollisionAlgorithm;

    void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                          const btDispatcherInfo& info, btManifoldResult* out) override;

    template <bool kSwapped>
    using Create = PooledCreate<CompoundMeshAlgorithm, kSwapped>;

  private:
    bool NothingNear(const btCollisionObjectWrapper* compoundWrap, const btCollisionObjectWrapper* meshWrap,
                     const btManifoldResult& out);

    btManifoldArray manifolds_; ///< scratch, kept so a step allocates nothing
};

} // namespace fr::phys
