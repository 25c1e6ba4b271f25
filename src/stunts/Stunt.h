#pragma once
// One flip stunt: a rotation about an axis of the vehicle's own frame, scored per degree turned
// while airborne once a full threshold has been turned.
#include <string>

#include "platform/core/FieldTypes.h"
#include "platform/core/Math.h"

namespace fr {

struct Stunt {
    std::string name;         ///< text shown for the stunt
    Vec3 rotationAxis;        ///< axis in the vehicle's own frame
    float precision = 0.8f;   ///< least dot of the normalised local angular velocity with rotationAxis
    float scoreRate = 0;      ///< score per degree
    float multiplier = 1;     ///< multiplies score and boost
    float angleThreshold = 0; ///< degrees for one completed stunt; <= 0 never completes
    float progress = 0;       ///< radians turned so far in the current jump
    float boostAdd = 0;       ///< boost per degree, before the factor 0.01

    /// A fresh copy for a detector: every setting, progress 0.
    Stunt Copy() const {
        Stunt s = *this;
        s.progress = 0;
        return s;
    }

    static void Fields(StructFields<Stunt>& f);
};

} // namespace fr
