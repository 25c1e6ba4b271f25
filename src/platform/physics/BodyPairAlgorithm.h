#pragma once
// Inside the physics service only: how two bodies' colliders meet (a car knocking another).
#include <btBulletDynamicsCommon.h>

#include <BulletCollision/CollisionDispatch/btConvexConvexAlgorithm.h>

#include "platform/physics/QuickConvexCreate.h"

namespace fr::phys {

/// Bullet's own convex-convex algorithm between a collider of one body and a collider of another,
/// with its extra passes, except that a step in which the two are provably farther apart than any of
/// those passes could report a point, and their manifold is empty, is skipped: Bullet would find
/// nothing and change nothing then. Two cars' colliders often overlap in their bounds without
/// touching (a hull's bounds are loose once it turns), and Bullet then runs its distance query four
/// times a step for nothing.
///
/// Between two vehicles (both bodies with `quickContacts`), the extra passes are all run only in a
/// step that starts with no point between the two colliders; while they stay in touch, one extra pass
/// a step adds to the points kept from the steps before. A car pushing another would otherwise run
/// four distance queries a step for each pair of colliders in touch. Two vehicles' colliders that are
/// near but not within the threshold as they stand skip the step too, turned passes and all.
class BodyPairAlgorithm : public btConvexConvexAlgorithm {
  public:
    BodyPairAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* body0,
                      const btCollisionObjectWrapper* body1, const btConvexConvexAlgorithm::CreateFunc& usual,
                      bool vehicles);

    void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                          const btDispatcherInfo& info, btManifoldResult* out) override;

    /// Makes this algorithm for two bodies' colliders, and hands every other pair to
    /// `QuickConvexCreate`.
    class Create : public QuickConvexCreate {
      public:
        /// `usual` is the configuration's own convex-convex function; it stays the caller's.
        explicit Create(btCollisionAlgorithmCreateFunc* usual);
        btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                       const btCollisionObjectWrapper* body0,
                                                       const btCollisionObjectWrapper* body1) override;

      private:
        btConvexConvexAlgorithm::CreateFunc* usual_;
    };

  private:
    /// Whether the two shapes lie farther apart than `reach`: tested along the axis that parted them
    /// last, the line between their centres, and at last the axis a distance query finds, whose
    /// estimate of the distance goes to `estimate`.
    bool ApartBeyond(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                     btScalar reach, btScalar* estimate);

    const btConvexConvexAlgorithm::CreateFunc* usual_;
    bool vehicles_;           ///< both bodies want quick contacts
    btVector3 axis_{0, 0, 0}; ///< the last axis found between the two, from the second to the first
};

} // namespace fr::phys
