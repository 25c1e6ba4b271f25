#pragma once
// What a wheel's ground cast found this physics step.
#include "platform/core/FieldTypes.h"
#include "platform/core/Handle.h"
#include "platform/core/Math.h"
#include "platform/physics/Collider.h"

namespace fr {

struct WheelContact {
    bool grounded = false; ///< the cast hit ground this step
    Handle<Collider> col;  ///< ground collider hit; empty in the air
    Vec3 point;            ///< world contact point (moved ahead by one step of the wheel's velocity)
    Vec3 normal;           ///< unit ground normal; the wheel's up axis in the air
    Vec3 relativeVelocity; ///< m/s, wheel velocity relative to the ground, wheel frame (x rolling, z axle)
    float distance = 0;    ///< m the ground lies beyond the wheel's radius along the cast; travel in the air
    float surfaceFriction = 0; ///< grip multiplier of the surface hit
    int surfaceType = 0;       ///< index into GroundSurfaceMaster::surfaceTypesStatic

    static void Fields(StructFields<WheelContact>& f);
};

} // namespace fr
