#include "track/TrackRamp.h"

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
    t.Field("surfaceType", &TrackRamp::surfaceType);
    t.Field("material", &TrackRamp::material);
    t.Field("physics", &TrackRamp::physics);
}

void TrackRamp::Start() {
    const float w = width * 0.5f;
    // Foot at z = 0 on the road, lip at z = length; faces: slope, back wall, two sides.
    const Vec3 fl{-w, 0, 0}, fr{w, 0, 0}, tl{-w, height, length}, tr{w, height, length};
    const Vec3 bl{-w, 0, length}, br{w, 0, length};
    std::vector<Vec3> v{fl, tl, tr, fr, tr, tl, bl, br, fl, bl, tl, fr, tr, br};
    std::vector<int> tri{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 8, 9, 10, 11, 12, 13};
    std::vector<Color> colors(v.size(), Color{0.95f, 0.78f, 0.1f, 1});
    for (int k = 4; k < 8; ++k) colors[size_t(k)] = Color{0.12f, 0.12f, 0.12f, 1};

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
    col->SetMesh(std::move(v), std::move(tri));
    if (!GetComponent<GroundSurfaceInstance>())
        gameObject().AddComponent<GroundSurfaceInstance>()->surfaceType = surfaceType;
    if (int l = Physics::NameToLayer("Road"); l >= 0 && gameObject().layer == 0) gameObject().layer = l;
}

} // namespace fr
