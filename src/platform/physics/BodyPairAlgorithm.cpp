#include "platform/physics/BodyPairAlgorithm.h"

#include <algorithm>

#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include "platform/physics/PhysicsInternal.h"

namespace fr::phys {

namespace {

// Room left for the rounding of the test itself; Bullet's own distance is never below the true one.
constexpr btScalar kSlack = btScalar(1e-3);

/// The point of a convex shape, its margin included, farthest along the world direction `dir`.
btVector3 Support(const btCollisionObjectWrapper* w, const btVector3& dir) {
    const btTransform& t = w->getWorldTransform();
    const auto* shape = static_cast<const btConvexShape*>(w->getCollisionShape());
    return t(shape->localGetSupportingVertex(dir * t.getBasis()));
}

/// A lower bound of the distance between the two shapes: their gap along the unit axis `n`, which
/// points from the second towards the first.
btScalar GapAlong(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b, const btVector3& n) {
    return Support(a, -n).dot(n) - Support(b, n).dot(n);
}

/// How far a point of either shape may move in one of Bullet's extra passes: it turns the shape that
/// fits the smaller sphere about its own origin, by its contact threshold over that sphere's radius.
btScalar PerturbationReach(const btCollisionShape* a, const btCollisionShape* b) {
    const btScalar radius = std::min(a->getAngularMotionDisc(), b->getAngularMotionDisc());
    if (radius <= SIMD_EPSILON) return 0;
    const btScalar angle = std::min(gContactBreakingThreshold / radius, btScalar(0.125) * SIMD_PI);
    return angle * radius;
}

} // namespace

BodyPairAlgorithm::BodyPairAlgorithm(const btCollisionAlgorithmConstructionInfo& ci,
                                     const btCollisionObjectWrapper* body0,
                                     const btCollisionObjectWrapper* body1,
                                     const btConvexConvexAlgorithm::CreateFunc& usual, bool vehicles)
    : btConvexConvexAlgorithm(nullptr, ci, body0, body1, usual.m_pdSolver, usual.m_numPerturbationIterations,
                              usual.m_minimumPointsPerturbationThreshold),
      usual_(&usual), vehicles_(vehicles) {}

bool BodyPairAlgorithm::ApartBeyond(const btCollisionObjectWrapper* body0,
                                    const btCollisionObjectWrapper* body1, btScalar reach,
                                    btScalar* estimate) {
    if (axis_.length2() > 0 && GapAlong(body0, body1, axis_) > reach) return true;
    btVector3 between = body0->getWorldTransform().getOrigin() - body1->getWorldTransform().getOrigin();
    if (between.length2() > SIMD_EPSILON) {
        between.normalize();
        if (GapAlong(body0, body1, between) > reach) {
            axis_ = between;
            return true;
        }
    }
    // Neither parts them: one distance query finds the axis that does, if any, and is kept for the
    // next steps, in which the two move little.
    const auto* shape0 = static_cast<const btConvexShape*>(body0->getCollisionShape());
    const auto* shape1 = static_cast<const btConvexShape*>(body1->getCollisionShape());
    btVoronoiSimplexSolver simplex;
    btGjkPairDetector gjk(shape0, shape1, &simplex, nullptr);
    btGjkPairDetector::ClosestPointInput input;
    input.m_transformA = body0->getWorldTransform();
    input.m_transformB = body1->getWorldTransform();
    // The query may stop as soon as it has proved a gap wider than the reach.
    const btScalar far = reach + shape0->getMargin() + shape1->getMargin();
    input.m_maximumDistanceSquared = far * far;
    btPointCollector found;
    gjk.getClosestPoints(input, found, nullptr);
    if (found.m_hasResult) *estimate = found.m_distance;
    btVector3 axis = gjk.getCachedSeparatingAxis();
    if (axis.length2() <= SIMD_EPSILON) return false;
    axis.normalize();
    axis_ = axis;
    // The query's own distance is an estimate from above: only the gap along its axis is proof.
    return GapAlong(body0, body1, axis) > reach;
}

void BodyPairAlgorithm::processCollision(const btCollisionObjectWrapper* body0,
                                         const btCollisionObjectWrapper* body1, const btDispatcherInfo& info,
                                         btManifoldResult* out) {
    // The first step makes the manifold, in the order Bullet makes them; a manifold with points is
    // refreshed by Bullet.
    const btPersistentManifold* manifold = getManifold();
    if (manifold && manifold->getNumContacts() == 0 && out->m_closestPointDistanceThreshold <= 0) {
        // Bullet reports a point only within the manifold's threshold; its extra passes turn one
        // shape, which moves the points they find, and the depth they report, by up to twice that turn.
        const btScalar reach = manifold->getContactBreakingThreshold() +
                               2 * PerturbationReach(body0->getCollisionShape(), body1->getCollisionShape()) +
                               kSlack;
        btScalar estimate = -BT_LARGE_FLOAT;
        // Two vehicles meet only where the shapes as they stand come within the threshold: the turned
        // shapes of the extra passes may find points a little farther, which the next steps find
        // anyway if the two come on.
        if (ApartBeyond(body0, body1, reach, &estimate) ||
            (vehicles_ && estimate > manifold->getContactBreakingThreshold())) {
            out->setPersistentManifold(const_cast<btPersistentManifold*>(manifold));
            return;
        }
    }
    // Two vehicles: all of Bullet's extra passes for a new touch, then one a step while the points
    // build up; they are kept over the steps the two stay in touch.
    if (!vehicles_ || !manifold || manifold->getNumContacts() == 0) {
        btConvexConvexAlgorithm::processCollision(body0, body1, info, out);
        return;
    }
    btCollisionAlgorithmConstructionInfo ci;
    ci.m_dispatcher1 = m_dispatcher;
    ci.m_manifold = const_cast<btPersistentManifold*>(manifold);
    btConvexConvexAlgorithm touching(ci.m_manifold, ci, body0, body1, usual_->m_pdSolver, 1,
                                     usual_->m_minimumPointsPerturbationThreshold);
    touching.processCollision(body0, body1, info, out);
    out->refreshContactPoints(); // the manifold is ours: Bullet refreshes only its own
}

BodyPairAlgorithm::Create::Create(btCollisionAlgorithmCreateFunc* usual)
    : QuickConvexCreate(usual), usual_(static_cast<btConvexConvexAlgorithm::CreateFunc*>(usual)) {}

btCollisionAlgorithm*
BodyPairAlgorithm::Create::CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                    const btCollisionObjectWrapper* body0,
                                                    const btCollisionObjectWrapper* body1) {
    const int side0 = QuickSide(body0), side1 = QuickSide(body1);
    if (side0 < 0 || side1 < 0) return QuickConvexCreate::CreateCollisionAlgorithm(ci, body0, body1);
    static_assert(sizeof(BodyPairAlgorithm) <= sizeof(btCompoundCompoundCollisionAlgorithm),
                  "made in the dispatcher's pool, whose blocks fit Bullet's largest algorithm");
    void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(BodyPairAlgorithm));
    return new (mem) BodyPairAlgorithm(ci, body0, body1, *usual_, side0 > 0 && side1 > 0);
}

} // namespace fr::phys
