/*
 * Registers the settings of a candidate hinge with the reflection layer, pairing each member with
 * a field of the same name; anchor, axis, limits and spring are only described here, and no joint
 * is built.
 */
#include "physics/PartJoint.h"

#include "platform/core/Reflection.h"

namespace fr {

void PartJoint::Fields(StructFields<PartJoint>& f) {
    f.Field("hingeAnchor", &PartJoint::hingeAnchor);
    f.Field("hingeAxis", &PartJoint::hingeAxis);
    f.Field("useLimits", &PartJoint::useLimits);
    f.Field("minLimit", &PartJoint::minLimit);
    f.Field("maxLimit", &PartJoint::maxLimit);
    f.Field("bounciness", &PartJoint::bounciness);
    f.Field("useSpring", &PartJoint::useSpring);
    f.Field("springTargetPosition", &PartJoint::springTargetPosition);
    f.Field("springForce", &PartJoint::springForce);
    f.Field("springDamper", &PartJoint::springDamper);
}

} // namespace fr
