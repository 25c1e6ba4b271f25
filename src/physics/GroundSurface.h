#pragma once
// One ground-surface type: its grip and what tyres sound and look like on it.
#include <memory>
#include <string>

#include "platform/audio/Audio.h"
#include "platform/core/FieldTypes.h"

namespace fr {

struct GroundSurface {
    std::string name = "Surface";          ///< display name of the type
    bool useColliderFriction = false;      ///< grip = 2 x the collider material's dynamic friction instead
    float friction = 0;                    ///< grip multiplier
    bool alwaysScrape = false;             ///< rolling on it counts as sliding for the tyre effects
    bool leaveSparks = false;              ///< a bare rim throws sparks on it
    std::shared_ptr<AudioClip> tireSnd;    ///< rolling on tyres
    std::shared_ptr<AudioClip> rimSnd;     ///< rolling on bare rims
    std::shared_ptr<AudioClip> tireRimSnd; ///< a mix of both

    static void Fields(StructFields<GroundSurface>& f);
};

} // namespace fr
