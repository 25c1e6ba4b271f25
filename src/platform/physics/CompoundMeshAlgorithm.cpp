#include "platform/physics/CompoundMeshAlgorithm.h"

#include "platform/physics/ConvexMeshAlgorithm.h"

#include <BulletCollision/CollisionShapes/btConcaveShape.h>
#include <LinearMath/btAabbUtil2.h>
#include <array>

namespace fr::phys {

namespace {

constexpr int kMaxChildren = 24; // bodies with more colliders always go the whole way

/// Whether any triangle reported may touch one of the colliders.
class AnyTriangleNear : public btTriangleCallback {
  public:
    AnyTriangleNear(const ConvexReach* reaches, int count) : reaches_(reaches), count_(count) {}
    void processTriangle(btVector3* t, int, int) override {
        if (any) return;
        for (int i = 0; i < count_; ++i)
            if (reaches_[i].MayTouch(t)) {
                any = true;
                return;
            }
    }
    bool any = false;

  private:
    const ConvexReach* reaches_;
    int count_;
};

} // namespace

void CompoundMeshAlgorithm::processCollision(const btCollisionObjectWrapper* body0,
                                             const btCollisionObjectWrapper* body1,
                                             const btDispatcherInfo& info, btManifoldResult* out) {
    if (NothingNear(m_isSwapped ? body1 : body0, m_isSwapped ? body0 : body1, *out)) return;
    btCompoundCollisionAlgorithm::processCollision(body0, body1, info, out);
}

bool CompoundMeshAlgorithm::NothingNear(const btCollisionObjectWrapper* compoundWrap,
                                        const btCollisionObjectWrapper* meshWrap,
                                        const btManifoldResult& out) {
    const btCollisionShape* meshShape = meshWrap->getCollisionShape();
    if (meshShape->getShapeType() != TRIANGLE_MESH_SHAPE_PROXYTYPE || out.m_closestPointDistanceThreshold > 0)
        return false;
    const auto* compound = static_cast<const btCompoundShape*>(compoundWrap->getCollisionShape());
    const int n = m_childCollisionAlgorithms.size();
    if (compound->getUpdateRevision() != m_compoundShapeRevision || n != compound->getNumChildShapes() ||
        n > kMaxChildren)
        return false;
    btVector3 meshLo, meshHi;
    meshShape->getAabb(meshWrap->getWorldTransform(), meshLo, meshHi);
    const btTransform toMesh = meshWrap->getWorldTransform().inverse();
    const btScalar meshMargin = static_cast<const btConcaveShape*>(meshShape)->getMargin();
    std::array<ConvexReach, kMaxChildren> reaches;
    int count = 0;
    btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi = -lo;
    for (int i = 0; i < n; ++i) {
        const btCollisionShape* child = compound->getChildShape(i);
        const btTransform childWorld = compoundWrap->getWorldTransform() * compound->getChildTransform(i);
        btVector3 a, b;
        child->getAabb(childWorld, a, b);
        const bool overlaps = TestAabbAgainstAabb2(a, b, meshLo, meshHi);
        btCollisionAlgorithm* algo = m_childCollisionAlgorithms[i];
        if (!algo) {
            // Bullet would make this child's algorithm now.
            if (overlaps &&
                (!gCompoundChildShapePairCallback || gCompoundChildShapePairCallback(meshShape, child)))
                return false;
            continue;
        }
        if (!overlaps || !child->isConvex()) return false; // Bullet would drop it, or it is not a plain shape
        manifolds_.resize(0);
        algo->getAllContactManifolds(manifolds_);
        if (manifolds_.size() != 1 || manifolds_[0]->getNumContacts() > 0) return false;
        const ConvexReach& r = reaches[size_t(count++)] = ConvexReach(
            *child, toMesh * childWorld, meshMargin, manifolds_[0]->getContactBreakingThreshold());
        lo.setMin(r.lo);
        hi.setMax(r.hi);
    }
    if (count == 0) return true;
    AnyTriangleNear near(reaches.data(), count);
    static_cast<const btConcaveShape*>(meshShape)->processAllTriangles(&near, lo, hi);
    return !near.any;
}

} // namespace fr::phys
