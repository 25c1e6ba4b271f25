#pragma once
// The sliding sound of one vehicle: the clip follows the surface and whether the sliding wheels run
// on tyres, bare rims or both; volume and pitch follow the strongest slip. On an object with an
// audio source below the vehicle hub.
#include <vector>

#include "platform/audio/Audio.h"
#include "platform/core/Component.h"
#include "platform/core/Handle.h"

namespace fr {

class VehicleParent;
class Wheel;

class TireScreech : public Component {
  public:
    Handle<AudioSource> snd;           ///< the audio source on this object
    Handle<VehicleParent> vp;          ///< the hub above
    std::vector<Handle<Wheel>> wheels; ///< copy of the hub's wheel list
    float slipThreshold = 0;           ///< state: running mean of the wheels' tyre-mark thresholds
    int surfaceType = -1;              ///< state: surface of the last grounded wheel seen; -1 none yet

    void Start() override;
    void Update() override;
};

} // namespace fr
