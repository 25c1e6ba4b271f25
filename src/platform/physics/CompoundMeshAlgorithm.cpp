#include "platform/physics/CompoundMeshAlgorithm.h"

#include <BulletCollision/CollisionShapes/btConcaveShape.h>
#include <LinearMath/btAabbUtil2.h>
#include <array>

namespace fr::phys {

namespace {

constexpr int kMaxChildren = 24;      // bodies with more colliders always go the whole way
constexpr btScalar kBoxSlack = 0.05f; // m added to each collider's box: rounding never decides

struct Box {
    btVector3 lo, hi;
};

/// Whether any triangle reported touches one of the boxes, tested as Bullet's triangle callback
/// tests it before doing anything else.
class AnyTriangleNear : public btTriangleCallback {
  public:
    AnyTriangleNear(const std::array<Box, kMaxChildren>& boxes, int count) : boxes_(boxes), count_(count) {}
    void processTriangle(btVector3* t, int, int) override {
        if (any) return;
        for (int i = 0; i < count_; ++i)
            if (TestTriangleAgainstAabb2(t, boxes_[size_t(i)].lo, boxes_[size_t(i)].hi)) {
                any = true;
                return;
            }
    }
    bool any = false;

  private:
    const std::array<Box, kMaxChildren>& boxes_;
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
    const btScalar extra = static_cast<const btConcaveShape*>(meshShape)->getMargin() + kBoxSlack;
    const btVector3 slack(extra, extra, extra);
    std::array<Box, kMaxChildren> boxes;
    int count = 0;
    btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi = -lo;
    btManifoldArray manifolds;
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
        manifolds.resize(0);
        algo->getAllContactManifolds(manifolds);
        for (int m = 0; m < manifolds.size(); ++m)
            if (manifolds[m]->getNumContacts() > 0) return false;
        Box& box = boxes[size_t(count++)];
        child->getAabb(toMesh * childWorld, box.lo, box.hi);
        box.lo -= slack;
        box.hi += slack;
        lo.setMin(box.lo);
        hi.setMax(box.hi);
    }
    if (count == 0) return true;
    AnyTriangleNear near(boxes, count);
    static_cast<const btConcaveShape*>(meshShape)->processAllTriangles(&near, lo, hi);
    return !near.any;
}

} // namespace fr::phys
