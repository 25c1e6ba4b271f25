/*
 * Registers the grip, effect and sound members of a ground-surface type with the reflection layer,
 * each under a string equal to its member's name.
 */
#include "physics/GroundSurface.h"

#include "platform/core/Reflection.h"

namespace fr {

void GroundSurface::Fields(StructFields<GroundSurface>& f) {
    f.Field("name", &GroundSurface::name);
    f.Field("useColliderFriction", &GroundSurface::useColliderFriction);
    f.Field("friction", &GroundSurface::friction);
    f.Field("alwaysScrape", &GroundSurface::alwaysScrape);
    f.Field("leaveSparks", &GroundSurface::leaveSparks);
    f.Field("tireSnd", &GroundSurface::tireSnd);
    f.Field("rimSnd", &GroundSurface::rimSnd);
    f.Field("tireRimSnd", &GroundSurface::tireRimSnd);
}

} // namespace fr
