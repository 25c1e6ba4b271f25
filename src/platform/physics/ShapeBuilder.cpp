// Bullet shapes from collider descriptions, with the object's scale baked in, and the volume and
// inertia each shape contributes to its body.
#include <algorithm>
#include <cmath>

#include "platform/core/Log.h"
#include "platform/physics/PhysicsInternal.h"
#include "platform/physics/SupportHull.h"

namespace fr::phys {

namespace {

constexpr float kMinExtent = 1e-4f;  // m; degenerate sizes are clamped to this
constexpr float kHullMargin = 0.01f; // m; Bullet grows hulls by their margin, so keep it small

Vec3 AbsVec(Vec3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }
float MaxComp(Vec3 v) { return std::max(v.x, std::max(v.y, v.z)); }

// Treats the box as solid, with inertia per unit of mass. Sides 2, 4, 6 give volume 48, x inertia
// (16 + 36) / 12 = 4.33 and inner radius 1, half the shortest side.
void BoxMass(ColliderRec& r, Vec3 full) {
    r.volume = full.x * full.y * full.z;
    r.unitInertia = btVector3(full.y * full.y + full.z * full.z, full.x * full.x + full.z * full.z,
                              full.x * full.x + full.y * full.y) /
                    12.0f;
    r.innerRadius = 0.5f * std::min(full.x, std::min(full.y, full.z));
}

// Capsule of radius a and cylinder length l along `axis`: a cylinder plus two half spheres.
void CapsuleMass(ColliderRec& r, float a, float l, int axis) {
    float vc = kPi * a * a * l;
    float vh = 4.0f / 3.0f * kPi * a * a * a;
    float v = vc + vh;
    float mc = vc / v, mh = vh / v;
    float along = mc * a * a * 0.5f + mh * 0.4f * a * a;
    // The half spheres' terms move their inertia out to the capsule's middle: each one's centre of
    // mass lies 3/8 a beyond the cylinder's end. With l = 0 both values become 0.4 a * a, a solid
    // sphere's.
    float across =
        mc * (l * l / 12.0f + a * a * 0.25f) + mh * (0.4f * a * a + l * l * 0.25f + 0.375f * l * a);
    btVector3 in(across, across, across);
    in[axis] = along;
    r.volume = v;
    r.unitInertia = in;
    r.innerRadius = a;
}

// On failure r.shape is left as it was, because the hull is handed over only at the end.
bool HullFrom(ColliderRec& r, const std::vector<Vec3>& verts) {
    if (verts.empty()) return false;
    auto hull = std::make_unique<SupportHull>();
    Vec3 lo = Scale(verts[0], r.scale), hi = lo;
    for (Vec3 v : verts) {
        // The scale keeps its sign, so a mirrored object gets a mirrored hull; lo and hi are taken
        // after scaling and stay ordered.
        Vec3 p = Scale(v, r.scale);
        if (!p.isFinite()) return false;
        // Passing false puts off the bounds, which recalcLocalAabb then works out once for all the
        // points.
        hull->addPoint(ToBt(p), false);
        lo = Min(lo, p);
        hi = Max(hi, p);
    }
    hull->recalcLocalAabb();
    hull->setMargin(kHullMargin);
    // Must follow the last addPoint, since the room needed depends on the number of points.
    hull->ReserveTable();
    // The box around the hull stands in for its mass distribution.
    Vec3 full = Max(hi - lo, Vec3(kMinExtent, kMinExtent, kMinExtent));
    BoxMass(r, full);
    r.shape = std::move(hull);
    return true;
}

bool TriangleMesh(ColliderRec& r, const std::vector<Vec3>& verts, const std::vector<int>& tris) {
    if (verts.empty() || tris.size() < 3) return false;
    if (tris.size() % 3 != 0) {
        LogWarning("MeshCollider", r.collider->name() + ": triangle list length is not a multiple of 3");
        return false;
    }
    // Bullet follows the indices without checking them, so a bad one would read outside the
    // vertices.
    for (int i : tris)
        if (i < 0 || size_t(i) >= verts.size()) {
            LogWarning("MeshCollider", r.collider->name() + ": triangle index out of range");
            return false;
        }
    // Bullet's vertex array keeps only pointers into these buffers, so MeshData must own them for
    // as long as the shape lives. They must be completely filled before the array is made, as
    // growing them later could move them.
    auto m = std::make_unique<MeshData>();
    m->verts.reserve(verts.size() * 3);
    Vec3 lo = Scale(verts[0], r.scale), hi = lo;
    for (Vec3 v : verts) {
        Vec3 p = Scale(v, r.scale);
        if (!p.isFinite()) return false;
        m->verts.push_back(p.x);
        m->verts.push_back(p.y);
        m->verts.push_back(p.z);
        lo = Min(lo, p);
        hi = Max(hi, p);
    }
    m->indices = tris;
    m->array = std::make_unique<btTriangleIndexVertexArray>(int(tris.size() / 3), m->indices.data(),
                                                            int(3 * sizeof(int)), int(verts.size()),
                                                            m->verts.data(), int(3 * sizeof(btScalar)));
    // The flags ask for a compressed tree and for building it now; the edge pass below walks the
    // triangles through it.
    auto shape = std::make_unique<btBvhTriangleMeshShape>(m->array.get(), true, true);
    // Contacts on the inner edges of a split flat surface are bent back to the face normal.
    m->edgeInfo = std::make_unique<btTriangleInfoMap>();
    btGenerateInternalEdgeInfo(shape.get(), m->edgeInfo.get());
    Vec3 full = Max(hi - lo, Vec3(kMinExtent, kMinExtent, kMinExtent));
    BoxMass(r, full);
    // Moving the pointer leaves MeshData where it is, so the addresses Bullet holds stay valid.
    r.mesh = std::move(m);
    r.shape = std::move(shape);
    return true;
}

} // namespace

bool WorldImpl::BuildShape(ColliderRec& r) {
    // The shape goes before the mesh data it points into.
    r.shape.reset();
    r.mesh.reset();
    const ShapeDesc& d = r.desc;
    Vec3 s = AbsVec(r.scale);
    switch (d.kind) {
    case ShapeDesc::Kind::Box: {
        Vec3 full = Max(Scale(AbsVec(d.size), s), Vec3(kMinExtent, kMinExtent, kMinExtent));
        // Bullet takes half extents, while BoxMass takes full sides.
        r.shape = std::make_unique<btBoxShape>(ToBt(full * 0.5f));
        BoxMass(r, full);
        break;
    }
    case ShapeDesc::Kind::Sphere: {
        // A sphere cannot stretch, so the largest scale wins: radius 0.5 at scale (1, 2, 3)
        // becomes 1.5.
        float rad = std::max(std::fabs(d.radius) * MaxComp(s), kMinExtent);
        r.shape = std::make_unique<btSphereShape>(rad);
        r.volume = 4.0f / 3.0f * kPi * rad * rad * rad;
        r.unitInertia = btVector3(1, 1, 1) * (0.4f * rad * rad);
        r.innerRadius = rad;
        break;
    }
    case ShapeDesc::Kind::Capsule: {
        int axis = Clamp(d.direction, 0, 2);
        // The wider of the two cross axes sets the radius. Along y at scale (1, 3, 2), radius 0.5
        // becomes 1.
        float radial = std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]);
        float rad = std::max(std::fabs(d.radius) * radial, kMinExtent);
        // The height includes both caps, but Bullet wants the cylinder alone: a scaled height of 6
        // with radius 1 gives 4. A height below two radii gives 0, a sphere.
        float len = std::max(std::fabs(d.height) * s[axis] - 2.0f * rad, 0.0f);
        if (axis == 0)
            r.shape = std::make_unique<btCapsuleShapeX>(rad, len);
        else if (axis == 1)
            r.shape = std::make_unique<btCapsuleShape>(rad, len);
        else
            r.shape = std::make_unique<btCapsuleShapeZ>(rad, len);
        CapsuleMass(r, rad, len, axis);
        break;
    }
    case ShapeDesc::Kind::ConvexMesh:
        if (!d.vertices || !HullFrom(r, *d.vertices)) return false;
        break;
    // Without a body, or as a trigger, the triangles themselves are used.
    case ShapeDesc::Kind::TriangleMesh:
        if (!d.vertices || !d.triangles) return false;
        // A body cannot carry a triangle mesh: it collides as the hull of its vertices.
        if (r.body && !r.trigger) {
            if (!HullFrom(r, *d.vertices)) return false;
        } else if (!TriangleMesh(r, *d.vertices, *d.triangles)) {
            return false;
        }
        break;
    }
    // Leads from the shape back to its record, which must therefore stay at this address while the
    // shape is in use.
    r.shape->setUserPointer(&r);
    return true;
}

} // namespace fr::phys

namespace fr {

// Only the fields the kind uses count, so a new radius on a Box changes nothing. Scale is not
// compared here, although BuildShape bakes it in.
bool ShapeDesc::SameShape(const ShapeDesc& o) const {
    if (kind != o.kind || !(center == o.center)) return false;
    switch (kind) {
    case Kind::Box:
        return size == o.size;
    case Kind::Sphere:
        return radius == o.radius;
    case Kind::Capsule:
        return radius == o.radius && height == o.height && direction == o.direction;
    case Kind::ConvexMesh:
    case Kind::TriangleMesh:
        // A missing list counts as length 0, so it is not dereferenced.
        return vertices == o.vertices && triangles == o.triangles && meshVersion == o.meshVersion &&
               (vertices ? vertices->size() : 0) == (o.vertices ? o.vertices->size() : 0) &&
               (triangles ? triangles->size() : 0) == (o.triangles ? o.triangles->size() : 0);
    }
    return false;
}

} // namespace fr
