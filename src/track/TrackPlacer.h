#pragma once
// Puts its object on a track when it wakes: at a fraction of the lap and a sideways offset from the
// centre line, on the road surface, turned along the direction of travel. For ramps, strips and
// spawn points that must sit on the road wherever the track's points move.
#include "platform/core/Component.h"
#include "platform/core/Handle.h"

namespace fr {

class TrackBuilder;

class TrackPlacer : public Component {
  public:
    Handle<TrackBuilder> track; ///< setting: the track to sit on; empty leaves the object where it is
    float lapFraction = 0;      ///< setting: where along the lap, 0..1 from the track's first point
    float sideways = 0;         ///< setting: m right of the centre line (negative: left)
    float height = 0;           ///< setting: m above the road surface
    float yaw = 0;              ///< setting: degrees turned from the direction of travel

    /// Moves the object now (the track is built first if it has not been).
    void Place();

    void Awake() override;
};

} // namespace fr
