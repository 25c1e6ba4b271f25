#pragma once
// Colliders: the shapes of bodies and of static geometry. A collider on an object with a rigid
// body, or on any child below one, is part of that body (one compound a body, each collider at its
// pose relative to the body). A collider with no body above it is static geometry. Triggers report
// overlaps and never push; they see only bodies, and casts never see them.
//
// Fields may be changed at any time; the change reaches the simulation at the next physics step.
#include <cstdint>
#include <vector>

#include "platform/core/Component.h"
#include "platform/physics/PhysicsTypes.h"

namespace fr {

namespace phys {
struct WorldImpl;
struct ColliderRec;
} // namespace phys

/// What a collider looks like, in its object's unscaled local space.
struct ShapeDesc {
    enum class Kind : uint8_t { Box, Sphere, Capsule, ConvexMesh, TriangleMesh };
    Kind kind = Kind::Box;
    Vec3 center;                                 ///< local offset
    Vec3 size{1, 1, 1};                          ///< box: full extents
    float radius = 0.5f;                         ///< sphere, capsule
    float height = 2.0f;                         ///< capsule: total length including the caps
    int direction = 1;                           ///< capsule axis: 0 x, 1 y, 2 z
    const std::vector<Vec3>* vertices = nullptr; ///< meshes
    const std::vector<int>* triangles = nullptr; ///< triangle mesh: three indices a triangle
    uint64_t meshVersion = 0;

    bool SameShape(const ShapeDesc& o) const; ///< equal in everything the simulation uses
};

class Collider : public Component {
  public:
    ~Collider() override;

    Vec3 center;              ///< m, offset in the object's local space (scaled by it)
    bool isTrigger = false;   ///< reports overlaps instead of colliding
    PhysicsMaterial material; ///< friction and bounciness

    /// The body this collider belongs to (its own object's or an ancestor's), or null.
    RigidBody* attachedRigidbody() const;
    virtual ShapeDesc Describe() const = 0;

    void OnEnable() override;
    void OnDisable() override;

  private:
    friend class PhysicsWorld;
    friend struct phys::ColliderRec;
    friend struct phys::WorldImpl;
    phys::ColliderRec* rec_ = nullptr; ///< set while the collider is in a world
};

class BoxCollider : public Collider {
  public:
    Vec3 size{1, 1, 1}; ///< m, full extents before the object's scale
    ShapeDesc Describe() const override;
};

class SphereCollider : public Collider {
  public:
    float radius = 0.5f; ///< m, scaled by the largest axis of the object's scale
    ShapeDesc Describe() const override;
};

class CapsuleCollider : public Collider {
  public:
    float radius = 0.5f; ///< m
    float height = 2.0f; ///< m, end to end including both caps; never shorter than 2 x radius
    int direction = 1;   ///< axis of the capsule: 0 x, 1 y, 2 z
    ShapeDesc Describe() const override;
};

} // namespace fr
