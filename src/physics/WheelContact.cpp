/*
 * Names each member of WheelContact for the reflection layer, pairing the name with a member
 * pointer; a member added to the struct needs its own line here.
 */
#include "physics/WheelContact.h"

#include "platform/core/Reflection.h"

namespace fr {

void WheelContact::Fields(StructFields<WheelContact>& f) {
    f.Field("grounded", &WheelContact::grounded);
    f.Field("col", &WheelContact::col);
    f.Field("point", &WheelContact::point);
    f.Field("normal", &WheelContact::normal);
    f.Field("relativeVelocity", &WheelContact::relativeVelocity);
    f.Field("distance", &WheelContact::distance);
    f.Field("surfaceFriction", &WheelContact::surfaceFriction);
    f.Field("surfaceType", &WheelContact::surfaceType);
}

} // namespace fr
