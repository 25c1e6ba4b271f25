#pragma once
// A steering preset: the steering limit, the transmission's skid-steer drive and one set of
// switch values per wheel toggle.
#include <string>
#include <vector>

#include "platform/core/FieldTypes.h"

namespace fr {

/// Switch values for one wheel toggle, one per property, in the toggle's order.
struct IndividualPreset {
    std::vector<bool> preset;

    static void Fields(StructFields<IndividualPreset>& f);
};

struct PropertyTogglePreset {
    bool limitSteer = false;              ///< steering control's speed limit
    bool skidSteerTransmission = false;   ///< transmission's tank drive
    std::vector<IndividualPreset> wheels; ///< one per toggle of the setter, in order

    static void Fields(StructFields<PropertyTogglePreset>& f);
};

} // namespace fr
