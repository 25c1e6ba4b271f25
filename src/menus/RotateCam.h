#pragma once
// The showroom camera: keeps to the shown vehicle's height and circles it, looking at it.
#include "menus/VehicleSelection.h"
#include "platform/core/Component.h"

namespace fr {

class RotateCam : public Component {
  public:
    // settings
    float speed = 1;    ///< m/s along the circle's tangent
    float distance = 1; ///< not used
    Handle<VehicleSelection> vSelction;
    float height = 0;        ///< m above the vehicle's origin
    float heightDamping = 2; ///< per second

    // state
    Handle<GameObject> target; ///< the shown vehicle's model, refreshed every frame

    void Update() override;
};

} // namespace fr
