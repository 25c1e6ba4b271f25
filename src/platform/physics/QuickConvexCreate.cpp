/*
 * Picks, for a pair of convex shapes, between Bullet's usual algorithm and one without extra
 * turned passes, by asking QuickSide about each object.
 */
#include "platform/physics/QuickConvexCreate.h"

#include <BulletCollision/CollisionDispatch/btConvexConvexAlgorithm.h>

#include "platform/physics/PhysicsInternal.h"

namespace fr::phys {

int QuickSide(const btCollisionObjectWrapper* w) {
    const auto* f = static_cast<const FilterInfo*>(w->getCollisionObject()->getUserPointer());
    if (!f || !f->body) return -1;
    return f->body->rb->quickContacts ? 1 : 0;
}

btCollisionAlgorithm* QuickConvexCreate::CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                                  const btCollisionObjectWrapper* body0,
                                                                  const btCollisionObjectWrapper* body1) {
    // 1 against -1 is quick; 1 against 0 or 1 is not, nor is -1 against -1.
    const int a = QuickSide(body0), b = QuickSide(body1);
    // A body against a triangle, a static collider or a trigger; two bodies keep several passes.
    const bool quick = (a > 0 && b < 0) || (a < 0 && b > 0);
    // The cast is unchecked, so usual_ must really be this CreateFunc.
    auto* usual = static_cast<btConvexConvexAlgorithm::CreateFunc*>(usual_);
    if (!quick) return usual->CreateCollisionAlgorithm(ci, body0, body1);
    void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(btConvexConvexAlgorithm));
    // Zero perturbation iterations and a zero point threshold leave a single pass.
    return new (mem) btConvexConvexAlgorithm(ci.m_manifold, ci, body0, body1, usual->m_pdSolver, 0, 0);
}

} // namespace fr::phys
