/*
 * Makes one shape in code and uses it for both drawing and collision. Start samples a curve into
 * strips, turns each into a top quad and two side quads, and closes the high end. The same
 * vertices and triangles then go to the drawn mesh and to the collider.
 */
#include "track/TrackRamp.h"

#include <algorithm>

#include "physics/GroundSurfaceInstance.h"
#include "platform/core/Reflection.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/Physics.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"

namespace fr {

FR_COMPONENT(TrackRamp, t) {
    t.Field("length", &TrackRamp::length);
    t.Field("width", &TrackRamp::width);
    t.Field("height", &TrackRamp::height);
    t.Field("segments", &TrackRamp::segments);
    t.Field("surfaceType", &TrackRamp::surfaceType);
    t.Field("material", &TrackRamp::material);
    t.Field("physics", &TrackRamp::physics);
}

void TrackRamp::Start() {
    const float w = width * 0.5f;
    const int n = std::max(1, segments);
    // Gives a point of the side profile, x along the ramp and y up. With the defaults, i = 4 of 8
    // gives u = 0.5, so 6 m along and 0.15 m high.
    auto at = [&](int i) {
        float u = float(i) / float(n);
        return Vec2{length * u, height * u * u};
    };
    std::vector<Vec3> v;
    std::vector<int> tri;
    std::vector<Color> colors;
    const Color paint{0.95f, 0.78f, 0.1f, 1}, dark{0.12f, 0.12f, 0.12f, 1};
    // Each quad brings its own four vertices, so neighbours share none: the colour bands stay
    // sharp and each piece keeps its own flat normal.
    auto quad = [&](Vec3 a, Vec3 b, Vec3 c, Vec3 d, Color col) { // clockwise seen from outside
        int k = int(v.size());
        v.insert(v.end(), {a, b, c, d});
        tri.insert(tri.end(), {k, k + 1, k + 2, k, k + 2, k + 3});
        colors.insert(colors.end(), 4, col);
    };
    for (int i = 0; i < n; ++i) {
        Vec2 p = at(i), q = at(i + 1);
        quad({-w, p.y, p.x}, {-w, q.y, q.x}, {w, q.y, q.x}, {w, p.y, p.x}, i % 2 ? paint : dark);
        // Sides: the strip under this piece of slope, down to the road.
        quad({-w, 0, p.x}, {-w, 0, q.x}, {-w, q.y, q.x}, {-w, p.y, p.x}, paint);
        quad({w, p.y, p.x}, {w, q.y, q.x}, {w, 0, q.x}, {w, 0, p.x}, paint);
    }
    const Vec2 lip = at(n);
    quad({w, lip.y, lip.x}, {-w, lip.y, lip.x}, {-w, 0, lip.x}, {w, 0, lip.x}, dark);

    auto mesh = std::make_shared<Mesh>();
    mesh->SetVertices(v);
    mesh->SetTriangles(tri);
    mesh->SetUV(std::vector<Vec2>(v.size()));
    mesh->SetColors(std::move(colors));
    mesh->RecalculateNormals();
    if (!GetComponent<MeshFilter>()) gameObject().AddComponent<MeshFilter>()->SetOwnMesh(mesh);
    MeshRenderer* r = GetComponent<MeshRenderer>();
    if (!r) r = gameObject().AddComponent<MeshRenderer>();
    if (material)
        r->SetSharedMaterial(material);
    else
        r->material()->vertexColor = true;
    auto* col = gameObject().AddComponent<MeshCollider>();
    col->material = physics;
    // v and tri are moved from here, so this stays after their last use.
    col->SetMesh(std::move(v), std::move(tri));
    if (!GetComponent<GroundSurfaceInstance>())
        gameObject().AddComponent<GroundSurfaceInstance>()->surfaceType = surfaceType;
    // An object already given a layer other than 0 keeps it.
    if (int l = Physics::NameToLayer("Road"); l >= 0 && gameObject().layer == 0) gameObject().layer = l;
}

} // namespace fr
