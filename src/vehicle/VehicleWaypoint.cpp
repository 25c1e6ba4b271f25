/*
 * Registers the route link, reach radius and throttle factor as named fields for reflection.
 */
#include "vehicle/VehicleWaypoint.h"

#include "platform/core/Reflection.h"

namespace fr {

FR_COMPONENT(VehicleWaypoint, t) {
    t.Field("nextPoint", &VehicleWaypoint::nextPoint);
    t.Field("radius", &VehicleWaypoint::radius);
    t.Field("speed", &VehicleWaypoint::speed);
}

} // namespace fr
