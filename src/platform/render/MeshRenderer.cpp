#include "platform/render/MeshRenderer.h"

#include "platform/core/Reflection.h"
#include "platform/render/MeshFilter.h"

namespace fr {

FR_COMPONENT(MeshRenderer, t) { t.Field("material", &MeshRenderer::sharedMaterial); }

Bounds MeshRenderer::bounds() const {
    auto* mf = GetComponent<MeshFilter>();
    const Transform& tr = transform();
    if (!mf || !mf->sharedMesh) return {tr.position(), {}};
    const Bounds& b = mf->sharedMesh->bounds();
    Mat4 m = tr.localToWorldMatrix();
    Vec3 c = m.MultiplyPoint3x4(b.center);
    Vec3 e;
    for (int r = 0; r < 3; ++r)
        e[r] = std::fabs(m.at(r, 0)) * b.extents.x + std::fabs(m.at(r, 1)) * b.extents.y +
               std::fabs(m.at(r, 2)) * b.extents.z;
    return {c, e};
}

} // namespace fr
