#include "platform/physics/MeshCollider.h"

#include "platform/core/Reflection.h"

namespace fr {

template <typename T>
void ColliderFields(FieldList<T>& t); // Collider.cpp

FR_COMPONENT(MeshCollider, t) {
    ColliderFields(t);
    t.Field("convex", &MeshCollider::convex);
    t.Field("vertices", &MeshCollider::vertices);
    t.Field("triangles", &MeshCollider::triangles);
    t.Field("sharedMesh", &MeshCollider::sharedMesh);
}

void MeshCollider::OnEnable() {
    if (sharedMesh && vertices.empty()) SetMesh(sharedMesh->vertices(), sharedMesh->triangles());
    Collider::OnEnable();
}

void MeshCollider::SetMesh(std::vector<Vec3> verts, std::vector<int> tris) {
    vertices = std::move(verts);
    triangles = std::move(tris);
    ++meshVersion_;
}

ShapeDesc MeshCollider::Describe() const {
    ShapeDesc d;
    d.kind = convex ? ShapeDesc::Kind::ConvexMesh : ShapeDesc::Kind::TriangleMesh;
    d.center = center;
    d.vertices = &vertices;
    d.triangles = &triangles;
    d.meshVersion = meshVersion_;
    return d;
}

} // namespace fr
