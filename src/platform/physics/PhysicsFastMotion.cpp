// Fast-motion tracing: a body that moves more than its smallest half size in a step is traced along
// its motion and stopped at the static or kinematic surface it would have crossed.
#include <algorithm>
#include <cmath>

#include "platform/physics/PhysicsInternal.h"
#include "platform/physics/SupportHull.h"

namespace fr::phys {

namespace {

// Cosine between the motion and a surface's normal under which the motion only grazes it.
constexpr float kGrazing = 1e-3f;
// m a traced body is left inside the surface it hit, so the next step's contact reports the hit.
constexpr float kLeftInside = 0.02f;

// Nearest surface along a fast body's path, seen as that body's pair filter sees it.
class SweepCallback : public btCollisionWorld::RayResultCallback {
  public:
    SweepCallback(const WorldImpl& w, const BodyRec& b) : world_(w), body_(b) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* co = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        auto* f = static_cast<const FilterInfo*>(co->getUserPointer());
        // Only what stands still stops a body here: another body in the way moves too, and the
        // solver shares the blow between them (a car nudging a loose bumper or the car ahead must
        // not stop dead as against a wall).
        return f && !f->trigger && co->hasContactResponse() && co->isStaticOrKinematicObject() &&
               PairAllowed(body_.filter, *f);
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        int index = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        ColliderRec* c = world_.ColliderAt(r.m_collisionObject, index);
        if (!c || !((body_.filter.collidesWith >> c->layer) & 1u)) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        normal = normalInWorldSpace
                     ? r.m_hitNormalLocal
                     : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        return r.m_hitFraction;
    }
    btVector3 normal{0, 1, 0};

  private:
    const WorldImpl& world_;
    const BodyRec& body_;
};

} // namespace

void WorldImpl::NoteFastBodies(float dt) {
    fast.clear();
    if (fast.capacity() < bodies.size())
        fast.reserve(bodies.size() + 16); // as bodies come, not as they speed up
    for (auto& bp : bodies) {
        BodyRec& b = *bp;
        if (!b.inWorld || b.kinematic || !(b.ccdRadius > 0) || !b.body->isActive()) continue;
        float motion = b.body->getLinearVelocity().length() * dt;
        if (motion > b.ccdRadius) fast.push_back({&b, b.body->getWorldTransform().getOrigin()});
    }
}

void WorldImpl::ClampFastMotion() {
    // Bullet's own continuous collision skips compound shapes. A body that moved more than the
    // smallest half size of its colliders is traced instead: rays from where it was, along its motion,
    // as far as its bounding box reaches. If the box would have crossed a surface hit, the body is
    // pushed back out along the surface's normal and loses the speed it had into it; the contact of
    // the next step reports the speed it hit with.
    for (const FastBody& f : fast) {
        BodyRec& b = *f.body;
        btRigidBody& body = *b.body;
        btTransform w = body.getWorldTransform();
        btVector3 motion = w.getOrigin() - f.from;
        float len = motion.length();
        if (!(len > b.ccdRadius)) continue;
        btVector3 dir = motion / len;
        const btMatrix3x3& basis = w.getBasis();
        // How far the shape reaches along u from its centre of mass: the farthest point of its convex
        // children (their margins included, as the contacts see them). The bounding box reaches
        // further than a rounded or offset shape, and a body stopped at its box never touched the
        // wall: the crash went unreported.
        const int children = b.compound->getNumChildShapes();
        // The farthest of the children's points is the largest of their own farthest points: a
        // hull (costly, point by point) is skipped when a sphere round it stays short of the
        // farthest found so far. Boxes go first, then the hulls; the largest is the same in any order.
        auto childSupport = [&](int k, const btVector3& local) {
            const btCollisionShape* cs = b.compound->getChildShape(k);
            const btTransform& ct = b.compound->getChildTransform(k);
            const btVector3 d = ct.getBasis().transpose() * local;
            const btVector3 p = ct * static_cast<const btConvexShape*>(cs)->localGetSupportingVertex(
                                         d.fuzzyZero() ? btVector3(1, 0, 0) : d);
            return float(p.dot(local));
        };
        btVector3 lastU(0, 0, 0);
        float lastSupport = 0;
        bool haveLast = false;
        auto support = [&](const btVector3& u) {
            if (haveLast && u == lastU) return lastSupport; // the pose does not turn within the step
            btVector3 local = basis.transpose() * u;
            float best = -BT_LARGE_FLOAT;
            bool any = false;
            for (int k = 0; k < children; ++k) {
                const btCollisionShape* cs = b.compound->getChildShape(k);
                if (!cs->isConvex() || IsHullType(cs->getShapeType())) continue;
                best = std::max(best, childSupport(k, local));
                any = true;
            }
            const float localLength = local.length();
            for (int k = 0; k < children; ++k) {
                const btCollisionShape* cs = b.compound->getChildShape(k);
                if (!IsHullType(cs->getShapeType())) continue;
                const ColliderRec& c = *b.children[size_t(k)];
                if (any && c.hullRadius >= 0) {
                    const float reach = (b.compound->getChildTransform(k) * c.hullCenter).dot(local) +
                                        c.hullRadius * localLength;
                    // The rounding of either figure is far below this.
                    const float slack = 1e-3f + 1e-4f * std::fabs(reach);
                    if (reach + slack < best) continue;
                }
                best = std::max(best, childSupport(k, local));
                any = true;
            }
            float value = best;
            if (!any)
                value = local.dot(b.boxCenter) + std::fabs(local.x()) * b.boxHalf.x() +
                        std::fabs(local.y()) * b.boxHalf.y() + std::fabs(local.z()) * b.boxHalf.z();
            lastU = u;
            lastSupport = value;
            haveLast = true;
            return value;
        };
        // Traced from the centre of mass and from each collider's centre: a vehicle's centre of mass
        // may sit below its lowest collider, and a corner can lead into a thin wall the middle misses.
        // Where each ray goes does not hang on what the earlier ones hit, so the geometry along all
        // of them is readied at once.
        const float ahead = support(dir);
        rays.clear();
        if (rays.capacity() < size_t(children) + 1) rays.reserve(size_t(children) + 16);
        btVector3 raysLo = f.from, raysHi = f.from;
        for (int i = -1; i < children; ++i) {
            const btVector3 origin =
                f.from + (i < 0 ? btVector3(0, 0, 0) : basis * b.compound->getChildTransform(i).getOrigin());
            const float reach = len + std::max(0.0f, ahead - (origin - f.from).dot(dir));
            const btVector3 to = origin + dir * reach;
            rays.push_back({origin, to, reach});
            raysLo.setMin(origin);
            raysLo.setMin(to);
            raysHi.setMax(origin);
            raysHi.setMax(to);
        }
        {
            SweepCallback cb(*this, b);
            PrepareSweep(b, raysLo, raysHi, cb);
        }
        for (const Ray& ray : rays) {
            const btVector3& origin = ray.from;
            const float reach = ray.reach;
            SweepCallback cb(*this, b);
            RayTestNearBody(b, origin, ray.to, cb);
            if (!cb.hasHit()) continue;
            btVector3 n = cb.normal.normalized();
            float dn = dir.dot(n);
            if (dn > -kGrazing) continue; // along the surface or leaving it
            btVector3 hitPoint = origin + dir * (cb.m_closestHitFraction * reach);
            // The body may go no deeper into the plane than it was when the step began (one already
            // touching it is left to the contacts, but not let through a thin wall at speed); it is
            // pushed back out along the normal only, so a body skimming the ground keeps its speed.
            const float below = support(-n);
            float startDepth = below - (f.from - hitPoint).dot(n);
            float depth =
                below - (w.getOrigin() - hitPoint).dot(n) - std::max(0.0f, startDepth) - kLeftInside;
            if (depth <= 0) continue;
            w.setOrigin(w.getOrigin() + n * depth);
            body.setWorldTransform(w);
            body.setInterpolationWorldTransform(w);
            world->updateSingleAabb(&body);
            btVector3 v = body.getLinearVelocity();
            float vn = v.dot(n);
            if (vn < 0) {
                // The first hit of the step keeps the speed the body came in with; a later ray
                // sees only what the first one left.
                if (!b.hasImpact) b.impactVel = v;
                b.hasImpact = true;
                body.setLinearVelocity(v - n * vn);
            }
        }
    }
}

} // namespace fr::phys
