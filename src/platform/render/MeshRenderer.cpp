/*
 * Finds the mesh to draw through the object's MeshFilter, derives its world bounds, and keeps the
 * renderer on the render system's list while enabled.
 */
#include "platform/render/MeshRenderer.h"

#include "platform/core/Engine.h"
#include "platform/core/Reflection.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/RenderSystem.h"

namespace fr {

FR_COMPONENT(MeshRenderer, t) { t.Field("material", &MeshRenderer::sharedMaterial); }

MeshFilter* MeshRenderer::meshFilter() const {
    MeshFilter* mf = filter_.get();
    // A filter already being destroyed counts as gone, so a replacement on the object is found.
    if (!mf || mf->destroying()) filter_ = mf = GetComponent<MeshFilter>();
    return mf;
}

Bounds MeshRenderer::bounds() const {
    auto* mf = meshFilter();
    const Transform& tr = transform();
    if (!mf || !mf->sharedMesh) return {tr.position(), {}};
    const Bounds& b = mf->sharedMesh->bounds();
    Mat4 m = tr.localToWorldMatrix();
    Vec3 c = m.MultiplyPoint3x4(b.center);
    Vec3 e;
    // Absolute matrix entries give the axis-aligned box around the turned one: extents (1, 1, 1)
    // rotated 45 degrees about y become about (1.41, 1, 1.41).
    for (int r = 0; r < 3; ++r)
        e[r] = std::fabs(m.at(r, 0)) * b.extents.x + std::fabs(m.at(r, 1)) * b.extents.y +
               std::fabs(m.at(r, 2)) * b.extents.z;
    return {c, e};
}

void MeshRenderer::OnEnable() {
    if (auto* r = engine().FindSystem<RenderSystem>()) r->drawables().renderers.Join(*this);
}

void MeshRenderer::OnDisable() {
    if (auto* r = engine().FindSystem<RenderSystem>()) r->drawables().renderers.Leave(*this);
}

} // namespace fr
