/*
 * Registers the members of a hover unit's ground contact with the reflection layer, each under a
 * string equal to its member's name.
 */
#include "physics/HoverContact.h"

#include "platform/core/Reflection.h"

namespace fr {

void HoverContact::Fields(StructFields<HoverContact>& f) {
    f.Field("grounded", &HoverContact::grounded);
    f.Field("col", &HoverContact::col);
    f.Field("point", &HoverContact::point);
    f.Field("normal", &HoverContact::normal);
    f.Field("relativeVelocity", &HoverContact::relativeVelocity);
    f.Field("distance", &HoverContact::distance);
}

} // namespace fr
