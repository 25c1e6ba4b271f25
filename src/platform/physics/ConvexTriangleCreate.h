#pragma once
// Inside the physics service only: how a convex collider meets one triangle of a mesh.
#include <btBulletDynamicsCommon.h>

namespace fr::phys {

/// Makes the convex-triangle algorithm: Bullet's own, with its turned extra passes that gather
/// several contact points a step, except for the colliders of a body with `quickContacts` set, which
/// get one pass a step (their points still build up over the steps they touch).
class ConvexTriangleCreate : public btCollisionAlgorithmCreateFunc {
  public:
    /// `usual` is the configuration's own function for these shapes; it stays the caller's.
    explicit ConvexTriangleCreate(btCollisionAlgorithmCreateFunc* usual) : usual_(usual) {}
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                   const btCollisionObjectWrapper* convex,
                                                   const btCollisionObjectWrapper* triangle) override;

  private:
    btCollisionAlgorithmCreateFunc* usual_;
};

} // namespace fr::phys
