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
///
/// The test that finds a step clear also proves, where it can, that the next steps are clear while
/// the body moves less than some room (up to a few metres away from a barrier): those steps are
/// skipped without looking at a triangle, as long as the mesh, the body's colliders and their contact
/// lists stay as they were.
class CompoundMeshAlgorithm : public btCompoundCollisionAlgorithm {
  public:
    CompoundMeshAlgorithm(const btCollisionAlgorithmConstructionInfo& ci,
                          const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                          bool swapped);
    ~CompoundMeshAlgorithm() override;

    void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                          const btDispatcherInfo& info, btManifoldResult* out) override;

    template <bool kSwapped>
    using Create = PooledCreate<CompoundMeshAlgorithm, kSwapped>;

    struct Proof; ///< what the last whole test proved

  private:
    bool NothingNear(const btCollisionObjectWrapper* compoundWrap, const btCollisionObjectWrapper* meshWrap,
                     const btManifoldResult& out);

    btManifoldArray manifolds_; ///< scratch, kept so a step allocates nothing
    Proof* proof_ = nullptr;    ///< taken at the first whole test, kept for the pair's life
};

} // namespace fr::phys
