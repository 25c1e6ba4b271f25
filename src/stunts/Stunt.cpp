/*
 * Binds the settings of a flip stunt, and its running progress, to text names through which the
 * reflection layer reaches the members.
 */
#include "stunts/Stunt.h"

#include "platform/core/Reflection.h"

namespace fr {

void Stunt::Fields(StructFields<Stunt>& f) {
    f.Field("name", &Stunt::name);
    f.Field("rotationAxis", &Stunt::rotationAxis);
    f.Field("precision", &Stunt::precision);
    f.Field("scoreRate", &Stunt::scoreRate);
    f.Field("multiplier", &Stunt::multiplier);
    f.Field("angleThreshold", &Stunt::angleThreshold);
    f.Field("progress", &Stunt::progress);
    f.Field("boostAdd", &Stunt::boostAdd);
}

} // namespace fr
