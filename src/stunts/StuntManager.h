#pragma once
// Scene-wide stunt settings: scoring rates and the flip stunts, copied when it starts into shared
// values that every stunt detector reads (the last manager to start wins).
#include <vector>

#include "platform/core/Component.h"
#include "stunts/Stunt.h"

namespace fr {

class StuntManager : public Component {
  public:
    // settings
    float driftScoreRate = 0;    ///< score per m/s of side speed per 1/100 s of drifting
    float driftConnectDelay = 0; ///< 1/100 s a drift survives a slow slide before it ends
    float driftBoostAdd = 0;     ///< boost gained while drifting (times side speed x 0.0002 per 1/100 s)
    float jumpScoreRate = 0;     ///< score per unit of (jump m + jump s) at landing
    float jumpBoostAdd = 0;      ///< boost gained while airborne and at landing (times 0.01 per 1/100 s)
    std::vector<Stunt> stunts;   ///< flip stunts that can be recognised, in order

    // shared values; 0 and empty until a manager starts
    static inline float driftScoreRateStatic = 0;
    static inline float driftConnectDelayStatic = 0;
    static inline float driftBoostAddStatic = 0;
    static inline float jumpScoreRateStatic = 0;
    static inline float jumpBoostAddStatic = 0;
    static inline std::vector<Stunt> stuntsStatic;

    void Start() override;
};

} // namespace fr
