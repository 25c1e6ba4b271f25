/*
 * Registers the members of both preset structs under string names for reflection; the wheels list
 * holds IndividualPreset entries, so that struct needs its own Fields.
 */
#include "stunts/PropertyTogglePreset.h"

#include "platform/core/Reflection.h"

namespace fr {

void IndividualPreset::Fields(StructFields<IndividualPreset>& f) {
    f.Field("preset", &IndividualPreset::preset);
}

void PropertyTogglePreset::Fields(StructFields<PropertyTogglePreset>& f) {
    f.Field("limitSteer", &PropertyTogglePreset::limitSteer);
    f.Field("skidSteerTransmission", &PropertyTogglePreset::skidSteerTransmission);
    f.Field("wheels", &PropertyTogglePreset::wheels);
}

} // namespace fr
