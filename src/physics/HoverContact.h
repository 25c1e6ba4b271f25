#pragma once
// What a hover unit's ground cast found this physics step.
#include "platform/core/FieldTypes.h"
#include "platform/core/Handle.h"
#include "platform/core/Math.h"
#include "platform/physics/Collider.h"

namespace fr {

struct HoverContact {
    bool grounded = false; ///< the cast hit ground
    Handle<Collider> col;  ///< collider hit; empty in the air
    Vec3 point;            ///< world hit point, moved ahead by one step of the unit's velocity
    Vec3 normal;           ///< unit ground normal; the unit's up axis in the air
    Vec3 relativeVelocity; ///< m/s, the unit's velocity in its own frame
    float distance = 0;    ///< m, cast length to the hit (hoverDistance in the air)

    static void Fields(StructFields<HoverContact>& f);
};

} // namespace fr
