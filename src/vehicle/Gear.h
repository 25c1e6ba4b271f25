#pragma once
// One gear of a stepped gearbox.
#include "platform/core/FieldTypes.h"

namespace fr {

struct Gear {
    float ratio = 0;  ///< engine turns per wheel turn; < 0 reverse, 0 neutral, > 0 forward
    float minRPM = 0; ///< rpm, wheel side: lowest speed the gear is meant for
    float maxRPM = 0; ///< rpm, wheel side: speed at the engine's rev limit (scaled, see CalculateRpmRanges)

    static void Fields(StructFields<Gear>& f);
};

} // namespace fr
