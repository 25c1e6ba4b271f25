#pragma once
// One candidate hinge of a detachable part: where and how it hangs once it comes loose.
#include "platform/core/FieldTypes.h"
#include "platform/core/Math.h"

namespace fr {

struct PartJoint {
    Vec3 hingeAnchor;               ///< m, in the part's local space; also offsets the body-side anchor
    Vec3 hingeAxis{1, 0, 0};        ///< in the part's local space
    bool useLimits = false;         ///< swing only between minLimit and maxLimit
    float minLimit = 0;             ///< degrees
    float maxLimit = 0;             ///< degrees
    float bounciness = 0;           ///< 0..1, at the limits
    bool useSpring = false;         ///< pull towards springTargetPosition
    float springTargetPosition = 0; ///< degrees
    float springForce = 0;          ///< N m per radian
    float springDamper = 0;         ///< N m per rad/s

    static void Fields(StructFields<PartJoint>& f);
};

} // namespace fr
