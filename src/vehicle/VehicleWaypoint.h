#pragma once
// One point of an AI route; each points to the next (a closed loop is expected).
#include "platform/core/Component.h"
#include "platform/core/Handle.h"

namespace fr {

class VehicleWaypoint : public Component {
  public:
    Handle<VehicleWaypoint> nextPoint; ///< setting: the next point of the route; empty at the end of a route
    float radius = 10;                 ///< setting: m, the point counts as reached within this distance
    float speed =
        1; ///< setting: throttle factor for the leg towards this point, times the driver's initialSpeed
};

} // namespace fr
