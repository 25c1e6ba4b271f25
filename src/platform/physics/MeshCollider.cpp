/*
 * Holds a collider's vertex and index lists, checks the indices, fills the lists from a named mesh
 * on enabling, and describes them to the shape builder with a version number that marks each
 * change.
 */
#include "platform/physics/MeshCollider.h"

#include "platform/core/Reflection.h"
#include "platform/render/MeshCodec.h"

namespace fr {

// Only declared here, so the link needs this template instantiated for MeshCollider's field list
// elsewhere.
template <typename T>
void ColliderFields(FieldList<T>& t); // Collider.cpp

FR_COMPONENT(MeshCollider, t) {
    ColliderFields(t);
    t.Field("convex", &MeshCollider::convex);
    t.Field("vertices", &MeshCollider::vertices);
    t.Field("triangles", &MeshCollider::triangles);
    t.Field("sharedMesh", &MeshCollider::sharedMesh);
    // An empty string means the list is valid. With 4 vertices the highest index allowed is 3; an
    // empty list passes.
    t.Rule("triangles", [](const MeshCollider& m) -> std::string {
        if (m.vertices.empty() && m.sharedMesh) return {}; // the named mesh fills both lists
        if (m.triangles.size() % 3 != 0)
            return "the list holds " + std::to_string(m.triangles.size()) + " indices, not three a triangle";
        for (size_t i = 0; i < m.triangles.size(); ++i)
            if (m.triangles[i] < 0 || size_t(m.triangles[i]) >= m.vertices.size())
                return "index " + std::to_string(i) + " names vertex " + std::to_string(m.triangles[i]) +
                       ", but there are " + std::to_string(m.vertices.size()) + " vertices";
        return {};
    });
}

void MeshCollider::OnEnable() {
    // Only `vertices` is tested, so triangles set without vertices are replaced too. Once filled,
    // enabling again keeps the lists and their version.
    if (sharedMesh && vertices.empty()) SetMesh(sharedMesh->vertices(), sharedMesh->triangles());
    Collider::OnEnable();
}

void MeshCollider::SetMesh(std::vector<Vec3> verts, std::vector<int> tris) {
    vertices = std::move(verts);
    triangles = std::move(tris);
    ++meshVersion_;
}

// The description points at this component's own vectors, so it must not outlive them. Those
// pointers stay the same after an edit in place; only `meshVersion` shows the change.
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
