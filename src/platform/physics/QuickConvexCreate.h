#pragma once
// Inside the physics service only: how two convex shapes meet (a triangle of a mesh counts as one).
#include <btBulletDynamicsCommon.h>

namespace fr::phys {

/// -1: no body behind the wrapper; otherwise whether its body wants quick contacts (0 or 1).
int QuickSide(const btCollisionObjectWrapper* w);

/// Makes the convex-convex algorithm: Bullet's own, with its turned extra passes that gather several
/// contact points a step, except between a body with `quickContacts` set and something without a
/// body (a triangle of a mesh, a static collider, a trigger): then one pass a step. The points still
/// build up over the steps the shapes touch. Two bodies always get the extra passes: a car knocking
/// another is where several points a step matter.
class QuickConvexCreate : public btCollisionAlgorithmCreateFunc {
  public:
    /// `usual` is the configuration's own convex-convex function; it stays the caller's.
    explicit QuickConvexCreate(btCollisionAlgorithmCreateFunc* usual) : usual_(usual) {}
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                   const btCollisionObjectWrapper* body0,
                                                   const btCollisionObjectWrapper* body1) override;

  private:
    btCollisionAlgorithmCreateFunc* usual_;
};

} // namespace fr::phys
