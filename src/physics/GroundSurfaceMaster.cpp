/*
 * Publishes the scene's surface list as a static copy and turns a surface index into grip. The
 * copy is taken in Awake and again in Start, so later edits to surfaceTypes do not reach readers.
 */
#include "physics/GroundSurfaceMaster.h"

#include "platform/core/Reflection.h"
#include "platform/physics/Collider.h"

namespace fr {

FR_COMPONENT(GroundSurfaceMaster, t) { t.Field("surfaceTypes", &GroundSurfaceMaster::surfaceTypes); }

const GroundSurface* GroundSurfaceMaster::Find(int index) {
    if (index < 0 || size_t(index) >= surfaceTypesStatic.size()) return nullptr;
    // Points into the static vector, so publishing a list again can invalidate it.
    return &surfaceTypesStatic[size_t(index)];
}

float GroundSurfaceMaster::FrictionOf(int surfaceType, const Collider* col) {
    const GroundSurface* s = Find(surfaceType);
    if (s && !s->useColliderFriction) return s->friction;
    // A dynamic friction of 0.5 gives a grip of 1, the same as having no collider.
    return col ? 2 * col->material.dynamicFriction : 1.0f;
}

void GroundSurfaceMaster::Awake() { surfaceTypesStatic = surfaceTypes; }

void GroundSurfaceMaster::Start() { surfaceTypesStatic = surfaceTypes; }

} // namespace fr
