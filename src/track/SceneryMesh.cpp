/*
 * Collects world-space triangles from simple solids and turns them into one child object with a
 * single mesh. The solids all end in Tri, which appends three corners and three colours, so both
 * lists stay the same length and no vertex is shared. Make copies the lists without clearing them,
 * so a later call would include the earlier solids again.
 */
#include "track/SceneryMesh.h"

#include <cmath>
#include <utility>

#include "platform/core/Engine.h"
#include "platform/render/Material.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"

namespace fr {

namespace {
Color Shade(Color c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }
} // namespace

// The point inside need only lie on the solid's inner side of the face. When the normal points
// towards it, b and c swap, so callers may pass corners in either order.
void SceneryMesh::Tri(Vec3 a, Vec3 b, Vec3 c, Color col, Vec3 inside) {
    // Wound as the track's road is: the cross product of the edges points away from the solid.
    if (Dot(Cross(b - a, c - a), (a + b + c) * (1.0f / 3) - inside) < 0) std::swap(b, c);
    verts_.insert(verts_.end(), {a, b, c});
    colors_.insert(colors_.end(), {col, col, col});
}

void SceneryMesh::Box(Vec3 c, Vec3 h, const Quat& rot, Color col) {
    Vec3 p[8];
    // The bits of i pick the sign on x, y and z: corner 5 (binary 101) is +x, -y, +z.
    for (int i = 0; i < 8; ++i)
        p[i] = c + rot * Vec3{(i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z};
    // Faces as corner quads, each wound so its normal points out.
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& f : faces) {
        Tri(p[f[0]], p[f[1]], p[f[2]], col, c);
        Tri(p[f[0]], p[f[2]], p[f[3]], col, c);
    }
}

void SceneryMesh::Cone(Vec3 base, float r, float height, int sides, Color col) {
    Vec3 tip = base + Vec3{0, height, 0};
    for (int i = 0; i < sides; ++i) {
        float a0 = 2 * kPi * float(i) / float(sides), a1 = 2 * kPi * float(i + 1) / float(sides);
        Vec3 p0 = base + Vec3{r * std::sin(a0), 0, r * std::cos(a0)};
        Vec3 p1 = base + Vec3{r * std::sin(a1), 0, r * std::cos(a1)};
        // A point on the axis at 0.3 of the height lies inside the cone, so it orients both
        // sloping faces and base.
        Vec3 mid = base + Vec3{0, height * 0.3f, 0};
        Tri(p0, tip, p1, col, mid);
        Tri(p0, p1, base, Shade(col, 0.8f), mid);
    }
}

// The sides and the top are closed, but the underside is left open.
void SceneryMesh::Prism(Vec3 base, float r, float height, int sides, Color col) {
    Vec3 up{0, height, 0};
    for (int i = 0; i < sides; ++i) {
        float a0 = 2 * kPi * float(i) / float(sides), a1 = 2 * kPi * float(i + 1) / float(sides);
        Vec3 p0 = base + Vec3{r * std::sin(a0), 0, r * std::cos(a0)};
        Vec3 p1 = base + Vec3{r * std::sin(a1), 0, r * std::cos(a1)};
        Vec3 mid = base + up * 0.5f;
        Tri(p0, p0 + up, p1 + up, col, mid);
        Tri(p0, p1 + up, p1, col, mid);
        Tri(base + up, p1 + up, p0 + up, col, mid);
    }
}

void SceneryMesh::Disc(Vec3 c, float r, int sides, Color col) {
    for (int i = 0; i < sides; ++i) {
        float a0 = 2 * kPi * float(i) / float(sides), a1 = 2 * kPi * float(i + 1) / float(sides);
        Tri(c, c + Vec3{r * std::sin(a0), 0, r * std::cos(a0)},
            c + Vec3{r * std::sin(a1), 0, r * std::cos(a1)}, col, c - Vec3{0, 1, 0});
    }
}

void SceneryMesh::Rock(Vec3 c, float s, const float j[6], Color col) {
    const Vec3 dirs[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    Vec3 p[6];
    // A jitter of 0 to 1 puts a corner at 0.7 to 1.3 times s from the centre.
    for (int i = 0; i < 6; ++i) p[i] = c + dirs[i] * (s * (0.7f + 0.6f * j[i]));
    p[2].y = c.y + s * (0.4f + 0.5f * j[2]); // squat rather than pointed
    const int faces[8][3] = {{2, 4, 0}, {2, 0, 5}, {2, 5, 1}, {2, 1, 4},
                             {3, 0, 4}, {3, 5, 0}, {3, 1, 5}, {3, 4, 1}};
    for (const auto& f : faces) Tri(p[f[0]], p[f[1]], p[f[2]], Shade(col, 0.85f + 0.15f * j[f[1]]), c);
}

GameObject* SceneryMesh::Make(Engine& e, const char* name, Transform* parent, const Material& look) {
    GameObject* o = e.CreateObject(name, parent);
    std::vector<Vec3> local = verts_;
    // Corners become local to the new object, so a moved or turned parent does not shift the
    // scenery.
    for (Vec3& v : local) v = o->transform().InverseTransformPoint(v);
    std::vector<int> tris(local.size());
    for (size_t i = 0; i < tris.size(); ++i) tris[i] = int(i);
    auto mesh = std::make_shared<Mesh>();
    mesh->SetVertices(std::move(local));
    mesh->SetColors(colors_);
    mesh->SetTriangles(std::move(tris));
    mesh->RecalculateNormals();
    o->AddComponent<MeshFilter>()->SetOwnMesh(mesh);
    auto* r = o->AddComponent<MeshRenderer>();
    *r->material() = look;
    // Set after the look is copied in, which would otherwise overwrite it.
    r->material()->vertexColor = true;
    return o;
}

} // namespace fr
