#pragma once
// Marks a ground collider with a surface type of the scene's surface list.
#include "platform/core/Component.h"

namespace fr {

class GroundSurfaceInstance : public Component {
  public:
    int surfaceType = 0; ///< setting: index into GroundSurfaceMaster::surfaceTypesStatic
    float friction = 0;  ///< state: grip of that type on this collider, fixed at start

    void Start() override;
};

} // namespace fr
