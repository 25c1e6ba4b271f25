#pragma once
// Inside the physics service only: a convex collider against a static triangle mesh.
#include <btBulletDynamicsCommon.h>

#include <BulletCollision/CollisionDispatch/btConvexConcaveCollisionAlgorithm.h>

#include "platform/physics/PooledCreate.h"

namespace fr::phys {

/// One convex collider as a triangle mesh sees it: the box Bullet gathers the mesh's triangles in,
/// and the collider's own turned box, which rules out most of those triangles. A triangle ruled out
/// lies farther from the collider than any contact point Bullet keeps (its breaking distance), even
/// after the turned extra passes that gather several points, so Bullet would add no point for it.
struct ConvexReach {
    btVector3 lo, hi; ///< Bullet's gathering box in the mesh's frame, a little larger
    btScalar reach;   ///< m from the turned box within which a triangle may still make a point

    ConvexReach() = default; ///< left unset, for lists filled as they are used
    /// `inMesh` is the collider's pose in the mesh's frame; `breaking` the contact list's breaking
    /// distance. The shape must outlive the reach.
    ConvexReach(const btCollisionShape& shape, const btTransform& inMesh, btScalar meshMargin,
                btScalar breaking);

    /// Whether a triangle (in the mesh's frame) may make a contact point with the collider.
    bool MayTouch(const btVector3* tri) const;

    /// Widens MayReach to every pose the collider can take while each point of its turned box moves
    /// less than `room[k]` along the mesh's axis k and each of its axes less than `turn` (the length
    /// of the difference of the unit vectors; twice the sine of half the angle turned).
    void Widen(const btVector3& room, btScalar turn) {
        room_ = room;
        turn_ = turn;
    }
    /// Whether the triangle may pass MayTouch at some pose within the widened room. Where it does not,
    /// MayTouch is false at all of them:
    /// - Bullet's gathering box at such a pose lies inside this one grown by `room` (a face of a point
    ///   set's box moves no more than its points), so a triangle clear of the grown box is clear of it;
    /// - the turned box's extent along the triangle's normal n moves less than |n| . room;
    /// - along an axis u of the turned box, the triangle's extent is measured on a turned axis v from
    ///   a moved centre: a vertex at distance d from the centre shifts by less than
    ///   turn * d + |v| . room, and |v| . room < |u| . room + turn * (room.x + room.y + room.z).
    bool MayReach(const btVector3* tri) const;

  private:
    void Turn() const;

    const btCollisionShape* shape_;
    btTransform inMesh_;
    btVector3 room_{0, 0, 0};
    btScalar turn_ = 0;
    // The turned box, made when the first triangle meets the gathering box.
    mutable bool turned_;
    mutable btVector3 centre_; ///< in the mesh's frame
    mutable btMatrix3x3 axes_; ///< the collider's axes (columns) in the mesh's frame
    mutable btVector3 half_;   ///< half sizes, the collider's margin included
};

/// Bullet's own convex-against-mesh algorithm, except that a step in which the collider has no
/// contact point with the mesh and no triangle comes within its reach is skipped: Bullet would find
/// nothing and change nothing then. A vehicle's colliders near a barrier or the road's edge meet the
/// boxes of many long triangles without coming near any of them. In the steps Bullet does go
/// through, it is handed only the triangles within reach: for each of the others it would make a
/// convex-convex algorithm, find no point and drop it again.
class ConvexMeshAlgorithm : public btConvexConcaveCollisionAlgorithm {
  public:
    ConvexMeshAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* body0,
                        const btCollisionObjectWrapper* body1, bool swapped)
        : btConvexConcaveCollisionAlgorithm(ci, body0, body1, swapped), swapped_(swapped) {}

    void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                          const btDispatcherInfo& info, btManifoldResult* out) override;

    template <bool kSwapped>
    using Create = PooledCreate<ConvexMeshAlgorithm, kSwapped>;

  private:
    /// Whether the collider's reach decides for this pair: a plain convex collider against a triangle
    /// mesh, with its one contact list (in manifolds_) and no distance asked beyond contact.
    bool Reachable(const btCollisionObjectWrapper* convexWrap, const btCollisionObjectWrapper* meshWrap,
                   const btManifoldResult& out);

    bool swapped_;
    btManifoldArray manifolds_; ///< scratch, kept so a step allocates nothing
};

} // namespace fr::phys
