#pragma once
// A collider from a vertex list: a convex hull (on bodies; `convex`) or a triangle mesh (static
// geometry only; on a body a triangle mesh is used as its convex hull). The mesh is copied when
// the collider is built: after editing `vertices` or `triangles` in place, call Rebuild().
#include <vector>

#include "platform/physics/Collider.h"
#include "platform/render/Mesh.h"

namespace fr {

class MeshCollider : public Collider {
  public:
    bool convex = false;        ///< hull of the vertices instead of the triangles
    std::vector<Vec3> vertices; ///< m, object local space
    std::vector<int> triangles; ///< three vertex indices a triangle
    MeshPtr sharedMesh;         ///< a named mesh whose vertices and triangles fill empty lists when enabled

    /// Replaces the mesh; the collider is rebuilt at the next physics step.
    void SetMesh(std::vector<Vec3> verts, std::vector<int> tris);
    /// The vertices or triangles were edited in place: rebuild at the next physics step.
    void Rebuild() { ++meshVersion_; }
    ShapeDesc Describe() const override;
    void OnEnable() override;

  private:
    uint64_t meshVersion_ = 1;
};

} // namespace fr
