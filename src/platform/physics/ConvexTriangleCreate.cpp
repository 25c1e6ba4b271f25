/*
 * Builds the convex-triangle algorithm either through the configuration's own function or
 * directly, depending on a flag read from the convex collider's body.
 */
#include "platform/physics/ConvexTriangleCreate.h"

#include <BulletCollision/CollisionDispatch/btConvexConvexAlgorithm.h>

#include "platform/physics/PhysicsInternal.h"

namespace fr::phys {

btCollisionAlgorithm*
ConvexTriangleCreate::CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                               const btCollisionObjectWrapper* convex,
                                               const btCollisionObjectWrapper* triangle) {
    const auto* f = static_cast<const FilterInfo*>(convex->getCollisionObject()->getUserPointer());
    const bool quick = f && f->body && f->body->rb->quickContacts;
    // The cast is unchecked: `usual_` must be Bullet's convex-convex creator, whose penetration
    // solver is used below.
    auto* usual = static_cast<btConvexConvexAlgorithm::CreateFunc*>(usual_);
    if (!quick) return usual->CreateCollisionAlgorithm(ci, convex, triangle);
    void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(btConvexConvexAlgorithm));
    // The zeros are the perturbation iterations and the contact count below which they run, so
    // none do.
    return new (mem) btConvexConvexAlgorithm(ci.m_manifold, ci, convex, triangle, usual->m_pdSolver, 0, 0);
}

} // namespace fr::phys
