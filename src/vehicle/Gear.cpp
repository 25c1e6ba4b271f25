/*
 * Registers a gear's ratio and the two ends of its speed range for reflection.
 */
#include "vehicle/Gear.h"

#include "platform/core/Reflection.h"

namespace fr {

void Gear::Fields(StructFields<Gear>& f) {
    f.Field("ratio", &Gear::ratio);
    f.Field("minRPM", &Gear::minRPM);
    f.Field("maxRPM", &Gear::maxRPM);
}

} // namespace fr
