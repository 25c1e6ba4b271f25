/*
 * Works out a ground collider's grip once at start, from its surface index and the Collider on the
 * same object; later changes to either leave friction as it was.
 */
#include "physics/GroundSurfaceInstance.h"

#include "physics/GroundSurfaceMaster.h"
#include "platform/core/Reflection.h"
#include "platform/physics/Collider.h"

namespace fr {

FR_COMPONENT(GroundSurfaceInstance, t) {
    t.Field("surfaceType", &GroundSurfaceInstance::surfaceType);
    t.Field("friction", &GroundSurfaceInstance::friction);
}

void GroundSurfaceInstance::Start() {
    friction = GroundSurfaceMaster::FrictionOf(surfaceType, GetComponent<Collider>());
}

} // namespace fr
