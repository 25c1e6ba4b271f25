#include "platform/physics/ConvexMeshAlgorithm.h"

#include <BulletCollision/CollisionShapes/btConcaveShape.h>
#include <LinearMath/btAabbUtil2.h>
#include <cmath>

namespace fr::phys {

namespace {

constexpr btScalar kBoxSlack = 0.05f; // m added to Bullet's gathering box: rounding never decides
// The turned extra passes move one shape by up to Bullet's breaking threshold, and a point they find
// is measured back on the unturned shapes: up to twice that nearer than the shapes really are.
constexpr btScalar kTurnSlack = 2 * 0.02f; // m
constexpr btScalar kRoundSlack = 0.02f;    // m, rounding of the turned box and of the triangle tests

/// The triangles reported that may touch the collider, in the order reported, as long as there
/// are few of them.
class NearTriangles : public btTriangleCallback {
  public:
    static constexpr int kMost = 32;
    struct Tri {
        btVector3 v[3];
        int part, index;
    };

    explicit NearTriangles(const ConvexReach& r) : r_(r) {}
    void processTriangle(btVector3* t, int part, int index) override {
        if (!r_.MayTouch(t)) return;
        if (count < kMost) tris[count] = Tri{{t[0], t[1], t[2]}, part, index};
        ++count;
    }
    bool Kept() const { return count <= kMost; }

    int count = 0;
    Tri tris[kMost];

  private:
    const ConvexReach& r_;
};

/// The mesh as Bullet's pass sees it, less the triangles out of the collider's reach: Bullet would
/// make an algorithm for each of them, find no point and drop it again. With `near`, the triangles
/// are those gathered there (from a box holding Bullet's, in the same order); else they are walked
/// again.
class TrianglesInReach : public btConcaveShape {
  public:
    TrianglesInReach(const btConcaveShape& mesh, const ConvexReach& reach, const NearTriangles* near)
        : mesh_(mesh), reach_(reach), near_(near) {
        m_shapeType = mesh.getShapeType();
        m_userPointer = mesh.getUserPointer();
        m_userIndex = mesh.getUserIndex();
        m_collisionMargin = mesh.getMargin();
    }
    void processAllTriangles(btTriangleCallback* callback, const btVector3& lo,
                             const btVector3& hi) const override {
        if (near_) {
            // Those outside Bullet's box are left out by Bullet's own first test.
            for (int i = 0; i < near_->count; ++i) {
                NearTriangles::Tri t = near_->tris[i];
                callback->processTriangle(t.v, t.part, t.index);
            }
            return;
        }
        Filter filter(callback, reach_);
        mesh_.processAllTriangles(&filter, lo, hi);
    }
    void getAabb(const btTransform& t, btVector3& lo, btVector3& hi) const override {
        mesh_.getAabb(t, lo, hi);
    }
    void setLocalScaling(const btVector3&) override {}
    const btVector3& getLocalScaling() const override { return mesh_.getLocalScaling(); }
    void calculateLocalInertia(btScalar mass, btVector3& inertia) const override {
        mesh_.calculateLocalInertia(mass, inertia);
    }
    const char* getName() const override { return mesh_.getName(); }

  private:
    class Filter : public btTriangleCallback {
      public:
        Filter(btTriangleCallback* next, const ConvexReach& reach) : next_(next), reach_(reach) {}
        void processTriangle(btVector3* t, int part, int index) override {
            if (reach_.MayTouch(t)) next_->processTriangle(t, part, index);
        }

      private:
        btTriangleCallback* next_;
        const ConvexReach& reach_;
    };

    const btConcaveShape& mesh_;
    const ConvexReach& reach_;
    const NearTriangles* near_;
};

} // namespace

ConvexReach::ConvexReach(const btCollisionShape& shape, const btTransform& inMesh, btScalar meshMargin,
                         btScalar breaking)
    : reach(breaking + meshMargin + kTurnSlack + kRoundSlack), shape_(&shape), inMesh_(inMesh),
      turned_(false) {
    shape.getAabb(inMesh, lo, hi);
    const btScalar grow = meshMargin + kBoxSlack;
    lo -= btVector3(grow, grow, grow);
    hi += btVector3(grow, grow, grow);
}

void ConvexReach::Turn() const {
    btVector3 localLo, localHi;
    shape_->getAabb(btTransform::getIdentity(), localLo, localHi);
    centre_ = inMesh_ * ((localLo + localHi) * 0.5f);
    half_ = (localHi - localLo) * 0.5f;
    axes_ = inMesh_.getBasis();
    turned_ = true;
}

bool ConvexReach::MayTouch(const btVector3* tri) const {
    if (!TestTriangleAgainstAabb2(tri, lo, hi)) return false; // Bullet's own first test
    if (!turned_) Turn();
    // The triangle's plane: the turned box must reach it.
    btVector3 n = (tri[1] - tri[0]).cross(tri[2] - tri[0]);
    const btScalar len = n.length();
    if (!(len > SIMD_EPSILON)) return true; // a sliver: no plane to go by
    n /= len;
    const btScalar radius = std::fabs(n.dot(axes_.getColumn(0))) * half_.x() +
                            std::fabs(n.dot(axes_.getColumn(1))) * half_.y() +
                            std::fabs(n.dot(axes_.getColumn(2))) * half_.z();
    if (std::fabs(n.dot(centre_ - tri[0])) > radius + reach) return false;
    // The turned box's own axes: the triangle must reach the box along each.
    for (int i = 0; i < 3; ++i) {
        const btVector3 a = axes_.getColumn(i);
        btScalar p0 = a.dot(tri[0] - centre_), p1 = a.dot(tri[1] - centre_), p2 = a.dot(tri[2] - centre_);
        const btScalar lo3 = std::min(p0, std::min(p1, p2)), hi3 = std::max(p0, std::max(p1, p2));
        if (lo3 > half_[i] + reach || hi3 < -half_[i] - reach) return false;
    }
    return true;
}

bool ConvexReach::MayReach(const btVector3* tri) const {
    if (!TestTriangleAgainstAabb2(tri, lo - room_, hi + room_)) return false;
    if (!turned_) Turn();
    btVector3 n = (tri[1] - tri[0]).cross(tri[2] - tri[0]);
    const btScalar len = n.length();
    if (!(len > SIMD_EPSILON)) return true;
    n /= len;
    const btScalar radius = std::fabs(n.dot(axes_.getColumn(0))) * half_.x() +
                            std::fabs(n.dot(axes_.getColumn(1))) * half_.y() +
                            std::fabs(n.dot(axes_.getColumn(2))) * half_.z();
    if (std::fabs(n.dot(centre_ - tri[0])) > radius + reach + n.absolute().dot(room_)) return false;
    const btScalar turnedRoom = turn_ * (room_.x() + room_.y() + room_.z());
    btScalar far = -1; // the farthest vertex from the box's centre, measured when first needed
    for (int i = 0; i < 3; ++i) {
        const btVector3 a = axes_.getColumn(i);
        btScalar p0 = a.dot(tri[0] - centre_), p1 = a.dot(tri[1] - centre_), p2 = a.dot(tri[2] - centre_);
        const btScalar lo3 = std::min(p0, std::min(p1, p2)), hi3 = std::max(p0, std::max(p1, p2));
        const btScalar limit = half_[i] + reach + a.absolute().dot(room_) + turnedRoom;
        if (lo3 <= limit && hi3 >= -limit) continue;
        if (far < 0)
            far = std::sqrt(std::max((tri[0] - centre_).length2(),
                                     std::max((tri[1] - centre_).length2(), (tri[2] - centre_).length2())));
        const btScalar turned = limit + turn_ * far;
        if (lo3 > turned || hi3 < -turned) return false;
    }
    return true;
}

void ConvexMeshAlgorithm::processCollision(const btCollisionObjectWrapper* body0,
                                           const btCollisionObjectWrapper* body1,
                                           const btDispatcherInfo& info, btManifoldResult* out) {
    const btCollisionObjectWrapper* convexWrap = swapped_ ? body1 : body0;
    const btCollisionObjectWrapper* meshWrap = swapped_ ? body0 : body1;
    if (!Reachable(convexWrap, meshWrap, *out)) {
        btConvexConcaveCollisionAlgorithm::processCollision(body0, body1, info, out);
        return;
    }
    const auto* mesh = static_cast<const btConcaveShape*>(meshWrap->getCollisionShape());
    const ConvexReach reach(*convexWrap->getCollisionShape(),
                            meshWrap->getWorldTransform().inverse() * convexWrap->getWorldTransform(),
                            mesh->getMargin(), manifolds_[0]->getContactBreakingThreshold());
    NearTriangles near(reach);
    const bool clear = manifolds_[0]->getNumContacts() == 0;
    if (clear) {
        // No point to keep: the step is skipped unless some triangle comes within reach.
        mesh->processAllTriangles(&near, reach.lo, reach.hi);
        if (near.count == 0) return;
    }
    // Bullet's pass, over a stand-in for the mesh that leaves out the triangles out of reach.
    const TrianglesInReach inReach(*mesh, reach, clear && near.Kept() ? &near : nullptr);
    const btCollisionObjectWrapper stand(meshWrap->m_parent, &inReach, meshWrap->getCollisionObject(),
                                         meshWrap->getWorldTransform(), meshWrap->m_partId,
                                         meshWrap->m_index);
    btConvexConcaveCollisionAlgorithm::processCollision(swapped_ ? &stand : body0, swapped_ ? body1 : &stand,
                                                        info, out);
}

bool ConvexMeshAlgorithm::Reachable(const btCollisionObjectWrapper* convexWrap,
                                    const btCollisionObjectWrapper* meshWrap, const btManifoldResult& out) {
    if (meshWrap->getCollisionShape()->getShapeType() != TRIANGLE_MESH_SHAPE_PROXYTYPE ||
        out.m_closestPointDistanceThreshold > 0 || !convexWrap->getCollisionShape()->isConvex())
        return false;
    manifolds_.resize(0);
    getAllContactManifolds(manifolds_);
    return manifolds_.size() == 1;
}

} // namespace fr::phys
